// DOS date-times as the date-time values that texts and comparisons by day use.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

namespace qv::engine {

// The local date and time a DOS value stands for (invalid fields give an invalid value).
QDateTime DosToDateTime(uint32_t dos_time);

// The date and time of DosToDateTime(dos_time), without building the local date-time value
// (building one converts through the time zone).
struct DosDateAndTime {
  QDate date;
  QTime time;
};
DosDateAndTime DosToDateAndTime(uint32_t dos_time);

// The modification time in nanoseconds a copy receives: the full-precision time when it
// is known (kTimeAtEpochNs for the epoch itself), otherwise the moment the DOS value stands
// for (none for an invalid value).
std::optional<int64_t> CopyTimeNs(uint32_t dos_time, int64_t mtime_ns);

}  // namespace qv::engine
