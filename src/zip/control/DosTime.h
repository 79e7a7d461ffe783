// Entry times: the packed DOS date-time every ZIP entry has, and the extended-timestamp extra
// field (0x5455) that keeps the exact second so that other tools restore it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <optional>

namespace qv::zip {

inline constexpr uint16_t kExtendedTimestampId = 0x5455;
// The NTFS extra field that 7-Zip writes: the times in 100 ns steps, in UTC.
inline constexpr uint16_t kNtfsTimeId = 0x000A;

// Local time packed as DOS date (high 16 bits) and time (low 16 bits), rounded down to even
// seconds. Times before 1980 become 1 January 1980 00:00; after 2107, 31 December 2107 23:59:58.
uint32_t DosDateTimeFromLocal(const QDateTime& time);
// The local time a DOS date-time stands for; invalid for a value that names no date.
QDateTime LocalFromDosDateTime(uint32_t dos);

// The extended-timestamp field holding only the modification time (seconds since the epoch);
// the same bytes serve the local header and the central directory.
QByteArray ExtendedTimestampField(int64_t unix_seconds);
// The modification time held by an extended-timestamp field, when it holds one.
std::optional<int64_t> ParseExtendedTimestamp(const uint8_t* data, uint16_t length);
// The modification time held by an NTFS time field (milliseconds since the epoch).
std::optional<int64_t> ParseNtfsTimeMs(const uint8_t* data, uint16_t length);

}  // namespace qv::zip
