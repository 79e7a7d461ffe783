#include "zip/control/LocalEntryRead.h"
#include "zip/control/ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace qv::zip::internal {

namespace {

constexpr int64_t kChunk = 64 * 1024;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// A descriptor: optional signature, CRC, then two sizes of 4 or 8 bytes each.
constexpr int kLongestDescriptor = 4 + 4 + 8 + 8;


// Up to n bytes from offset, fewer only at the end of the file; -1 when the file cannot be
// read.
int64_t ReadUpTo(platform::FileReader& file, unsigned char* buf, int64_t n, int64_t offset) {
  int64_t total = 0;
  while (total < n) {
    const platform::Result<int64_t> got =
        file.ReadAt(reinterpret_cast<char*>(buf) + total, n - total, offset + total);
    if (!got) return -1;
    if (got.value == 0) break;
    total += got.value;
  }
  return total;
}

// Whether the file reaches past length bytes from start (sizes from the archive may be
// anything).
bool FileHolds(const platform::FileReader& file, int64_t start, uint64_t length) {
  const int64_t size = file.Size();
  return start >= 0 && start <= size && length <= uint64_t(size - start);
}

struct LocalHeader {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  int64_t data_start = 0;
  // Without a descriptor the header's sizes are the entry's; with one they may be zero.
  bool SizesKnown() const { return (flags & kFlagDescriptor) == 0; }
};

bool ReadLocalHeader(platform::FileReader& file, int64_t offset, LocalHeader& header) {
  unsigned char fixed[kLocalSize];
  if (ReadUpTo(file, fixed, kLocalSize, offset) != kLocalSize) return false;
  if (Le32(fixed) != kLocalSignature) return false;
  header.flags = Le16(fixed + 6);
  header.method = Le16(fixed + 8);
  header.crc = Le32(fixed + 14);
  header.compressed = Le32(fixed + 18);
  header.uncompressed = Le32(fixed + 22);
  const uint16_t name_length = Le16(fixed + 26);
  const uint16_t extra_length = Le16(fixed + 28);
  header.data_start = offset + kLocalSize + name_length + extra_length;

  // Sizes past 4 GiB are in the zip64 field of the extra data, in this order.
  std::vector<unsigned char> extra(extra_length);
  if (ReadUpTo(file, extra.data(), extra_length, offset + kLocalSize + name_length) !=
      extra_length) {
    return false;
  }
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = Le16(&extra[at]);
    const size_t length = std::min<size_t>(Le16(&extra[at + 2]), extra.size() - at - 4);
    const unsigned char* field = &extra[at + 4];
    if (id == kZip64ExtraId) {
      size_t used = 0;
      if (header.uncompressed == kNoSize32 && used + 8 <= length) {
        header.uncompressed = Le64(field + used);
        used += 8;
      }
      if (header.compressed == kNoSize32 && used + 8 <= length) {
        header.compressed = Le64(field + used);
      }
    }
    at += 4 + length;
  }
  return true;
}

// A data descriptor as read: the CRC it gives and the bytes it takes.
struct Descriptor {
  uint32_t crc = 0;
  int length = 0;
};

// The descriptor at p (n bytes available), when it gives these sizes; with or without its
// signature, with 4 or with 8 byte sizes.
std::optional<Descriptor> DescriptorFor(const unsigned char* p, int64_t n, uint64_t compressed,
                                        uint64_t uncompressed) {
  for (const int skip : {4, 0}) {
    if (skip == 4 && (n < 4 || Le32(p) != kDescriptorSignature)) continue;
    const unsigned char* d = p + skip;
    const int64_t left = n - skip;
    if (left >= 12 && Le32(d + 4) == compressed && Le32(d + 8) == uncompressed) {
      return Descriptor{Le32(d), skip + 12};
    }
    if (left >= 20 && Le64(d + 4) == compressed && Le64(d + 12) == uncompressed) {
      return Descriptor{Le32(d), skip + 20};
    }
  }
  return std::nullopt;
}

// Deflated data: raw inflate of whatever is present, up to the stream's end.
void ReadDeflated(platform::FileReader& file, const LocalHeader& header, const DataSink& sink,
                  LocalRead& result) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    result.failed = true;
    return;
  }
  std::vector<unsigned char> in(kChunk);
  std::vector<unsigned char> out(kChunk);
  const uint64_t most_out =
      header.SizesKnown() ? header.uncompressed : std::numeric_limits<uint64_t>::max();
  const int64_t end = header.SizesKnown()
                          ? header.data_start + int64_t(std::min<uint64_t>(header.compressed,
                                                                           uint64_t(INT64_MAX / 2)))
                          : std::numeric_limits<int64_t>::max();
  uint32_t crc = crc32(0, nullptr, 0);
  int64_t pos = header.data_start;
  bool ended = false;
  bool broken = false;
  while (!ended && !broken && !result.failed) {
    const int64_t want = std::min(kChunk, end - pos);
    if (want <= 0) break;  // the stated size is used up before the stream ended: damage
    const int64_t got = ReadUpTo(file, in.data(), want, pos);
    if (got < 0) {
      result.failed = true;
      break;
    }
    if (got == 0) {
      result.cut = true;
      break;
    }
    pos += got;
    stream.next_in = in.data();
    stream.avail_in = uInt(got);
    do {
      stream.next_out = out.data();
      stream.avail_out = uInt(out.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      const int64_t produced = int64_t(out.size()) - stream.avail_out;
      if (produced > 0) {
        if (uint64_t(result.length + produced) > most_out) {
          broken = true;  // more than the entry holds: what follows is not its data
          break;
        }
        crc = crc32(crc, out.data(), uInt(produced));
        if (!sink(reinterpret_cast<const char*>(out.data()), produced)) {
          result.failed = true;
          break;
        }
        result.length += produced;
      }
      if (status == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (status == Z_BUF_ERROR) break;  // wants more input
      if (status != Z_OK) {
        broken = true;
        break;
      }
    } while (stream.avail_in > 0 || stream.avail_out == 0);
    if (got < want && !ended && !broken) result.cut = true;
  }
  const uint64_t consumed = stream.total_in;
  inflateEnd(&stream);
  if (result.failed) return;
  // With its sizes in the header the entry's end is known even when its data is damaged.
  if (header.SizesKnown() && FileHolds(file, header.data_start, header.compressed)) {
    result.end = header.data_start + int64_t(header.compressed);
  }
  if (!ended) return;

  if (header.SizesKnown()) {
    result.complete = crc == header.crc && uint64_t(result.length) == header.uncompressed &&
                      consumed == header.compressed;
    return;
  }
  unsigned char descriptor[kLongestDescriptor];
  const int64_t got =
      ReadUpTo(file, descriptor, kLongestDescriptor, header.data_start + int64_t(consumed));
  const std::optional<Descriptor> stated =
      got > 0 ? DescriptorFor(descriptor, got, consumed, uint64_t(result.length)) : std::nullopt;
  if (!stated) {
    if (got < 12) result.cut = true;  // the descriptor itself is cut off
    return;
  }
  result.complete = stated->crc == crc;
  result.end = header.data_start + int64_t(consumed) + stated->length;
}

// Stored data whose length the header gives: the bytes present, up to that length.
void ReadStoredKnown(platform::FileReader& file, const LocalHeader& header, const DataSink& sink,
                     LocalRead& result) {
  std::vector<unsigned char> buf(kChunk);
  uint32_t crc = crc32(0, nullptr, 0);
  const uint64_t length = header.compressed;
  while (uint64_t(result.length) < length) {
    const int64_t want = int64_t(std::min<uint64_t>(kChunk, length - uint64_t(result.length)));
    const int64_t got = ReadUpTo(file, buf.data(), want, header.data_start + result.length);
    if (got < 0) {
      result.failed = true;
      return;
    }
    if (got > 0) {
      crc = crc32(crc, buf.data(), uInt(got));
      if (!sink(reinterpret_cast<const char*>(buf.data()), got)) {
        result.failed = true;
        return;
      }
      result.length += got;
    }
    if (got < want) {
      result.cut = true;
      return;
    }
  }
  result.complete = crc == header.crc && header.uncompressed == header.compressed;
  result.end = header.data_start + result.length;
}

// Stored data followed by a descriptor: the data ends at the first descriptor signature whose
// sizes fit the bytes before it, and is whole when its CRC fits them too; without one, it is
// every byte up to the end of the file.
void ReadStoredUntilDescriptor(platform::FileReader& file, const LocalHeader& header,
                               const DataSink& sink, LocalRead& result) {
  std::vector<unsigned char> window(kChunk + kLongestDescriptor);
  uint32_t crc = crc32(0, nullptr, 0);
  for (;;) {
    const int64_t got =
        ReadUpTo(file, window.data(), int64_t(window.size()), header.data_start + result.length);
    if (got < 0) {
      result.failed = true;
      return;
    }
    const bool last = got < int64_t(window.size());
    const int64_t span = last ? got : kChunk;
    int64_t take = span;
    std::optional<Descriptor> stated;
    for (int64_t i = 0; i + 4 <= got && i < span; ++i) {
      if (Le32(&window[i]) != kDescriptorSignature) continue;
      const uint64_t length_here = uint64_t(result.length + i);
      stated = DescriptorFor(&window[i], got - i, length_here, length_here);
      if (stated) {
        take = i;
        break;
      }
    }
    if (take > 0) {
      crc = crc32(crc, window.data(), uInt(take));
      if (!sink(reinterpret_cast<const char*>(window.data()), take)) {
        result.failed = true;
        return;
      }
      result.length += take;
    }
    if (stated) {
      result.complete = stated->crc == crc;
      result.end = header.data_start + result.length + stated->length;
      return;
    }
    if (last) {
      result.cut = true;
      return;
    }
  }
}

}  // namespace

LocalRead ReadFromLocalHeader(platform::FileReader& file, int64_t header_offset,
                              const DataSink& sink) {
  LocalRead result;
  LocalHeader header;
  if (header_offset < 0 || !ReadLocalHeader(file, header_offset, header)) return result;
  if (header.flags & kFlagEncrypted) return result;
  if (header.method == kMethodDeflated) {
    result.handled = true;
    ReadDeflated(file, header, sink, result);
  } else if (header.method == kMethodStored) {
    result.handled = true;
    if (header.SizesKnown()) {
      ReadStoredKnown(file, header, sink, result);
    } else {
      ReadStoredUntilDescriptor(file, header, sink, result);
    }
  }
  return result;
}

}  // namespace qv::zip::internal
