/*
 * Converts file-name bytes to QString and back without losing bytes that are not valid UTF-8, and
 * makes text fit to show on one line. Q stores each invalid byte as a lone low surrogate, which
 * valid UTF-8 can never yield, and Std turns it back into the same byte, so Std(Q(bytes)) gives
 * the original bytes. The escaping behind both display functions recognises the same code units
 * and writes them as hex. The functions share no state, only this mapping, so a change to it must
 * reach all of them.
 */
#include "platform/QtText.h"

namespace qv {
namespace {

constexpr char16_t kKeptByteBase = 0xDC00;  // a kept byte b (0x80..0xFF) is U+DC00+b
constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not one (overlong
// forms, encoded surrogates and code points past U+10FFFF are not valid).
size_t ValidSequenceAt(std::string_view bytes, size_t i, char32_t* code_point) {
  // The caller must pass an i inside bytes. code_point is written only on success.
  const auto c0 = static_cast<unsigned char>(bytes[i]);
  size_t length;
  char32_t value;
  if (c0 < 0x80) {
    *code_point = c0;
    return 1;
  } else if (c0 >= 0xC2 && c0 <= 0xDF) {
    length = 2;
    value = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    length = 3;
    value = c0 & 0x0F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    length = 4;
    value = c0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so its bytes are kept one by one.
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(bytes[i + k]);
    if (!IsContinuation(c)) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  // E0 80 80 decodes to 0, which is overlong, and ED A0 80 to the surrogate 0xD800; both are
  // refused.
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  *code_point = value;
  return length;
}

// Does not check for surrogates, so callers must filter them out. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Starts at 0xDC80 because a byte below 0x80 is always valid by itself and never kept.
bool IsKeptByte(char16_t u) { return u >= kKeptByteBase + 0x80 && u <= kKeptByteBase + 0xFF; }

void AppendHex(QString& out, QChar prefix, unsigned value, int digits) {
  out += QLatin1Char('\\');
  out += prefix;
  out += QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
}

// Text runs between escapes are copied (and upper-cased) whole; case mapping works on runs
// of valid text only, so a kept byte can never turn into a replacement character.
QString Escaped(const QString& text, bool upper) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype run_start = 0;
  // Copies the pending run up to end; the caller then moves run_start past the escape. Escapes
  // bypass toUpper, so "\n" does not become "\N".
  auto flush = [&](qsizetype end) {
    if (end > run_start) {
      const QString run = text.mid(run_start, end - run_start);
      out += upper ? run.toUpper() : run;
    }
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text.at(i).unicode();
    // Pairs must be skipped before the kept-byte test: U+1F480 is D83D DC80, whose second half
    // looks like a kept byte.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      ++i;
      continue;
    }
    QString escape;
    if (IsKeptByte(u)) {
      AppendHex(escape, QLatin1Char('x'), u - kKeptByteBase, 2);
    } else if (QChar::isSurrogate(u)) {
      AppendHex(escape, QLatin1Char('u'), u, 4);
    } else if (u == '\n') {
      escape = QStringLiteral("\\n");
    } else if (u == '\t') {
      escape = QStringLiteral("\\t");
    } else if (u == '\r') {
      escape = QStringLiteral("\\r");
    } else if (u < 0x20 || u == 0x7F) {
      // Tab, newline and carriage return were taken above, so an escape character, for one, gives
      // "\x1b".
      AppendHex(escape, QLatin1Char('x'), u, 2);
    } else if (u == 0x85 || u == 0x2028 || u == 0x2029) {
      AppendHex(escape, QLatin1Char('u'), u, 4);
    } else {
      continue;
    }
    flush(i);
    out += escape;
    run_start = i + 1;
  }
  flush(n);
  return out;
}

}  // namespace

QString Q(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const size_t length = ValidSequenceAt(bytes, i, &cp);
    if (length == 0) {
      out += QChar(static_cast<char16_t>(kKeptByteBase + static_cast<unsigned char>(bytes[i])));
      // Moves on by one byte only, so that C3 41 gives U+DCC3 and then a normal "A".
      ++i;
      continue;
    }
    if (cp < 0x10000) {
      out += QChar(static_cast<char16_t>(cp));
    } else {
      out += QChar(QChar::highSurrogate(cp));
      out += QChar(QChar::lowSurrogate(cp));
    }
    i += length;
  }
  return out;
}

std::string Std(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      AppendUtf8(out, QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
      ++i;
    } else if (IsKeptByte(u)) {
      out.push_back(static_cast<char>(u - kKeptByteBase));
    } else if (QChar::isSurrogate(u)) {
      // Any other lone surrogate has no valid UTF-8 form, so this direction loses it.
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

QString DisplayText(const QString& text) { return Escaped(text, false); }

QString UpperDisplayText(const QString& text) { return Escaped(text, true); }

QString WithSeparator(const QString& folder) {
  // Empty stays empty; adding a separator would turn it into the root.
  if (folder.isEmpty()) return {};
  qsizetype n = folder.size();
  while (n > 1 && folder[n - 1] == u'/') --n;  // a lone "/" stays
  if (folder[n - 1] == u'/') return n == folder.size() ? folder : folder.left(n);  // the root
  if (n == folder.size()) return folder + u'/';
  if (n == folder.size() - 1) return folder;  // exactly one separator already
  // Several separators shrink to one: "/a//" has n = 2 and gives "/a/".
  return folder.left(n) + u'/';
}

}  // namespace qv
