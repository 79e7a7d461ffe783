/*
 * Turns a password into printable text and back in two layers: a running XOR over its UTF-8 bytes,
 * then percent escapes for bytes unfit for a text file. Unscrambling peels the layers off in
 * reverse order. Both directions share Transform and must step its register identically, or every
 * byte after the first difference comes out wrong.
 */
#include "batch/Scramble.h"

namespace qv::batch {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Runs the register over the bytes. `feed_output` tells which byte advances the register:
// the scrambled one, which is the output when scrambling and the input when unscrambling.
QByteArray Transform(QByteArrayView in, bool feed_output) {
  QByteArray out(in.size(), Qt::Uninitialized);
  std::uint16_t reg = kScrambleSeed;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const auto in_byte = static_cast<std::uint8_t>(in[i]);
    // With the seed 0x5C3A, 'A' (0x41) gives 0x41 ^ 0x5C = 0x1D, stored as %1D; the register then
    // becomes 0x87C8, so the next byte meets 0x87.
    const auto out_byte = static_cast<std::uint8_t>(in_byte ^ (reg >> 8));
    out[i] = static_cast<char>(out_byte);
    const std::uint8_t scrambled = feed_output ? out_byte : in_byte;
    // The cast wraps the sum at 16 bits, alike in both directions.
    reg = static_cast<std::uint16_t>(reg + scrambled + kScrambleAddend);
  }
  return out;
}

bool NeedsEscape(std::uint8_t byte) {
  return byte < 0x20 || byte > 0x7E || byte == static_cast<std::uint8_t>(kScrambleEscape);
}

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

QByteArray ScrambleBytes(QByteArrayView plain) { return Transform(plain, true); }

QByteArray UnscrambleBytes(QByteArrayView scrambled) { return Transform(scrambled, false); }

QString EncodeScrambled(QByteArrayView scrambled) {
  QString out;
  out.reserve(scrambled.size() * 2);
  for (const char c : scrambled) {
    // Unsigned, since a negative char would make the digit index below negative.
    const auto byte = static_cast<std::uint8_t>(c);
    if (!NeedsEscape(byte)) {
      out.append(QLatin1Char(c));
      continue;
    }
    out.append(QLatin1Char(kScrambleEscape));
    out.append(QLatin1Char(kHexDigits[byte >> 4]));
    out.append(QLatin1Char(kHexDigits[byte & 0x0F]));
  }
  return out;
}

QByteArray DecodeScrambled(QStringView stored, bool* ok) {
  bool clean = true;
  QByteArray out;
  out.reserve(stored.size());
  for (qsizetype i = 0; i < stored.size(); ++i) {
    const QChar c = stored[i];
    // Both digits must exist: a trailing "%4" is kept literally and clears the flag.
    if (c == QLatin1Char(kScrambleEscape) && i + 2 < stored.size() &&
        HexValue(stored[i + 1]) >= 0 && HexValue(stored[i + 2]) >= 0) {
      out.append(static_cast<char>(HexValue(stored[i + 1]) * 16 + HexValue(stored[i + 2])));
      i += 2;
      continue;
    }
    const char16_t u = c.unicode();
    // This only marks the text as damaged; the character is still copied below.
    if (u == kScrambleEscape || u < 0x20 || u > 0x7E) clean = false;
    if (u < 0x80) {
      out.append(static_cast<char>(u));
      continue;
    }
    // Characters the encoder never writes: keep their UTF-8 bytes, a surrogate pair whole.
    const qsizetype length =
        (c.isHighSurrogate() && i + 1 < stored.size() && stored[i + 1].isLowSurrogate()) ? 2 : 1;
    out.append(stored.sliced(i, length).toUtf8());
    // The loop's own increment covers the other unit.
    i += length - 1;
  }
  if (ok) *ok = clean;
  return out;
}

QString ScramblePassword(const QString& password) {
  return EncodeScrambled(ScrambleBytes(password.toUtf8()));
}

QString UnscramblePassword(QStringView stored) {
  return QString::fromUtf8(UnscrambleBytes(DecodeScrambled(stored)));
}

}  // namespace qv::batch
