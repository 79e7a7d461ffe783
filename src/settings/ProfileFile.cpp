#include "settings/ProfileFile.h"

#include <QStringDecoder>
#include <cctype>
#include <charconv>
#include <limits>

#include "platform/QtText.h"

namespace qv::settings {
namespace {

// Format puts this after every line, so a file that came with LF or CR alone is written back with
// CR LF.
constexpr char kLineEnd[] = "\r\n";
constexpr QChar kQuote = u'"';

// Only the space and the tab count as blanks; other white space, such as a no-break space, remains
// part of a name or value.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Returns a view into the caller's text, valid only as long as that text is. For all-blank text
// the first loop runs to the end and the result is empty.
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

// The length test keeps a lone quote from counting as both its own opening and closing one.
bool IsQuoted(QStringView text) {
  return text.size() >= 2 && text.front() == kQuote && text.back() == kQuote;
}

// A name or value with a line break would come back as two lines, so the write methods refuse it.
bool HasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A value that reading would change (edge blanks, or quotes that would be taken off) is
// written inside one extra pair of quotes.
QString EncodeValue(const QString& value) {
  // The added pair is the one DecodeValue takes off: a value `"a"` is written as `""a""` and reads
  // back as `"a"`. A lone quote needs no pair, as reading leaves it alone.
  if (HasEdgeBlank(value) || IsQuoted(value)) return kQuote + value + kQuote;
  return value;
}

QString DecodeValue(QStringView text) {
  QStringView value = TrimBlanks(text);
  // Takes off one pair only, and after the trimming, so blanks inside the quotes survive.
  if (IsQuoted(value)) value = value.sliced(1, value.size() - 2);
  return value.toString();
}

}  // namespace

namespace {

// A profile integer's text read whole: whether it is a number, and whether that number fits
// 64 bits. `negative` tells which end a number beyond 64 bits lies at.
struct ParsedNumber {
  bool is_number = false;
  bool fits = false;
  bool negative = false;
  qint64 value = 0;
};

// Accepts the text only as a whole: "12 " or "12px" is no number, and neither is empty text. A
// result with `is_number` set and `fits` clear is a proper number too large or too small for 64
// bits.
ParsedNumber ParseNumber(QStringView text) {
  ParsedNumber parsed;
  // Characters beyond Latin-1 become '?', which is no digit.
  const QByteArray digits = text.toLatin1();
  int base = 10;
  const char* first = digits.constData();
  const char* last = first + digits.size();
  // Needs at least one character after the prefix. A bare "0x" is tried as decimal instead and
  // fails at the "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    first += 2;
  } else if (first != last && (*first == '+' || *first == '-')) {
    // Hexadecimal values take no sign ("0x-1" is no number); decimal ones take either.
    parsed.negative = *first == '-';
    ++first;
  }
  if (first == last) return parsed;
  for (const char* c = first; c != last; ++c) {
    // The character tests are undefined for negative char values, which bytes from 0x80 up can be,
    // hence the unsigned cast.
    const unsigned char u = static_cast<unsigned char>(*c);
    if (base == 16 ? !std::isxdigit(u) : !std::isdigit(u)) return parsed;
  }
  // From here on a return means out of range, no longer malformed, because every character has
  // been checked as a digit of the base.
  parsed.is_number = true;
  // Unsigned, so that the most negative value and hex values up to 0xFFFFFFFFFFFFFFFF parse
  // before the sign and the 64-bit range are settled.
  quint64 magnitude = 0;
  const auto [end, error] = std::from_chars(first, last, magnitude, base);
  if (error != std::errc() || end != last) return parsed;  // beyond 64 bits
  constexpr quint64 kMaxPositive = quint64(std::numeric_limits<qint64>::max());
  if (parsed.negative) {
    // The negative side reaches one further than the positive. For -9223372036854775808 the
    // magnitude is kMaxPositive + 1, which cannot be negated as a qint64, so the minimum is taken
    // directly; -9223372036854775809 returns without `fits`.
    if (magnitude > kMaxPositive + 1) return parsed;
    parsed.value =
        magnitude == kMaxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
  } else {
    // Large hex values are not wrapped into negatives: 0xFFFFFFFFFFFFFFFF is a number that does
    // not fit, not -1.
    if (magnitude > kMaxPositive) return parsed;
    parsed.value = qint64(magnitude);
  }
  parsed.fits = true;
  return parsed;
}

// Windows-1252 at 0x80-0x9F; 0 marks the five bytes it leaves undefined.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsValidUtf8(QByteArrayView bytes) {
  // Stateless makes a sequence cut off at the end of the bytes an error instead of a state
  // awaiting more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion to QString is what runs the decoder, so the unused result must stay or no error
  // would ever be noted.
  const QString ignored = decoder(bytes);
  return !decoder.hasError();
}

bool IsAscii(QByteArrayView bytes) {
  for (const char byte : bytes)
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  return true;
}

}  // namespace

// Gives nothing both for text that is no number and for a number beyond 64 bits; IsProfileNumber
// tells the two apart.
std::optional<qint64> ParseProfileInteger(QStringView text) {
  const ParsedNumber parsed = ParseNumber(text);
  if (!parsed.fits) return std::nullopt;
  return parsed.value;
}

bool IsProfileNumber(QStringView text) { return ParseNumber(text).is_number; }

// Cannot fail, as each byte becomes exactly one character: 0x80 becomes U+20AC, the undefined 0x81
// becomes U+0081, and 0xE9 stays U+00E9.
QString DecodeWindows1252(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const unsigned char u = static_cast<unsigned char>(byte);
    const char16_t mapped = u >= 0x80 && u < 0xA0 ? kWindows1252High[u - 0x80] : 0;
    text.append(QChar(mapped ? mapped : char16_t(u)));
  }
  return text;
}

// The reverse of DecodeWindows1252. One character without a byte, such as U+0141, makes the whole
// result empty, so no text is written with losses.
std::optional<QByteArray> EncodeWindows1252(QStringView text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      bytes.append(char(u));
      continue;
    }
    int byte = -1;
    for (int i = 0; i < 32 && byte < 0; ++i) {
      // An undefined byte stands for the C1 control character of its own value.
      const char16_t stands_for = kWindows1252High[i] ? kWindows1252High[i] : char16_t(0x80 + i);
      // U+20AC matches at i = 0 and gives 0x80. U+0080 matches nowhere, because that slot already
      // stands for U+20AC.
      if (stands_for == u) byte = 0x80 + i;
    }
    if (byte < 0) return std::nullopt;
    bytes.append(char(byte));
  }
  return bytes;
}

// Sorts a line into section, entry or other. Comments, blank lines and malformed ones such as
// "[abc" or "=x" keep just their raw text, so they are written back as they were.
ProfileFile::Line ProfileFile::ParseLine(QStringView text) {
  Line line;
  const QStringView trimmed = TrimBlanks(text);
  if (trimmed.startsWith(u'[')) {
    const qsizetype close = trimmed.indexOf(u']');
    const QStringView name = close > 0 ? TrimBlanks(trimmed.sliced(1, close - 1)) : QStringView();
    if (!name.isEmpty()) {
      line.kind = LineKind::kSection;
      line.name = name.toString();
      line.raw = text.toString();  // with any text after the "]"
      return line;
    }
  } else if (!trimmed.startsWith(u';')) {
    // The first "=" divides the line, so "a=b=c" has the key "a" and the value "b=c". An "=" at
    // the very start leaves no key.
    const qsizetype equals = trimmed.indexOf(u'=');
    const QStringView key = equals > 0 ? TrimBlanks(trimmed.first(equals)) : QStringView();
    if (!key.isEmpty()) {
      line.kind = LineKind::kEntry;
      line.name = key.toString();
      line.value = DecodeValue(trimmed.sliced(equals + 1));
      line.raw = text.toString();
      return line;
    }
  }
  line.raw = text.toString();
  return line;
}

QString ProfileFile::FormatLine(const Line& line) {
  // Raw text is present for lines as they were read; new or changed ones lack it and are built
  // from their parts. A blank line has none either and falls through to an empty result.
  if (!line.raw.isEmpty()) return line.raw;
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
  ProfileFile profile;
  // The mark is cut off before decoding, since it would otherwise stick to the first line and keep
  // a section header there from being recognized.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    bytes = bytes.sliced(3);
    profile.byte_order_mark_ = true;
  }
  QString text;
  if (IsValidUtf8(bytes)) {
    text = QString::fromUtf8(bytes);
  } else {
    // Decided for the file as a whole: a single byte sequence that is not UTF-8 makes every line
    // read as Windows-1252.
    profile.encoding_ = Encoding::kWindows1252;
    text = DecodeWindows1252(bytes);
  }
  // A line ends at LF, at CR LF, or at a CR alone (as files from older Macs have them).
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
    profile.lines_.push_back(ParseLine(QStringView(text).sliced(start, end - start)));
    // Steps over the LF of a CR LF pair, which would otherwise count as an extra blank line.
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
    // A line end at the close of the file starts no further line: "a\n" gives one line, just as
    // "a" does.
    start = end + 1;
  }
  return profile;
}

QByteArray ProfileFile::Format() const {
  QString text;
  for (const Line& line : lines_) {
    text += FormatLine(line);
    text += QLatin1String(kLineEnd);
  }
  // A byte order mark stays at the head of the file, whatever the rest of it holds.
  QByteArray out = byte_order_mark_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  if (encoding_ == Encoding::kWindows1252) {
    // Once the lines that were no UTF-8 are gone, what is left may read as UTF-8 ("\xD0\x87"
    // is one character there and two here): the file is then written as UTF-8, which reads
    // back as the same text.
    std::optional<QByteArray> bytes = EncodeWindows1252(text);
    // ASCII passes although it is valid UTF-8, because its bytes are the same in both encodings.
    // Text with a character Windows-1252 lacks goes on to UTF-8 below.
    if (bytes && (!IsValidUtf8(*bytes) || IsAscii(*bytes))) return out + *bytes;
  }
  return out + StdBytes(text);  // a byte of a path that is no UTF-8 is written back as itself
}

// Gives the first section of that name, or -1. Later sections with the same name are not seen by
// reads and writes.
qsizetype ProfileFile::FindSection(QStringView section) const {
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines_.size()); ++i) {
    if (lines_[i].kind == LineKind::kSection && SameName(lines_[i].name, section)) return i;
  }
  return -1;
}

// The index just past the section: the next header, or the line count for the last section.
qsizetype ProfileFile::SectionEnd(qsizetype header) const {
  qsizetype i = header + 1;
  while (i < static_cast<qsizetype>(lines_.size()) && lines_[i].kind != LineKind::kSection) ++i;
  return i;
}

// The header has to be a real index. With -1 the search would cover the lines ahead of the first
// section, so callers test for it first.
qsizetype ProfileFile::FindKey(qsizetype header, QStringView key) const {
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::kEntry && SameName(lines_[i].name, key)) return i;
  }
  return -1;
}

bool ProfileFile::HasSection(QStringView section) const { return FindSection(section) >= 0; }

// An empty result means the section or key is missing; a key with nothing after its "=" gives an
// empty string instead.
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
  // Here a number beyond 64 bits is treated like text that is no number, and the default is
  // returned.
  return ParseProfileInteger(*text).value_or(default_value);
}

qint64 ProfileFile::ReadInteger(QStringView section, QStringView key, qint64 default_value,
                                qint64 min, qint64 max, OutOfRange rule, QString* problem) const {
  const std::optional<QString> text = Value(section, key);
  if (!text) return default_value;
  const ParsedNumber parsed = ParseNumber(*text);
  if (!parsed.is_number) return default_value;
  if (parsed.fits && parsed.value >= min && parsed.value <= max) return parsed.value;
  // A number that does not fit has no usable value, so its sign tells which end it passed. With
  // limits 0 to 100 and a rule other than kRefuse, "250" gives 100 and "-99999999999999999999"
  // gives 0.
  const bool below = parsed.fits ? parsed.value < min : parsed.negative;
  const qint64 used = rule == OutOfRange::kRefuse ? default_value : below ? min : max;
  // Left untouched in every other case, so a caller that passes an empty string can test it
  // afterwards.
  if (problem) {
    *problem = QStringLiteral("[%1] %2 holds %3, which is outside %4 to %5; %6 is used instead.")
                   .arg(section, key, *text)
                   .arg(min)
                   .arg(max)
                   .arg(used);
  }
  return used;
}

bool ProfileFile::ReadBool(QStringView section, QStringView key, bool default_value) const {
  const std::optional<QString> text = Value(section, key);
  if (!text) return default_value;
  const ParsedNumber parsed = ParseNumber(*text);
  if (!parsed.is_number) return default_value;
  // A number too big for 64 bits is certainly not zero and so counts as true. Words such as "yes"
  // are no numbers and give the default.
  return !parsed.fits || parsed.value != 0;
}

QStringList ProfileFile::Keys(QStringView section) const {
  QStringList keys;
  const qsizetype header = FindSection(section);
  if (header < 0) return keys;
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    // A repeated key is listed once, in the spelling of its first line, which is also the one
    // Value reads.
    if (lines_[i].kind == LineKind::kEntry && !keys.contains(lines_[i].name, Qt::CaseInsensitive)) {
      keys.append(lines_[i].name);
    }
  }
  return keys;
}

// Admits just the names ParseLine would read back unchanged: a "]" inside would end the header
// early, and edge blanks would be trimmed.
bool ProfileFile::IsValidSectionName(QStringView name) {
  return !name.isEmpty() && !HasEdgeBlank(name) && !HasLineBreak(name) && !name.contains(u']');
}

// The same rule for keys: an "=" would split the name, and a leading "[" or ";" would turn the
// line into a header or a comment.
bool ProfileFile::IsValidKeyName(QStringView name) {
  return !name.isEmpty() && !HasEdgeBlank(name) && !HasLineBreak(name) && !name.contains(u'=') &&
         !name.startsWith(u'[') && !name.startsWith(u';');
}

bool ProfileFile::WriteString(QStringView section, QStringView key, const QString& value) {
  // Checked before anything is changed, so a false result leaves the profile as it was.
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
    // Writing the value already there keeps the raw line, with its own spacing and quotes.
    if (lines_[found].value != value) {
      lines_[found].value = value;
      lines_[found].raw.clear();  // the line is formatted anew, its key's spelling kept
    }
    return true;
  }
  // After the section's last entry, so that blank or comment lines that end it stay last.
  qsizetype insert_at = header + 1;
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    // With the header at 4, entries at 5 and 6 and a blank line at 7, the new entry goes in at 7,
    // ahead of the blank. A section without entries gets it right below the header.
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
  // Goes backwards so that an erase does not shift lines still to be checked. All repeats are
  // removed, since a remaining one would otherwise become the key's value.
  for (qsizetype i = SectionEnd(header) - 1; i > header; --i) {
    if (lines_[i].kind == LineKind::kEntry && SameName(lines_[i].name, key)) {
      lines_.erase(lines_.begin() + i);
    }
  }
}

void ProfileFile::DeleteSection(QStringView section) {
  // Looks the section up anew each round because erasing moves the indexes, until no section of
  // that name is left. Its comments and blank lines go with it.
  for (qsizetype header = FindSection(section); header >= 0; header = FindSection(section)) {
    lines_.erase(lines_.begin() + header, lines_.begin() + SectionEnd(header));
  }
}

}  // namespace qv::settings
