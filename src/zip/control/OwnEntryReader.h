// Our own reader of entries: every encrypted one (traditional or WinZip AES) and the plain ones
// of the methods libzip does not unpack (bzip2, LZMA, xz, zstd). libzip hands over the entry's
// stored bytes as they are, found through the central directory's offset; this reader
// decrypts them, unpacks them and checks them (the check byte or the password verifier, then
// the CRC and, for AES, the authentication code). What libzip does not tell about an entry
// (its flags, DOS time and AES extra field) is read from the central directory through the
// platform's reader of the archive.
#pragma once

#include <zip.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "zip/control/ZipInternals.h"

namespace qv::platform {
class Platform;
class FileReader;
}  // namespace qv::platform

namespace qv::zip::internal {

class OwnEntryReader {
 public:
  OwnEntryReader(platform::Platform& fs, std::string path);
  ~OwnEntryReader();
  OwnEntryReader(const OwnEntryReader&) = delete;
  OwnEntryReader& operator=(const OwnEntryReader&) = delete;

  // Reads the entry at index of archive (the open libzip handle of the file at path) fully,
  // passing its data to sink. st is libzip's view of the entry.
  ReadOutcome Read(zip_t* archive, zip_uint64_t index, const zip_stat_t& st,
                   const QString& password, const std::function<bool(const char*, qint64)>& sink,
                   const bool* abort_flag, QString* why);

  // Whether the entry's local header stands where the central directory says, with the
  // entry's name (readers that walk local headers need it; ours do not).
  bool LocalHeaderIntact(zip_t* archive, zip_uint64_t index);

 private:
  class CentralRecords;

  std::unique_ptr<CentralRecords> central_;
};

}  // namespace qv::zip::internal
