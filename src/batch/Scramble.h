// The one reversible scrambling of stored passwords (batch list column 30 and the password
// file). This is obfuscation, not encryption: the password is needed in the clear to open
// archives, so it cannot be hashed, and anyone holding these constants can undo it. Files that
// hold a scrambled password are therefore kept readable by their owner only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace qv::batch {

// The key register's start value and the amount added at every step. Every reader and writer
// of scrambled passwords shares these two values, so they live here and nowhere else.
inline constexpr std::uint16_t kScrambleSeed = 0x5C3A;
inline constexpr std::uint16_t kScrambleAddend = 0x2B71;

// The raw byte transform: same length as the input, any byte value in the output. Each
// byte is XORed with the high byte of a 16-bit register that then advances by the scrambled
// byte plus the addend, so the two routines undo each other.
QByteArray ScrambleBytes(QByteArrayView plain);
QByteArray UnscrambleBytes(QByteArrayView scrambled);

// The stored form of scrambled bytes: printable ASCII only. Every byte outside 0x20..0x7E and
// the escape character itself is written as kScrambleEscape and two upper-case hex digits, so
// a stored password can never contain a tab, a line end or NUL, never splits a batch line or
// the password file, and stays valid text in the UTF-8 files that hold it.
inline constexpr char kScrambleEscape = '%';
QString EncodeScrambled(QByteArrayView scrambled);
// Undoes EncodeScrambled. A damaged text (an escape without two hex digits, characters that
// the encoder never writes) is decoded as far as possible, taking such characters literally,
// and *ok is set to false.
QByteArray DecodeScrambled(QStringView stored, bool* ok = nullptr);

// The password text as the program stores it: UTF-8 bytes, scrambled, encoded.
QString ScramblePassword(const QString& password);
// Gives back the password that ScramblePassword turned into `stored`.
QString UnscramblePassword(QStringView stored);

}  // namespace qv::batch
