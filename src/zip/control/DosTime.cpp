#include "zip/control/DosTime.h"

#include <QDate>
#include <QTime>

namespace qv::zip {

uint32_t DosDateTimeFromLocal(const QDateTime& time) {
  QDateTime local = time.toLocalTime();
  QDate date = local.date();
  QTime clock = local.time();
  // An invalid time ends here too, since Qt gives its year as 0.
  if (date.year() < 1980) return (1u << 5 | 1u) << 16;  // 1 January 1980, midnight
  if (date.year() > 2107) {
    date = QDate(2107, 12, 31);
    clock = QTime(23, 59, 58);
  }
  // The year has seven bits, hence the limit of 2107: 5 March 2024 packs to 44 << 9 | 3 << 5 | 5 =
  // 0x5865.
  uint32_t dos_date =
      uint32_t(date.year() - 1980) << 9 | uint32_t(date.month()) << 5 | uint32_t(date.day());
  uint32_t dos_time =
      uint32_t(clock.hour()) << 11 | uint32_t(clock.minute()) << 5 | uint32_t(clock.second() / 2);
  return dos_date << 16 | dos_time;
}

QDateTime LocalFromDosDateTime(uint32_t dos) {
  uint32_t dos_date = dos >> 16;
  uint32_t dos_time = dos & 0xFFFF;
  QDate date(int(dos_date >> 9) + 1980, int(dos_date >> 5 & 0x0F), int(dos_date & 0x1F));
  QTime clock(int(dos_time >> 11), int(dos_time >> 5 & 0x3F), int(dos_time & 0x1F) * 2);
  // Zero has month 0 and day 0, so it gives an invalid QDateTime.
  if (!date.isValid() || !clock.isValid()) return {};
  return QDateTime(date, clock);
}

QByteArray ExtendedTimestampField(int64_t unix_seconds) {
  // Flags: bit 0 says a modification time follows, as a signed 32-bit little-endian value.
  const auto seconds = static_cast<uint32_t>(static_cast<int32_t>(unix_seconds));
  QByteArray field(5, '\0');
  field[0] = 0x01;
  for (int i = 0; i < 4; ++i) field[1 + i] = char(seconds >> (8 * i) & 0xFF);
  return field;
}

std::optional<int64_t> ParseExtendedTimestamp(const uint8_t* data, uint16_t length) {
  if (data == nullptr || length < 5 || (data[0] & 0x01) == 0) return std::nullopt;
  uint32_t seconds = 0;
  for (int i = 0; i < 4; ++i) seconds |= uint32_t(data[1 + i]) << (8 * i);
  // Unsigned, as the field's writers mean it: times after 2038-01-19 run on to 2106.
  return int64_t(seconds);
}

std::optional<int64_t> ParseNtfsTimeMs(const uint8_t* data, uint16_t length) {
  // Four reserved bytes, then tagged attributes; tag 1 holds the modification, access and
  // creation times as counts of 100 ns since 1601-01-01 UTC.
  constexpr int64_t kTicksPerMs = 10000;
  constexpr int64_t kMsFrom1601To1970 = 11644473600000;
  if (data == nullptr) return std::nullopt;
  for (int at = 4; at + 4 <= length;) {
    const int tag = data[at] | data[at + 1] << 8;
    const int size = data[at + 2] | data[at + 3] << 8;
    if (at + 4 + size > length) break;
    if (tag == 1 && size >= 8) {
      uint64_t ticks = 0;
      for (int i = 0; i < 8; ++i) ticks |= uint64_t(data[at + 4 + i]) << (8 * i);
      if (ticks == 0 || ticks > uint64_t(INT64_MAX)) return std::nullopt;
      return int64_t(ticks) / kTicksPerMs - kMsFrom1601To1970;
    }
    at += 4 + size;
  }
  return std::nullopt;
}

}  // namespace qv::zip
