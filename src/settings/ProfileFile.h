// Our reader and writer of private-profile (INI) files: "[Section]" lines followed by
// "Key=Value" lines. Lookups take the first section and, within it, the first key whose name
// matches without regard to case; lines that are neither (comments, junk) are ignored when
// reading and kept as they are when writing. The class works on text in memory; the two free
// functions at the end are the only file I/O.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace qv::settings {

class ProfileFile {
 public:
  ProfileFile() = default;

  // Reads UTF-8 text with LF or CR LF line ends; never fails (unparseable lines are ignored).
  static ProfileFile Parse(QByteArrayView bytes);
  // The whole file as UTF-8 with CR LF line ends.
  QByteArray Format() const;

  bool IsEmpty() const { return lines_.empty(); }
  bool HasSection(QStringView section) const;

  // The value of the key, or nothing when the section or key is absent. A present key with
  // an empty value gives an empty string. Blanks around a value are dropped, and one pair of
  // double quotes around it is removed (the writer adds them to keep edge blanks).
  std::optional<QString> Value(QStringView section, QStringView key) const;
  QString ReadString(QStringView section, QStringView key, const QString& default_value) const;
  // Decimal, or hexadecimal after "0x"/"0X" when the value is longer than two characters; a
  // value that is not wholly a number (or an absent key) gives the default.
  qint64 ReadInteger(QStringView section, QStringView key, qint64 default_value) const;
  // Read as an integer: true when not 0.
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
    QString raw;    // the text of an other line, written back unchanged
  };

  static Line ParseLine(QStringView text);
  static QString FormatLine(const Line& line);
  // Index of the first matching section header, or -1.
  qsizetype FindSection(QStringView section) const;
  // Index one past the last line of the section whose header is at `header`.
  qsizetype SectionEnd(qsizetype header) const;
  qsizetype FindKey(qsizetype header, QStringView key) const;

  std::vector<Line> lines_;
};

// Parses a whole profile integer by the rule of ProfileFile::ReadInteger.
std::optional<qint64> ParseProfileInteger(QStringView text);

// Reads the file at `path`. A missing file reads as an empty profile with no error; a file
// that exists but cannot be read gives an empty profile and sets *error.
ProfileFile ReadProfileFile(const QString& path, QString* error = nullptr);
// Replaces the file through a temporary sibling and a rename, so a crash or a full disk never
// leaves half a file. Returns false and sets *error on failure; the old file is then intact.
bool WriteProfileFile(const QString& path, const ProfileFile& profile, QString* error = nullptr);

}  // namespace qv::settings
