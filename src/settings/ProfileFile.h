// Our reader and writer of private-profile (INI) files: "[Section]" lines followed by
// "Key=Value" lines. Lookups take the first section and, within it, the first key whose name
// matches without regard to case; lines that are neither (comments, junk) are ignored when
// reading and kept as they are when writing, and so is every line that no write changed (text
// after a section header, blanks around "=" included). The class works on text in memory; the
// two free functions at the end are the only file I/O, both through the platform layer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

#include "platform/Platform.h"

namespace qv::settings {

class ProfileFile {
 public:
  ProfileFile() = default;

  // How the file's bytes stand for text. A file written on an 8-bit system holds
  // Windows-1252 bytes ("M\xFCller.Log"), which are no UTF-8: the whole file is then read
  // and written back as Windows-1252, so that the bytes it had come back unchanged.
  enum class Encoding { kUtf8, kWindows1252 };

  // Reads text with LF, CR LF or CR line ends: UTF-8 when the bytes are valid UTF-8 (a byte
  // order mark is kept), Windows-1252 otherwise. Never fails (unparseable lines are ignored).
  static ProfileFile Parse(QByteArrayView bytes);
  // The whole file with CR LF line ends, in the encoding it was read in. A Windows-1252 file
  // is written as UTF-8 instead when it was given a character Windows-1252 cannot hold, or
  // when its bytes would read as other text next time (a write replaced every line that was
  // no UTF-8), so that no text is lost.
  QByteArray Format() const;
  Encoding FileEncoding() const { return encoding_; }

  bool IsEmpty() const { return lines_.empty(); }
  bool HasSection(QStringView section) const;

  // The value of the key, or nothing when the section or key is absent. A present key with
  // an empty value gives an empty string. Blanks around a value are dropped, and one pair of
  // double quotes around it is removed (the writer adds them to keep edge blanks).
  std::optional<QString> Value(QStringView section, QStringView key) const;
  QString ReadString(QStringView section, QStringView key, const QString& default_value) const;
  // Decimal with an optional sign, or hexadecimal after "0x"/"0X" when the value is longer
  // than two characters; a value that is not wholly a number (or an absent key) gives the
  // default, and so does a number beyond 64 bits.
  qint64 ReadInteger(QStringView section, QStringView key, qint64 default_value) const;

  // What to do with a stored number that the key's type cannot hold.
  enum class OutOfRange {
    kRefuse,  // the default is used
    kClamp,   // the nearest value the type holds is used
  };
  // An integer key kept in a narrower type than 64 bits: a number outside [min, max] (or
  // beyond 64 bits) is never cut to the type's width; it is refused or clamped, and *problem
  // names the section, the key, the stored text and the value used instead. *problem is left
  // alone when the value fits, is absent or is no number.
  qint64 ReadInteger(QStringView section, QStringView key, qint64 default_value, qint64 min,
                     qint64 max, OutOfRange rule, QString* problem) const;
  // Read as an integer: true when not 0 (a number beyond 64 bits is not 0 either).
  bool ReadBool(QStringView section, QStringView key, bool default_value) const;
  // The key names of the section in file order, each name once (at its first place).
  QStringList Keys(QStringView section) const;

  // Sets the first matching key, or appends it to the end of the section's entries, creating
  // the section at the end of the file. Returns false, changing nothing, when the name or the
  // value cannot be stored on one line (see IsValidSectionName, IsValidKeyName; a value must
  // not contain CR or LF).
  bool WriteString(QStringView section, QStringView key, const QString& value);
  bool WriteInteger(QStringView section, QStringView key, qint64 value);
  // Written as "1" or "0".
  bool WriteBool(QStringView section, QStringView key, bool value);

  // Removes the key (every copy of it in the section that lookups use).
  void DeleteKey(QStringView section, QStringView key);
  // Removes the section with all its lines; copies of the section further down go too, so
  // that none of their old keys can come back into view.
  void DeleteSection(QStringView section);

  static bool IsValidSectionName(QStringView name);
  static bool IsValidKeyName(QStringView name);

 private:
  enum class LineKind { kSection, kEntry, kOther };
  struct Line {
    LineKind kind = LineKind::kOther;
    QString name;   // section or key name
    QString value;  // entry value, unquoted
    QString raw;    // the line as read, written back as long as no write changed it
  };

  static Line ParseLine(QStringView text);
  static QString FormatLine(const Line& line);
  // Index of the first matching section header, or -1.
  qsizetype FindSection(QStringView section) const;
  // Index one past the last line of the section whose header is at `header`.
  qsizetype SectionEnd(qsizetype header) const;
  qsizetype FindKey(qsizetype header, QStringView key) const;

  std::vector<Line> lines_;
  Encoding encoding_ = Encoding::kUtf8;
  bool byte_order_mark_ = false;
};

// Parses a whole profile integer by the rule of ProfileFile::ReadInteger.
std::optional<qint64> ParseProfileInteger(QStringView text);
// Whether the text is a number by that rule, whatever its size.
bool IsProfileNumber(QStringView text);

// Windows-1252 both ways. The five bytes the code page leaves undefined stand for the C1
// control characters of the same value, so that every byte comes back as it was.
QString DecodeWindows1252(QByteArrayView bytes);
// Nothing when the text holds a character Windows-1252 cannot store.
std::optional<QByteArray> EncodeWindows1252(QStringView text);

// Reads the file at `path`. A missing file reads as an empty profile with no error; a file
// that exists but cannot be read gives an empty profile and sets *error.
ProfileFile ReadProfileFile(const QString& path, QString* error = nullptr,
                            platform::Platform& fs = platform::DefaultPlatform());
// Replaces the file through a temporary sibling and a rename, so a crash or a full disk never
// leaves half a file. Returns false and sets *error on failure; the old file is then intact.
bool WriteProfileFile(const QString& path, const ProfileFile& profile, QString* error = nullptr,
                      platform::Platform& fs = platform::DefaultPlatform());

}  // namespace qv::settings
