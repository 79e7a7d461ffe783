// Helpers shared by the operations of the zip component; not part of its interface.
#pragma once

#include <zip.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

#include "zip/control/EntryAttributes.h"
#include "zip/control/ZipTypes.h"

namespace qv::zip::internal {

// The name without folder part; both separators count, so "..\x" from another system too.
QString BareNameOf(const QString& stored_name);
bool IsUnsafeBareName(const QString& bare_name);

QByteArray NativePath(const QString& path);

// The name of the entry at index as the events report it. A name stored without the UTF-8
// flag on a Unix-like host whose bytes are not UTF-8 is the file system's own bytes (as
// Info-ZIP stores them on Linux), kept byte for byte; other names are libzip's reading.
QString EntryNameAt(zip_t* archive, zip_uint64_t index);

// The bytes to store for an entry's name and the flags to give libzip with them: UTF-8
// (flagged as such) when the name is UTF-8, else the name's own bytes, unflagged.
QByteArray StoredName(const QString& name, zip_flags_t* flags);

// The entry of that name (as EntryNameAt gives it), or -1; flags as for zip_name_locate.
zip_int64_t LocateName(zip_t* archive, const QString& name, zip_flags_t flags);

// A file's modification time as the component compares and stores it (milliseconds).
QDateTime ModifiedTime(int64_t mtime_ns);

// The entry at index as the events report it, with its decoded attributes.
ZipEntryInfo EntryInfoAt(zip_t* archive, zip_uint64_t index, DecodedAttributes* attributes);

// libzip's own wording for one of its error codes.
QString LibzipErrorText(int zip_error);

// The result code for the error libzip holds for archive.
int ArchiveErrorResult(zip_t* archive);

// Lets a running zip_close end when the abort flag is set.
void RegisterAbort(zip_t* archive, const bool* abort_flag,
                   std::function<void(int)>* progress = nullptr);

// Sets the stored time of an entry: the DOS date-time and the extended timestamp.
void SetEntryTime(zip_t* archive, zip_uint64_t index, int64_t unix_seconds);

// How reading one entry ended.
enum class ReadOutcome {
  kOk,
  kWrongPassword,  // encrypted, and the password (or its absence) does not open it
  kDamaged,        // the data fails its check (CRC, authentication code) or does not unpack
  kUnsupported,    // a compression method or encryption that neither reader handles
  kSinkFailed,
  kAborted
};

// Reads an entry fully (CRC checked), passing the data to sink; sink returns false to stop.
// password is used for encrypted entries; zip_error receives libzip's error on failure.
ReadOutcome ReadEntry(zip_t* archive, zip_uint64_t index, bool encrypted, const QString& password,
                      const std::function<bool(const char*, qint64)>& sink, const bool* abort_flag,
                      int* zip_error);

}  // namespace qv::zip::internal
