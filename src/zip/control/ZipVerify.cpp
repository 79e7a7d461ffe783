// Verified writes: what an operation wrote is read back from the medium, past the system's
// cache, and checked before it takes its name, so a medium that corrupts writes leaves the
// old archive or file in place instead of a damaged one.
#include <zip.h>
#include <zlib.h>

#include <QString>
#include <optional>
#include <vector>

#include "platform/Platform.h"
#include "zip/control/ArchiveSource.h"
#include "zip/control/EntryReader.h"
#include "zip/control/ZipControl.h"
#include "zip/control/ZipInternals.h"

namespace qv::zip {

using internal::ReadOutcome;

namespace {

constexpr int64_t kReadBackBlock = 1 << 20;

// The CRC-32 of what the temporary holds, read back from offset 0; nullopt when it cannot be
// read.
std::optional<uLong> ReadBackCrc(platform::FileWriter& temp) {
  std::vector<char> buffer(static_cast<size_t>(kReadBackBlock));
  uLong crc = crc32(0L, Z_NULL, 0);
  for (int64_t offset = 0;;) {
    const platform::Result<int64_t> got = temp.ReadBackAt(buffer.data(), kReadBackBlock, offset);
    if (!got) return std::nullopt;
    if (got.value == 0) return crc;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), size_t(got.value));
    offset += got.value;
  }
}

}  // namespace

bool ZipControl::WrittenArchiveReadsBack(platform::FileWriter& temp) {
  const auto failed = [&] {
    // A stop ends the check early: the archive stays as it was, and that is no fault of it.
    if (OnVerifyFailed && !abort_) OnVerifyFailed(zip_file_name_);
    return false;
  };
  if (temp.PrepareReadBack() != platform::kOk) return failed();
  // The temporary opened as an archive of its own, its structure checked, and every entry
  // read through the reader that checks its CRC (and, for AES, its authentication code), as
  // a test does.
  const QString path = QString::fromStdString(temp.TempPath());
  zip_t* archive = nullptr;
  if (path.isEmpty() ||
      internal::OpenArchive(*fs_, path, ZIP_RDONLY | ZIP_CHECKCONS, archive) != kZipOk) {
    return failed();
  }
  internal::EntryReader reader(*fs_, path, archive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  bool sound = count >= 0;
  for (zip_int64_t i = 0; sound && i < count; ++i) {
    QString why;
    const ReadOutcome outcome = reader.Read(
        zip_uint64_t(i), password_, [](const char*, qint64) { return true; }, &abort_, &why);
    sound = outcome == ReadOutcome::kOk;
  }
  zip_discard(archive);
  if (!sound) return failed();
  verified_count_ += 1;
  return true;
}

bool ZipControl::ExtractedFileReadsBack(internal::EntryReader& reader, uint64_t index,
                                        const QString& password, platform::FileWriter& temp) {
  if (temp.PrepareReadBack() != platform::kOk) return false;
  const std::optional<uLong> written = ReadBackCrc(temp);
  if (!written) return false;
  // The entry's data once more, through the reader that checks it.
  uLong wanted = crc32(0L, Z_NULL, 0);
  QString why;
  const ReadOutcome outcome = reader.Read(
      zip_uint64_t(index), password,
      [&wanted](const char* data, qint64 length) {
        wanted = crc32_z(wanted, reinterpret_cast<const Bytef*>(data), size_t(length));
        return true;
      },
      &abort_, &why);
  if (outcome != ReadOutcome::kOk || wanted != *written) return false;
  verified_count_ += 1;
  return true;
}

}  // namespace qv::zip
