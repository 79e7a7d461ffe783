#include "settings/ProfileFile.h"

#include <QFile>
#include <QSaveFile>
#include <cctype>
#include <charconv>

namespace qv::settings {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr QChar kQuote = u'"';

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView TrimBlanks(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

bool HasEdgeBlank(QStringView text) {
  return !text.isEmpty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

bool IsQuoted(QStringView text) {
  return text.size() >= 2 && text.front() == kQuote && text.back() == kQuote;
}

bool HasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A value that reading would change (edge blanks, or quotes that would be taken off) is
// written inside one extra pair of quotes.
QString EncodeValue(const QString& value) {
  if (HasEdgeBlank(value) || IsQuoted(value)) return kQuote + value + kQuote;
  return value;
}

QString DecodeValue(QStringView text) {
  QStringView value = TrimBlanks(text);
  if (IsQuoted(value)) value = value.sliced(1, value.size() - 2);
  return value.toString();
}

}  // namespace

std::optional<qint64> ParseProfileInteger(QStringView text) {
  const QByteArray digits = text.toLatin1();
  int base = 10;
  const char* first = digits.constData();
  const char* last = first + digits.size();
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    first += 2;
  }
  // from_chars takes no "+" and, in base 16, no sign at all; check the first digit so that
  // "0x-1" is no number either.
  if (first == last || (base == 16 && !std::isxdigit(static_cast<unsigned char>(*first)))) {
    return std::nullopt;
  }
  qint64 value = 0;
  const auto [end, error] = std::from_chars(first, last, value, base);
  if (error != std::errc() || end != last) return std::nullopt;
  // toLatin1 turns characters beyond Latin-1 into '?', which from_chars rejects.
  return value;
}

ProfileFile::Line ProfileFile::ParseLine(QStringView text) {
  Line line;
  const QStringView trimmed = TrimBlanks(text);
  if (trimmed.startsWith(u'[')) {
    const qsizetype close = trimmed.indexOf(u']');
    const QStringView name = close > 0 ? TrimBlanks(trimmed.sliced(1, close - 1)) : QStringView();
    if (!name.isEmpty()) {
      line.kind = LineKind::kSection;
      line.name = name.toString();
      return line;
    }
  } else if (!trimmed.startsWith(u';')) {
    const qsizetype equals = trimmed.indexOf(u'=');
    const QStringView key = equals > 0 ? TrimBlanks(trimmed.first(equals)) : QStringView();
    if (!key.isEmpty()) {
      line.kind = LineKind::kEntry;
      line.name = key.toString();
      line.value = DecodeValue(trimmed.sliced(equals + 1));
      return line;
    }
  }
  line.raw = text.toString();
  return line;
}

QString ProfileFile::FormatLine(const Line& line) {
  switch (line.kind) {
    case LineKind::kSection:
      return u'[' + line.name + u']';
    case LineKind::kEntry:
      return line.name + u'=' + EncodeValue(line.value);
    case LineKind::kOther:
      break;
  }
  return line.raw;
}

ProfileFile ProfileFile::Parse(QByteArrayView bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  const QString text = QString::fromUtf8(bytes);
  ProfileFile profile;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = text.size();
    QStringView line = QStringView(text).sliced(start, end - start);
    if (line.endsWith(u'\r')) line.chop(1);
    profile.lines_.push_back(ParseLine(line));
    start = end + 1;
  }
  return profile;
}

QByteArray ProfileFile::Format() const {
  QByteArray out;
  for (const Line& line : lines_) {
    out += FormatLine(line).toUtf8();
    out += kLineEnd;
  }
  return out;
}

qsizetype ProfileFile::FindSection(QStringView section) const {
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines_.size()); ++i) {
    if (lines_[i].kind == LineKind::kSection && SameName(lines_[i].name, section)) return i;
  }
  return -1;
}

qsizetype ProfileFile::SectionEnd(qsizetype header) const {
  qsizetype i = header + 1;
  while (i < static_cast<qsizetype>(lines_.size()) && lines_[i].kind != LineKind::kSection) ++i;
  return i;
}

qsizetype ProfileFile::FindKey(qsizetype header, QStringView key) const {
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::kEntry && SameName(lines_[i].name, key)) return i;
  }
  return -1;
}

bool ProfileFile::HasSection(QStringView section) const { return FindSection(section) >= 0; }

std::optional<QString> ProfileFile::Value(QStringView section, QStringView key) const {
  const qsizetype header = FindSection(section);
  if (header < 0) return std::nullopt;
  const qsizetype entry = FindKey(header, key);
  if (entry < 0) return std::nullopt;
  return lines_[entry].value;
}

QString ProfileFile::ReadString(QStringView section, QStringView key,
                                const QString& default_value) const {
  return Value(section, key).value_or(default_value);
}

qint64 ProfileFile::ReadInteger(QStringView section, QStringView key, qint64 default_value) const {
  const std::optional<QString> text = Value(section, key);
  if (!text) return default_value;
  return ParseProfileInteger(*text).value_or(default_value);
}

bool ProfileFile::ReadBool(QStringView section, QStringView key, bool default_value) const {
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

QStringList ProfileFile::Keys(QStringView section) const {
  QStringList keys;
  const qsizetype header = FindSection(section);
  if (header < 0) return keys;
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::kEntry && !keys.contains(lines_[i].name, Qt::CaseInsensitive)) {
      keys.append(lines_[i].name);
    }
  }
  return keys;
}

bool ProfileFile::IsValidSectionName(QStringView name) {
  return !name.isEmpty() && !HasEdgeBlank(name) && !HasLineBreak(name) && !name.contains(u']');
}

bool ProfileFile::IsValidKeyName(QStringView name) {
  return !name.isEmpty() && !HasEdgeBlank(name) && !HasLineBreak(name) && !name.contains(u'=') &&
         !name.startsWith(u'[') && !name.startsWith(u';');
}

bool ProfileFile::WriteString(QStringView section, QStringView key, const QString& value) {
  if (!IsValidSectionName(section) || !IsValidKeyName(key) || HasLineBreak(value)) return false;
  Line entry;
  entry.kind = LineKind::kEntry;
  entry.name = key.toString();
  entry.value = value;

  qsizetype header = FindSection(section);
  if (header < 0) {
    // A blank line before a new section keeps a hand-read file tidy.
    if (!lines_.empty()) lines_.push_back(Line{});
    Line section_line;
    section_line.kind = LineKind::kSection;
    section_line.name = section.toString();
    lines_.push_back(section_line);
    lines_.push_back(entry);
    return true;
  }
  if (const qsizetype found = FindKey(header, key); found >= 0) {
    lines_[found].value = value;
    return true;
  }
  // After the section's last entry, so that blank or comment lines that end it stay last.
  qsizetype insert_at = header + 1;
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::kEntry) insert_at = i + 1;
  }
  lines_.insert(lines_.begin() + insert_at, entry);
  return true;
}

bool ProfileFile::WriteInteger(QStringView section, QStringView key, qint64 value) {
  return WriteString(section, key, QString::number(value));
}

bool ProfileFile::WriteBool(QStringView section, QStringView key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::DeleteKey(QStringView section, QStringView key) {
  const qsizetype header = FindSection(section);
  if (header < 0) return;
  for (qsizetype i = SectionEnd(header) - 1; i > header; --i) {
    if (lines_[i].kind == LineKind::kEntry && SameName(lines_[i].name, key)) {
      lines_.erase(lines_.begin() + i);
    }
  }
}

void ProfileFile::DeleteSection(QStringView section) {
  for (qsizetype header = FindSection(section); header >= 0; header = FindSection(section)) {
    lines_.erase(lines_.begin() + header, lines_.begin() + SectionEnd(header));
  }
}

ProfileFile ReadProfileFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.exists()) return ProfileFile();
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return ProfileFile();
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return ProfileFile();
  }
  return ProfileFile::Parse(bytes);
}

bool WriteProfileFile(const QString& path, const ProfileFile& profile, QString* error) {
  QSaveFile file(path);
  const QByteArray bytes = profile.Format();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace qv::settings
