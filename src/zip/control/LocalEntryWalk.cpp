#include "zip/control/LocalEntryWalk.h"

#include <algorithm>
#include <optional>

#include "zip/control/LocalEntryRead.h"
#include "zip/control/ZipFormat.h"

namespace qv::zip::internal {

namespace {

constexpr int64_t kChunk = 64 * 1024;
constexpr uint32_t kMax32 = 0xffffffffu;
constexpr uint16_t kMax16 = 0xffff;
// Made by a Unix host, format version 6.3: the mode in the external attributes is ours.
constexpr uint16_t kMadeBy = 3 << 8 | 63;
constexpr uint32_t kFileMode = 0100644;
constexpr uint32_t kFolderMode = 040755;
constexpr uint32_t kDosFolder = 0x10;


void Put16(QByteArray& out, uint32_t v) {
  out.append(char(v & 0xff));
  out.append(char(v >> 8 & 0xff));
}
void Put32(QByteArray& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
void Put64(QByteArray& out, uint64_t v) {
  Put32(out, uint32_t(v));
  Put32(out, uint32_t(v >> 32));
}

// Up to n bytes from offset, fewer only at the end of the file; -1 when it cannot be read.
int64_t ReadUpTo(platform::FileReader& file, char* into, int64_t n, int64_t offset) {
  int64_t total = 0;
  while (total < n) {
    const platform::Result<int64_t> got = file.ReadAt(into + total, n - total, offset + total);
    if (!got) return -1;
    if (got.value == 0) break;
    total += got.value;
  }
  return total;
}

// The first local header signature at or after from; -1 when there is none.
int64_t FindLocalSignature(platform::FileReader& file, int64_t from) {
  QByteArray window(int(kChunk + 3), Qt::Uninitialized);
  for (int64_t at = from;;) {
    const int64_t got = ReadUpTo(file, window.data(), window.size(), at);
    if (got < 4) return -1;
    for (int64_t i = 0; i + 4 <= got; ++i) {
      if (Le32(window.constData() + i) == kLocalSignature) return at + i;
    }
    if (got < window.size()) return -1;
    at += kChunk;
  }
}

// A data descriptor as read: the bytes it takes, its CRC and sizes.
struct Descriptor {
  int length = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
};

// A descriptor at p for data that started at data_start (its compressed size must be the
// distance), with or without its signature, its sizes of 8 bytes each (wide) or 4.
std::optional<Descriptor> DescriptorOfWidth(platform::FileReader& file, int64_t p,
                                            int64_t data_start, bool wide) {
  char d[24];
  const int64_t got = ReadUpTo(file, d, sizeof d, p);
  const uint64_t distance = uint64_t(p - data_start);
  const int body = wide ? 20 : 12;
  for (const int skip : {4, 0}) {
    if (skip == 4 && (got < 4 || Le32(d) != kDescriptorSignature)) continue;
    if (got < skip + body) continue;
    const char* q = d + skip;
    const uint64_t compressed = wide ? Le64(q + 4) : Le32(q + 4);
    if (compressed != distance) continue;
    const uint64_t uncompressed = wide ? Le64(q + 12) : Le32(q + 8);
    return Descriptor{skip + body, Le32(q), compressed, uncompressed};
  }
  return std::nullopt;
}

// The sizes take 8 bytes each when the local header has a zip64 field, 4 otherwise; the other
// width is taken only when that one does not fit.
std::optional<Descriptor> DescriptorAt(platform::FileReader& file, int64_t p, int64_t data_start,
                                       bool zip64) {
  for (const bool wide : {zip64, !zip64}) {
    if (const auto found = DescriptorOfWidth(file, p, data_start, wide)) return found;
  }
  return std::nullopt;
}

// The descriptor that ends at end, for data that started at data_start.
std::optional<Descriptor> DescriptorEndingAt(platform::FileReader& file, int64_t end,
                                             int64_t data_start, bool zip64) {
  for (const bool wide : {zip64, !zip64}) {
    const int body = wide ? 20 : 12;
    for (const int length : {body + 4, body}) {
      const int64_t p = end - length;
      if (p < data_start) continue;
      const auto found = DescriptorOfWidth(file, p, data_start, wide);
      if (found && found->length == length) return found;
    }
  }
  return std::nullopt;
}

// The first descriptor with a signature after data_start whose size fits the data before it.
std::optional<std::pair<int64_t, Descriptor>> ScanForDescriptor(platform::FileReader& file,
                                                                int64_t data_start, bool zip64) {
  QByteArray window(int(kChunk + 3), Qt::Uninitialized);
  for (int64_t at = data_start;;) {
    const int64_t got = ReadUpTo(file, window.data(), window.size(), at);
    if (got < 4) return std::nullopt;
    for (int64_t i = 0; i + 4 <= got; ++i) {
      if (Le32(window.constData() + i) != kDescriptorSignature) continue;
      const std::optional<Descriptor> found = DescriptorAt(file, at + i, data_start, zip64);
      if (found && found->length >= 16) return std::pair{at + i, *found};
    }
    if (got < window.size()) return std::nullopt;
    at += kChunk;
  }
}

// Reads the local header at `at`; false when it is not one or the file ends inside it.
bool ReadHeader(platform::FileReader& file, int64_t at, WalkedEntry& e, int64_t& data_start) {
  char fixed[kLocalSize];
  if (ReadUpTo(file, fixed, kLocalSize, at) != kLocalSize || Le32(fixed) != kLocalSignature) {
    return false;
  }
  e.header = at;
  e.version_needed = Le16(fixed + 4);
  e.flags = Le16(fixed + 6);
  e.method = Le16(fixed + 8);
  e.dos_time = Le16(fixed + 10);
  e.dos_date = Le16(fixed + 12);
  e.crc = Le32(fixed + 14);
  e.compressed = Le32(fixed + 18);
  e.uncompressed = Le32(fixed + 22);
  const int name_length = Le16(fixed + 26);
  const int extra_length = Le16(fixed + 28);
  QByteArray variable(name_length + extra_length, Qt::Uninitialized);
  if (ReadUpTo(file, variable.data(), variable.size(), at + kLocalSize) != variable.size()) {
    return false;
  }
  e.name = variable.left(name_length);
  const char* extra = variable.constData() + name_length;
  for (int p = 0; p + 4 <= extra_length;) {
    const uint16_t id = Le16(extra + p);
    const int length = std::min<int>(Le16(extra + p + 2), extra_length - p - 4);
    if (id == kZip64ExtraId) {
      e.zip64 = true;
      int used = 0;
      if (e.uncompressed == kMax32 && used + 8 <= length) {
        e.uncompressed = Le64(extra + p + 4 + used);
        used += 8;
      }
      if (e.compressed == kMax32 && used + 8 <= length) e.compressed = Le64(extra + p + 4 + used);
    } else {
      e.extra.append(extra + p, 4 + length);
    }
    p += 4 + length;
  }
  data_start = at + kLocalSize + name_length + extra_length;
  return true;
}

void TakeDescriptor(WalkedEntry& e, const Descriptor& d) {
  e.crc = d.crc;
  e.compressed = d.compressed;
  e.uncompressed = d.uncompressed;
}

// Where the entry ends, as far as can be known without unpacking what we do not unpack.
void FindExtent(platform::FileReader& file, WalkedEntry& e, int64_t data_start) {
  const int64_t size = file.Size();
  const bool fits = e.compressed <= uint64_t(size - data_start);
  if ((e.flags & kFlagDescriptor) == 0) {
    if (fits) {
      e.end = data_start + int64_t(e.compressed);
    } else {
      e.cut = true;
    }
    return;
  }
  // Sizes in the header as well as in a descriptor right after the data.
  if (e.compressed > 0 && fits) {
    if (const auto d =
            DescriptorAt(file, data_start + int64_t(e.compressed), data_start, e.zip64)) {
      TakeDescriptor(e, *d);
      e.end = data_start + int64_t(e.compressed) + d->length;
      return;
    }
  }
  // Plain stored and deflated data tell their own end.
  if ((e.flags & kFlagEncrypted) == 0 && (e.method == 0 || e.method == 8)) {
    const LocalRead read =
        ReadFromLocalHeader(file, e.header, [](const char*, qint64) { return true; });
    if (read.end > data_start) {
      if (const auto d = DescriptorEndingAt(file, read.end, data_start, e.zip64)) {
        TakeDescriptor(e, *d);
        e.end = read.end;
        return;
      }
    }
  }
  if (const auto found = ScanForDescriptor(file, data_start, e.zip64)) {
    TakeDescriptor(e, found->second);
    e.end = found->first + found->second.length;
    return;
  }
  e.cut = true;
}

}  // namespace

std::vector<WalkedEntry> WalkLocalHeaders(platform::FileReader& file) {
  std::vector<WalkedEntry> entries;
  for (int64_t pos = 0;;) {
    const int64_t at = FindLocalSignature(file, pos);
    if (at < 0) break;
    WalkedEntry e;
    int64_t data_start = 0;
    if (!ReadHeader(file, at, e, data_start)) {
      pos = at + 4;
      continue;
    }
    FindExtent(file, e, data_start);
    pos = e.end > 0 ? e.end : data_start;
    entries.push_back(std::move(e));
  }
  return entries;
}

bool WriteRawArchive(platform::FileReader& file, const std::vector<const WalkedEntry*>& entries,
                     const std::function<bool(const char*, int64_t)>& sink) {
  QByteArray central;
  QByteArray buffer(int(kChunk), Qt::Uninitialized);
  uint64_t offset = 0;
  for (const WalkedEntry* e : entries) {
    for (int64_t at = e->header; at < e->end;) {
      const int64_t want = std::min<int64_t>(kChunk, e->end - at);
      if (ReadUpTo(file, buffer.data(), want, at) != want || !sink(buffer.constData(), want)) {
        return false;
      }
      at += want;
    }
    QByteArray zip64;
    if (e->uncompressed >= kMax32) Put64(zip64, e->uncompressed);
    if (e->compressed >= kMax32) Put64(zip64, e->compressed);
    if (offset >= kMax32) Put64(zip64, offset);
    QByteArray extra = e->extra;
    if (!zip64.isEmpty()) {
      QByteArray field;
      Put16(field, kZip64ExtraId);
      Put16(field, uint32_t(zip64.size()));
      extra.prepend(field + zip64);
    }
    const bool folder = e->name.endsWith('/');
    Put32(central, kCentralSignature);
    Put16(central, kMadeBy);
    Put16(central, zip64.isEmpty() ? e->version_needed : std::max<uint16_t>(e->version_needed, 45));
    Put16(central, e->flags);
    Put16(central, e->method);
    Put16(central, e->dos_time);
    Put16(central, e->dos_date);
    Put32(central, e->crc);
    Put32(central, uint32_t(std::min<uint64_t>(e->compressed, kMax32)));
    Put32(central, uint32_t(std::min<uint64_t>(e->uncompressed, kMax32)));
    Put16(central, uint32_t(e->name.size()));
    Put16(central, uint32_t(std::min<int>(extra.size(), kMax16)));
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, (folder ? kFolderMode : kFileMode) << 16 | (folder ? kDosFolder : 0));
    Put32(central, uint32_t(std::min<uint64_t>(offset, kMax32)));
    central.append(e->name);
    central.append(extra.left(kMax16));
    offset += uint64_t(e->end - e->header);
  }
  const uint64_t count = entries.size();
  const uint64_t central_size = uint64_t(central.size());
  QByteArray tail;
  if (count >= kMax16 || offset >= kMax32 || central_size >= kMax32) {
    const uint64_t end64_at = offset + central_size;
    Put32(tail, kEnd64Signature);
    Put64(tail, 44);  // the record's size after this field
    Put16(tail, kMadeBy);
    Put16(tail, 45);
    Put32(tail, 0);
    Put32(tail, 0);
    Put64(tail, count);
    Put64(tail, count);
    Put64(tail, central_size);
    Put64(tail, offset);
    Put32(tail, kEnd64LocatorSignature);
    Put32(tail, 0);
    Put64(tail, end64_at);
    Put32(tail, 1);
  }
  Put32(tail, kEndSignature);
  Put16(tail, 0);
  Put16(tail, 0);
  Put16(tail, uint32_t(std::min<uint64_t>(count, kMax16)));
  Put16(tail, uint32_t(std::min<uint64_t>(count, kMax16)));
  Put32(tail, uint32_t(std::min<uint64_t>(central_size, kMax32)));
  Put32(tail, uint32_t(std::min<uint64_t>(offset, kMax32)));
  Put16(tail, 0);
  return sink(central.constData(), central.size()) && sink(tail.constData(), tail.size());
}

}  // namespace qv::zip::internal
