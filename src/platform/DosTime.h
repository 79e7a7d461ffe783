// DOS date-times: the 32-bit packed local time the program compares and stores.
// Date in the high 16 bits (bits 15-9 year minus 1980, 8-5 month, 4-0 day), time in the
// low 16 bits (15-11 hour, 10-5 minute, 4-0 seconds divided by 2). Years 1980 to 2107,
// 2-second resolution.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace qv::platform {

// 1 January 1980 00:00:00, the earliest DOS date-time.
inline constexpr uint32_t kDosTime1980 = 0x00210000;  // 2162688
// The last time of the range: 31 December 2107, 23:59:58.
inline constexpr uint32_t kLastDosTime = 0xFF9FBF7D;

enum class DosTimeStatus {
  kOk,
  kClampedTo1980,  // the time lies before 1980: the value is 1 January 1980 00:00:00
  kNotValid,       // the time lies after 2107 (or cannot be converted): the value is 0
};

struct DosTimeResult {
  uint32_t value = 0;
  DosTimeStatus status = DosTimeStatus::kOk;
};

// A broken-down DOS date-time; fields as on a calendar (month 1-12, second 0-58, even).
struct DosDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DosDateTime&) const = default;
};

// Packs a moment (seconds or nanoseconds since the Unix epoch) in local time. Odd seconds
// and fractions are dropped (rounded down to the 2-second step).
DosTimeResult PackDosTime(std::time_t unix_seconds);
DosTimeResult PackDosTimeNs(int64_t unix_ns);

// Packs calendar fields; fields out of range give kNotValid, years before 1980 are clamped.
DosTimeResult PackDosFields(const DosDateTime& fields);

// The fields of a packed value, without any check.
DosDateTime UnpackDosTime(uint32_t dos_time);

// True when the fields of the value form a real calendar date and time of day.
bool IsValidDosTime(uint32_t dos_time);

// The moment a packed value stands for, read in local time; nullopt when not valid.
std::optional<std::time_t> DosTimeToUnix(uint32_t dos_time);

}  // namespace qv::platform
