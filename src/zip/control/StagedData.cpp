#include "zip/control/StagedData.h"

#include <zlib.h>

#include "platform/Platform.h"
#include "zip/control/ZipInternals.h"

namespace qv::zip::internal {

namespace {
// The archive writer's own deflate settings: a raw stream, the largest window and memory.
constexpr int kWindowBits = -MAX_WBITS;
constexpr int kMemLevel = MAX_MEM_LEVEL;

// One deflate state per thread, reset between files: setting one up costs more than
// deflating a small file (it takes and clears a few hundred KiB each time).
class Deflater {
 public:
  ~Deflater() {
    if (level_ >= 0) deflateEnd(&z_);
  }
  z_stream* For(int level) {
    if (level_ == level) {
      if (deflateReset(&z_) == Z_OK) return &z_;
    }
    if (level_ >= 0) deflateEnd(&z_);
    level_ = -1;
    z_ = z_stream{};
    if (deflateInit2(&z_, level, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      return nullptr;
    level_ = level;
    return &z_;
  }

 private:
  z_stream z_{};
  int level_ = -1;
};

thread_local Deflater deflater;
}  // namespace

uint16_t DeflateLevelFlags(int level) {
  if (level < 3) return 2 << 1;
  if (level > 7) return 1 << 1;
  return 0;
}

bool StageFile(platform::Platform& fs, const QString& path, int64_t size, int level,
               StagedFile* out) {
  out->ok = false;
  if (size < 0 || size > kStageLimit) return false;
  auto opened = fs.OpenForRead(NativePath(path).toStdString(), platform::Follow::kNo);
  if (!opened) return false;
  // One byte more than announced shows a file that grew.
  QByteArray data(int(size) + 1, Qt::Uninitialized);
  int64_t got = 0;
  while (got <= size) {
    const platform::Result<int64_t> read = opened.value->Read(data.data() + got, size + 1 - got);
    if (!read) return false;
    if (read.value == 0) break;
    got += read.value;
  }
  if (got != size) return false;

  z_stream* z = deflater.For(level);
  if (z == nullptr) return false;
  out->deflated.resize(int(deflateBound(z, uLong(size))));
  z->next_in = reinterpret_cast<Bytef*>(data.data());
  z->avail_in = uInt(size);
  z->next_out = reinterpret_cast<Bytef*>(out->deflated.data());
  z->avail_out = uInt(out->deflated.size());
  const int status = deflate(z, Z_FINISH);
  const uLong written = z->total_out;
  if (status != Z_STREAM_END) return false;
  out->deflated.resize(int(written));
  out->crc = uint32_t(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(size)));
  out->size = size;
  out->ok = true;
  return true;
}

}  // namespace qv::zip::internal
