#include "engine/DosDateTime.h"

#include "engine/RunTypes.h"
#include "platform/DosTime.h"

namespace qv::engine {

QDateTime DosToDateTime(uint32_t dos_time) {
  const platform::DosDateTime f = platform::UnpackDosTime(dos_time);
  return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second));
}

DosDateAndTime DosToDateAndTime(uint32_t dos_time) {
  const platform::DosDateTime f = platform::UnpackDosTime(dos_time);
  // The local date-time value keeps the date and time it is made of, also for a time that a
  // change to summer time skips; only fields that name no day or time need it.
  if (platform::IsValidDosTime(dos_time)) {
    return {QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second)};
  }
  const QDateTime when = DosToDateTime(dos_time);
  return {when.date(), when.time()};
}

std::optional<int64_t> CopyTimeNs(uint32_t dos_time, int64_t mtime_ns) {
  if (mtime_ns == kTimeAtEpochNs) return 0;
  if (mtime_ns != 0) return mtime_ns;
  const std::optional<std::time_t> seconds = platform::DosTimeToUnix(dos_time);
  if (!seconds) return std::nullopt;
  return int64_t{*seconds} * 1000000000;
}

}  // namespace qv::engine
