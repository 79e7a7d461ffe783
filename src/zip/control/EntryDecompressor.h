// Unpacking the compressed data of a zip entry as it streams in, for the methods our own entry
// reader handles: bzip2, LZMA, xz and zstd. Nothing here trusts the archive for memory: the
// output goes out in pieces of a fixed size, and the dictionary or window a stream asks for is
// limited to what the entry's size can use and to a ceiling.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::zip::internal {

class Decompressor {
 public:
  enum class Step {
    kMore,         // give the next piece of input
    kEnd,          // the stream is complete; input after it is not looked at
    kDamaged,      // the data does not unpack
    kUnsupported,  // sound, perhaps, but beyond what we unpack (options, memory it needs)
    kStopped       // the output function said stop
  };
  using Output = std::function<bool(const char*, size_t)>;

  virtual ~Decompressor() = default;

  // Unpacks the next piece of input, handing every piece of output to out. last tells that no
  // input follows this piece: a stream that has not ended by then is damaged.
  virtual Step Feed(const char* in, size_t length, bool last, const Output& out) = 0;

  // Why the stream was damaged or unsupported, in the decompressor's words.
  const QString& Why() const { return why_; }

 protected:
  QString why_;
};

// For the zip compression method (12 bzip2, 14 LZMA, 93 zstd, 95 xz) of an entry that unpacks
// to size bytes; null for any other method.
std::unique_ptr<Decompressor> MakeDecompressor(int method, uint64_t size);

}  // namespace qv::zip::internal
