/*
 * Converts entry times both ways for two ZIP encodings: a packed local date-time in two-second
 * steps from 1980 to 2107, and a five-byte extra field holding epoch seconds.
 */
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
  // The signed cast restores times before 1970: 0xFFFFFFFF becomes -1.
  return static_cast<int32_t>(seconds);
}

}  // namespace qv::zip
