// What the zip component's events carry, and the small enumerations of its settings.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace qv::zip {

// DOS attribute bits as the archive stores and the events report them.
inline constexpr int kAttrReadOnly = 0x01;
inline constexpr int kAttrHidden = 0x02;
inline constexpr int kAttrSystem = 0x04;
inline constexpr int kAttrDirectory = 0x10;
inline constexpr int kAttrArchive = 0x20;

// One archive entry (or one file on its way in or out), as the per-entry events see it.
struct ZipEntryInfo {
  QString FileName;           // the name as stored in the archive (may hold a folder part)
  qint64 Size = 0;            // uncompressed size
  qint64 CompressedSize = 0;  // size inside the archive (0 while a file waits to be written)
  int Attributes = 0;         // DOS attribute bits (kAttr*)
  uint32_t DosDateTime = 0;   // packed DOS date (high 16 bits) and time (low 16 bits), local
  QDateTime Modified;         // exact modification time when known (extended timestamp)
  int Mode = 0;               // permission bits when the archive keeps them, else 0
  bool Encrypted = false;
  int PercentDone = 0;  // share of the operation's entries handled before this one

  // The entry's name without any folder part.
  QString BareName() const;
};

// Why a file or entry was passed over (OnSkippingFile).
enum class SkipReason {
  kUnsafeName,     // empty, "." or "..", or would leave the extraction folder
  kNotRegular,     // a link or device entry, or a queued path that is no regular file
  kUnreadable,     // an input file that could not be opened or read
  kChanged,        // an input file that changed while the archive was being written
  kNotWritable,    // the extracted file could not be written
  kWrongPassword,  // an encrypted entry that the password does not open
  kDamaged,        // an entry whose data fails its check
  kUnsupported,    // an entry of a compression method or encryption no reader handles
  kNameRepeated,   // a second file or entry with the same bare name
  kHidden,         // a hidden file while IncludeHiddenFiles is off
  kNotFound,       // a name to delete or extract that the archive does not hold
  kExists,         // extraction would replace a file and Overwrite said no
};

enum class OverwriteMode { xowAsk, xowNever, xowAlways };

// ZipAdd modes.
inline constexpr int kAddAll = 0;      // add every file, replacing entries of the same name
inline constexpr int kAddFreshen = 1;  // only replace entries whose file is newer
inline constexpr int kAddUpdate = 2;   // add new files and replace entries whose file is newer

// ZipExtract modes.
inline constexpr int kExtractAll = 0;      // extract the named entries unconditionally
inline constexpr int kExtractFreshen = 1;  // only entries newer than an existing file
inline constexpr int kExtractUpdate = 2;   // entries that are missing or newer than the file

}  // namespace qv::zip
