/*
 * Unpacks the data of one ZIP entry as it arrives in chunks, with a decoder class per group of
 * compression methods behind a common Feed call. MakeDecompressor picks the class from the method
 * number; the caller then passes the compressed chunks in order and sets last on the final one.
 * Unpacked bytes go to the out callback piece by piece, and a false from it ends the call with
 * kStopped. Otherwise Feed answers kMore, kEnd, or kDamaged or kUnsupported with the reason in
 * why_. Decoder state carries over between calls, so one object serves one stream.
 */
#include "zip/control/EntryDecompressor.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <vector>

namespace qv::zip::internal {

namespace {

// The size of each library decoder's output buffer and the largest piece that out receives, so
// output memory stays fixed however far the input expands.
constexpr size_t kOutChunk = 64 * 1024;
// The most memory a stream may ask for (LZMA dictionary, xz memory use, zstd window): more
// than any writer's strongest setting uses for data of a size we meet.
constexpr uint64_t kMaxMemory = uint64_t(1) << 30;
// zstd takes its limit as a power of two: 30 means 1 << 30 bytes, the same as kMaxMemory. Change
// the two together.
constexpr int kMaxWindowLog = 30;

constexpr int kMethodStore = 0;
constexpr int kMethodDeflate = 8;
constexpr int kMethodBzip2 = 12;
constexpr int kMethodLzma = 14;
constexpr int kMethodZstd = 93;
constexpr int kMethodXz = 95;

using Step = Decompressor::Step;

// Stored data: every byte is the entry's, and the stream ends with the input.
class StoreDecompressor : public Decompressor {
 public:
  // Passes slices of the caller's buffer straight to out without copying: 150000 bytes go out as
  // 65536, 65536 and 18928.
  Step Feed(const char* in, size_t length, bool last, const Output& out) override {
    for (size_t done = 0; done < length;) {
      const size_t piece = std::min(kOutChunk, length - done);
      if (!out(in + done, piece)) return Step::kStopped;
      done += piece;
    }
    return last ? Step::kEnd : Step::kMore;
  }
};

// An entry of size 0 is empty whatever its method says: what a writer put there (an empty
// stream's header and end mark) is not unpacked.
class EmptyDecompressor : public Decompressor {
 public:
  Step Feed(const char*, size_t, bool last, const Output&) override {
    return last ? Step::kEnd : Step::kMore;
  }
};

// Deflate, raw as zip stores it.
class DeflateDecompressor : public Decompressor {
 public:
  // Negative window bits tell zlib to expect no zlib header or checksum around the data. A
  // constructor can't return a failure, so ready_ keeps it for the first Feed to report.
  DeflateDecompressor() : out_(kOutChunk) { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~DeflateDecompressor() override {
    if (ready_) inflateEnd(&stream_);
  }

  Step Feed(const char* in, size_t length, bool last, const Output& out) override {
    if (!ready_) return Fail("inflate could not start");
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    stream_.avail_in = uInt(length);
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = uInt(out_.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      // Z_BUF_ERROR only means that this round could make no progress, for instance with no input,
      // so it is not treated as damage.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return Fail(stream_.msg ? stream_.msg : "deflate data error");
      }
      const size_t made = out_.size() - stream_.avail_out;
      if (made > 0 && !out(out_.data(), made)) return Step::kStopped;
      // Deflate marks its own end, so kEnd can come before last is set, and input left after the
      // mark is not looked at.
      if (status == Z_STREAM_END) return Step::kEnd;
      // Used-up input alone is not enough to stop: a full output buffer may mean that zlib still
      // holds unpacked bytes, so the loop goes round again until a buffer comes back partly empty.
      if (stream_.avail_in == 0 && stream_.avail_out > 0) break;
      if (status == Z_BUF_ERROR && made == 0) break;
    }
    if (last) return Fail("deflate data ends early");
    return Step::kMore;
  }

 private:
  Step Fail(const char* why) {
    why_ = QString::fromLatin1(why);
    return Step::kDamaged;
  }

  // zlib's internal state points back to this struct, so the object must not be copied or moved
  // once inflateInit2 has run.
  z_stream stream_{};
  bool ready_ = false;
  std::vector<char> out_;
};

class Bzip2Decompressor : public Decompressor {
 public:
  Bzip2Decompressor() : out_(kOutChunk) { ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~Bzip2Decompressor() override {
    if (ready_) BZ2_bzDecompressEnd(&stream_);
  }

  Step Feed(const char* in, size_t length, bool last, const Output& out) override {
    if (!ready_) return Fail("bzip2 could not start");
    stream_.next_in = const_cast<char*>(in);
    stream_.avail_in = unsigned(length);
    for (;;) {
      stream_.next_out = out_.data();
      stream_.avail_out = unsigned(out_.size());
      const unsigned before = stream_.avail_in;
      const int status = BZ2_bzDecompress(&stream_);
      if (status != BZ_OK && status != BZ_STREAM_END) return Fail("bzip2 data error");
      const size_t made = out_.size() - stream_.avail_out;
      if (made > 0 && !out(out_.data(), made)) return Step::kStopped;
      if (status == BZ_STREAM_END) return Step::kEnd;
      if (stream_.avail_in == 0 && stream_.avail_out > 0) break;
      // Here input is still left, since the line above stops when it runs out. If nothing was read
      // or written, another round would do the same forever.
      if (made == 0 && stream_.avail_in == before) return Fail("bzip2 data error");
    }
    if (last) return Fail("bzip2 data ends early");
    return Step::kMore;
  }

 private:
  Step Fail(const char* why) {
    why_ = QString::fromLatin1(why);
    return Step::kDamaged;
  }

  bz_stream stream_{};
  bool ready_ = false;
  std::vector<char> out_;
};

// LZMA (raw, as zip stores it) and xz both through liblzma; they differ in how they start.
class LzmaDecompressor : public Decompressor {
 public:
  // raw: zip's LZMA, whose stream begins with a small header of its own; else an xz stream.
  LzmaDecompressor(bool raw, uint64_t size) : raw_(raw), size_(size), out_(kOutChunk) {
    // Only xz can start here, as its stream describes itself. Raw LZMA has to wait for the header
    // bytes that Feed collects.
    if (!raw_) started_ = Check(lzma_stream_decoder(&stream_, kMaxMemory, 0)) == Step::kMore;
  }
  ~LzmaDecompressor() override { lzma_end(&stream_); }

  Step Feed(const char* in, size_t length, bool last, const Output& out) override {
    // The 9 header bytes may be split over calls. With chunks of 3 and 100 bytes, the first call
    // stores 3 and returns kMore; the second takes 6, starts the decoder and unpacks from the
    // other 94.
    if (raw_ && !started_) {
      // Version (2 bytes), properties size (2 bytes), the properties: taken as they come.
      const size_t take = std::min(length, sizeof header_ - header_size_);
      std::copy(in, in + take, header_ + header_size_);
      header_size_ += take;
      in += take;
      length -= take;
      if (header_size_ < sizeof header_) return last ? Fail("LZMA data ends early") : Step::kMore;
      const Step begun = StartRaw();
      if (begun != Step::kMore) return begun;
    }
    if (!started_) return Fail("LZMA decoder could not start");
    stream_.next_in = reinterpret_cast<const uint8_t*>(in);
    stream_.avail_in = length;
    // LZMA_FINISH tells liblzma that no input follows, so a stream cut short ends in
    // LZMA_BUF_ERROR, which Check reports as data that ends early.
    const lzma_action action = last ? LZMA_FINISH : LZMA_RUN;
    for (;;) {
      stream_.next_out = reinterpret_cast<uint8_t*>(out_.data());
      stream_.avail_out = out_.size();
      const lzma_ret status = lzma_code(&stream_, action);
      const size_t made = out_.size() - stream_.avail_out;
      if (made > 0 && !out(out_.data(), made)) return Step::kStopped;
      if (status == LZMA_STREAM_END) return Step::kEnd;
      const Step step = Check(status);
      if (step != Step::kMore) return step;
      // Leaves before calling again without input: liblzma answers repeated calls without progress
      // with LZMA_BUF_ERROR, and a stream merely waiting for its next chunk would count as
      // damaged.
      if (!last && stream_.avail_in == 0 && stream_.avail_out > 0) return Step::kMore;
    }
  }

 private:
  static constexpr size_t kPropertiesSize = 5;

  // Runs once, when header_ is full. It turns the header into liblzma options and returns kMore
  // when the decoder is ready for data.
  Step StartRaw() {
    // The size is little-endian in bytes 2 and 3, so 05 00 gives 5. The version in bytes 0 and 1
    // is not examined.
    const unsigned properties_size = unsigned(uint8_t(header_[2])) | unsigned(uint8_t(header_[3]))
                                                                         << 8;
    if (properties_size != kPropertiesSize) return Unsupported("LZMA properties of another size");
    const uint8_t* p = reinterpret_cast<const uint8_t*>(header_) + 4;
    unsigned bits = p[0];
    // One byte packs three values as (pb * 5 + lp) * 9 + lc, so 225 and above are impossible. For
    // example 93 gives lc 3, then 10 remains, giving lp 0 and pb 2.
    if (bits >= 9 * 5 * 5) return Fail("LZMA properties are invalid");
    lzma_options_lzma options{};
    options.lc = bits % 9;
    bits /= 9;
    options.lp = bits % 5;
    options.pb = bits / 5;
    const uint64_t dictionary =
        uint64_t(p[1]) | uint64_t(p[2]) << 8 | uint64_t(p[3]) << 16 | uint64_t(p[4]) << 24;
    // A dictionary beyond the data's size is never used: allocated no bigger than the data.
    const uint64_t needed = std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min(dictionary, size_));
    // Tested after the cut to the data's size, so a small entry that declares a huge dictionary
    // still opens. The limit also keeps the cast to 32 bits below from losing bits.
    if (needed > kMaxMemory) return Unsupported("LZMA dictionary too large");
    options.dict_size = uint32_t(needed);
    // The size is known; the end marker that some writers put after it is allowed.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = uint32_t(size_);
    options.ext_size_high = uint32_t(size_ >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const Step step = Check(lzma_raw_decoder(&stream_, filters));
    started_ = step == Step::kMore;
    return step;
  }

  // Translates liblzma's results for both starting and decoding. kMore stands for success, which
  // is why the constructor and StartRaw compare against it to set started_.
  Step Check(lzma_ret status) {
    switch (status) {
      case LZMA_OK:
        return Step::kMore;
      case LZMA_MEM_ERROR:
      case LZMA_MEMLIMIT_ERROR:
        return Unsupported("needs too much memory");
      case LZMA_OPTIONS_ERROR:
      case LZMA_UNSUPPORTED_CHECK:
        return Unsupported("options not supported");
      case LZMA_BUF_ERROR:
        return Fail(raw_ ? "LZMA data ends early" : "xz data ends early");
      default:
        return Fail(raw_ ? "LZMA data error" : "xz data error");
    }
  }

  Step Fail(const char* why) {
    why_ = QString::fromLatin1(why);
    return Step::kDamaged;
  }
  Step Unsupported(const char* why) {
    why_ = QString::fromLatin1(why);
    return Step::kUnsupported;
  }

  const bool raw_;
  const uint64_t size_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool started_ = false;
  // Needs no initial value: StartRaw reads it only after header_size_ has reached its full 9
  // bytes.
  char header_[4 + kPropertiesSize];
  size_t header_size_ = 0;
  std::vector<char> out_;
};

class ZstdDecompressor : public Decompressor {
 public:
  ZstdDecompressor() : stream_(ZSTD_createDStream()), out_(kOutChunk) {
    // A frame that asks for a larger window fails in decoding instead of making zstd allocate it.
    if (stream_) ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kMaxWindowLog);
  }
  ~ZstdDecompressor() override { ZSTD_freeDStream(stream_); }

  Step Feed(const char* in, size_t length, bool last, const Output& out) override {
    if (!stream_) return Fail("zstd could not start");
    ZSTD_inBuffer input{in, length, 0};
    for (;;) {
      ZSTD_outBuffer output{out_.data(), out_.size(), 0};
      const size_t before = input.pos;
      const size_t status = ZSTD_decompressStream(stream_, &output, &input);
      if (ZSTD_isError(status)) {
        why_ = QString::fromLatin1(ZSTD_getErrorName(status));
        // A window over the limit says nothing about the data being broken, so it is reported as
        // unsupported rather than damaged.
        return ZSTD_getErrorCode(status) == ZSTD_error_frameParameter_windowTooLarge
                   ? Step::kUnsupported
                   : Step::kDamaged;
      }
      if (output.pos > 0 && !out(out_.data(), output.pos)) return Step::kStopped;
      // A frame may be followed by another: the stream is complete only at a frame's end
      // with nothing after it.
      frame_done_ = status == 0;
      if (input.pos == input.size && output.pos < output.size) break;
      // Input remains but nothing was read or written, so looping again could not get any further.
      if (output.pos == 0 && input.pos == before) return Fail("zstd data error");
    }
    if (!last) return Step::kMore;
    return frame_done_ ? Step::kEnd : Fail("zstd data ends early");
  }

 private:
  Step Fail(const char* why) {
    why_ = QString::fromLatin1(why);
    return Step::kDamaged;
  }

  ZSTD_DStream* stream_;
  bool frame_done_ = false;
  std::vector<char> out_;
};

}  // namespace

// The size is that of the unpacked data; raw LZMA needs it to find its end and to limit its
// dictionary. Size 0 is tested before the method, so an empty entry gets a decoder even when its
// method is unknown. Any other entry with an unlisted method gives null, which the caller must
// check.
std::unique_ptr<Decompressor> MakeDecompressor(int method, uint64_t size) {
  if (size == 0) return std::make_unique<EmptyDecompressor>();
  switch (method) {
    case kMethodStore:
      return std::make_unique<StoreDecompressor>();
    case kMethodDeflate:
      return std::make_unique<DeflateDecompressor>();
    case kMethodBzip2:
      return std::make_unique<Bzip2Decompressor>();
    case kMethodLzma:
      return std::make_unique<LzmaDecompressor>(true, size);
    case kMethodXz:
      return std::make_unique<LzmaDecompressor>(false, size);
    case kMethodZstd:
      return std::make_unique<ZstdDecompressor>();
    default:
      return nullptr;
  }
}

}  // namespace qv::zip::internal
