// Reading an entry's data, each entry through the reader that can read and check it: libzip
// for plain stored and deflated entries; our own reader for everything encrypted (the
// traditional scheme, whose check byte it tells apart from damage, and AES, whose
// authentication code it checks and whose AE-2 entries carry no CRC) and for plain bzip2,
// LZMA, xz and zstd. Both reach each entry through the central directory's offset, on its own,
// so that one broken local header costs that entry only. All see the archive only through the
// platform's reader of it. Whatever reads it, an entry ends in one of the outcomes of
// ReadOutcome.
#pragma once

#include <zip.h>

#include <QString>
#include <functional>
#include <memory>

#include "zip/control/OwnEntryReader.h"
#include "zip/control/ZipInternals.h"

namespace qv::platform {
class Platform;
}  // namespace qv::platform

namespace qv::zip::internal {

using DataSink = std::function<bool(const char*, qint64)>;

enum class EntryReaderKind { kLibzip, kOwn, kNone };

// Which library reads an entry of this compression method and encryption (ZIP_CM_*,
// ZIP_EM_*); kNone for what none does (Deflate64, implode, strong encryption, ...).
EntryReaderKind ReaderFor(int comp_method, int encryption_method);

class EntryReader {
 public:
  // archive is the open libzip handle of the archive at path; it is not owned.
  EntryReader(platform::Platform& fs, const QString& path, zip_t* archive);
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // Reads the entry at index fully, passing its data to sink (which returns false to stop).
  // An encrypted entry with an empty password is not tried: that is a wrong password. why
  // receives the reader's own words when the entry is damaged.
  ReadOutcome Read(zip_uint64_t index, const QString& password, const DataSink& sink,
                   const bool* abort_flag, QString* why);

  // Whether the entry's local header stands where the central directory says, with its name.
  bool LocalHeaderIntact(zip_uint64_t index);

 private:
  platform::Platform& fs_;
  QString path_;
  zip_t* archive_;
  std::unique_ptr<OwnEntryReader> own_;
};

}  // namespace qv::zip::internal
