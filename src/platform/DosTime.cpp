/*
 * Converts between Unix time and packed DOS values, using the machine's local time zone. Packing
 * narrows step by step: nanoseconds become whole seconds, then local calendar fields, then bits,
 * with range checks only at the field stage. Reading back unpacks the bits unchecked, and the
 * callers here validate the fields before relying on them.
 */
#include "platform/DosTime.h"

namespace qv::platform {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// The month is tested before DaysInMonth() uses it as an array index.
bool FieldsValid(const DosDateTime& f) {
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.year, f.month) &&
         f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
         f.second <= 59;
}

}  // namespace

DosTimeResult PackDosFields(const DosDateTime& f) {
  // Tested before the other fields, so a 1979 date with month 13 is clamped, not refused.
  if (f.year < kFirstYear) return {kDosTime1980, DosTimeStatus::kClampedTo1980};
  if (f.year > kLastYear || !FieldsValid(f)) return {0, DosTimeStatus::kNotValid};
  // For 1 January 1980 this is 0 | 32 | 1 = 0x21, the high half of kDosTime1980.
  const uint32_t date =
      (uint32_t(f.year - kFirstYear) << 9) | (uint32_t(f.month) << 5) | uint32_t(f.day);
  const uint32_t time =
      (uint32_t(f.hour) << 11) | (uint32_t(f.minute) << 5) | uint32_t(f.second / 2);
  return {(date << 16) | time, DosTimeStatus::kOk};
}

DosTimeResult PackDosTime(std::time_t unix_seconds) {
  std::tm tm{};
  if (localtime_r(&unix_seconds, &tm) == nullptr) {
    // Only times far outside any calendar fail here; their sign says which bound they pass.
    if (unix_seconds < 0) return {kDosTime1980, DosTimeStatus::kClampedTo1980};
    return {0, DosTimeStatus::kNotValid};
  }
  // A leap second (60) becomes 59, as FieldsValid() would refuse it.
  return PackDosFields(DosDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                   tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec});
}

DosTimeResult PackDosTimeNs(int64_t unix_ns) {
  // Round towards minus infinity, so 1.5 s before the epoch is second -2, not -1.
  int64_t seconds = unix_ns / 1000000000;
  // Division truncates towards zero: -1500000000 gives -1 with a negative remainder, so one more
  // is taken off.
  if (unix_ns % 1000000000 < 0) --seconds;
  return PackDosTime(static_cast<std::time_t>(seconds));
}

DosDateTime UnpackDosTime(uint32_t dos_time) {
  const uint32_t date = dos_time >> 16;
  const uint32_t time = dos_time & 0xFFFF;
  return DosDateTime{
      int(date >> 9) + kFirstYear, int((date >> 5) & 0x0F), int(date & 0x1F), int(time >> 11),
      int((time >> 5) & 0x3F),     int(time & 0x1F) * 2};
}

// Zero is not valid, as its month and day are 0; nor are seconds bits of 30 or 31, which unpack to
// 60 and 62.
bool IsValidDosTime(uint32_t dos_time) { return FieldsValid(UnpackDosTime(dos_time)); }

std::optional<std::time_t> DosTimeToUnix(uint32_t dos_time) {
  const DosDateTime f = UnpackDosTime(dos_time);
  // Needed before mktime, which would roll 30 February over into March instead of failing.
  if (!FieldsValid(f)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = -1;  // let the zone rules decide whether summer time applies
  const std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1)) return std::nullopt;  // -1 is never a moment after 1980
  return t;
}

}  // namespace qv::platform
