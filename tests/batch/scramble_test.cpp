#include "batch/Scramble.h"

#include <gtest/gtest.h>

#include <random>

namespace qv::batch {
namespace {

// Byte strings of every length 0..64: random ones, and ones cycling through all 256 values
// from every start so that each byte value meets each key register state family.
std::vector<QByteArray> SampleByteStrings() {
  std::vector<QByteArray> samples;
  std::mt19937 random(20240611);
  for (int length = 0; length <= 64; ++length) {
    for (int round = 0; round < 8; ++round) {
      QByteArray bytes(length, '\0');
      for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
      samples.push_back(bytes);
    }
    for (int start = 0; start < 256; start += 37) {
      QByteArray bytes(length, '\0');
      for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>((start + i) & 0xFF);
      samples.push_back(bytes);
    }
  }
  QByteArray all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  samples.push_back(all);
  return samples;
}

TEST(ScrambleTest, RawTransformKeepsLengthAndRoundTrips) {
  for (const QByteArray& plain : SampleByteStrings()) {
    const QByteArray scrambled = ScrambleBytes(plain);
    ASSERT_EQ(scrambled.size(), plain.size());
    EXPECT_EQ(UnscrambleBytes(scrambled), plain) << plain.toHex().constData();
    // The routines are inverse both ways round.
    EXPECT_EQ(ScrambleBytes(UnscrambleBytes(plain)), plain) << plain.toHex().constData();
  }
}

TEST(ScrambleTest, RawTransformFollowsTheKeyRegister) {
  // First byte: XOR with the seed's high byte; the register then advances by the scrambled
  // byte and the addend, which decides the second byte's key.
  const QByteArray plain("AB");
  const QByteArray scrambled = ScrambleBytes(plain);
  const auto first = static_cast<std::uint8_t>('A' ^ (kScrambleSeed >> 8));
  const auto reg = static_cast<std::uint16_t>(kScrambleSeed + first + kScrambleAddend);
  const auto second = static_cast<std::uint8_t>('B' ^ (reg >> 8));
  EXPECT_EQ(static_cast<std::uint8_t>(scrambled[0]), first);
  EXPECT_EQ(static_cast<std::uint8_t>(scrambled[1]), second);
  // It does change the text (a password never stands in the clear).
  EXPECT_NE(ScrambleBytes("password"), QByteArray("password"));
}

TEST(ScrambleTest, StoredFormIsPrintableAndRoundTripsEveryByteString) {
  for (const QByteArray& bytes : SampleByteStrings()) {
    // Both the scrambled bytes and arbitrary bytes fed to the encoder directly.
    for (const QByteArray& raw : {ScrambleBytes(bytes), bytes}) {
      const QString stored = EncodeScrambled(raw);
      for (const QChar c : stored) {
        ASSERT_TRUE(c.unicode() >= 0x20 && c.unicode() <= 0x7E) << int(c.unicode());
      }
      ASSERT_FALSE(stored.contains(u'\t') || stored.contains(u'\r') || stored.contains(u'\n'));
      bool ok = false;
      EXPECT_EQ(DecodeScrambled(stored, &ok), raw) << raw.toHex().constData();
      EXPECT_TRUE(ok);
    }
  }
}

TEST(ScrambleTest, EscapesTheEscapeCharacterAndControlBytes) {
  EXPECT_EQ(EncodeScrambled(QByteArray("a%b")), QStringLiteral("a%25b"));
  EXPECT_EQ(EncodeScrambled(QByteArray("\t\r\n\0x", 5)), QStringLiteral("%09%0D%0A%00x"));
  EXPECT_EQ(EncodeScrambled(QByteArray("\xFF")), QStringLiteral("%FF"));
}

TEST(ScrambleTest, PasswordsRoundTripThroughTheirStoredForm) {
  const QString passwords[] = {QString(),
                               QStringLiteral("secret"),
                               QStringLiteral("p%41ss"),
                               QStringLiteral("tab\there"),
                               QStringLiteral("Grüße, 密码 🔑"),
                               QString(200, u'x')};
  for (const QString& password : passwords) {
    const QString stored = ScramblePassword(password);
    EXPECT_EQ(UnscramblePassword(stored), password) << password.toStdString();
    if (!password.isEmpty()) {
      EXPECT_NE(stored, password);
    }
  }
  EXPECT_TRUE(ScramblePassword(QString()).isEmpty());
}

TEST(ScrambleTest, DamagedStoredTextDecodesWithoutCrashing) {
  struct Case {
    QString stored;
    QByteArray bytes;
  };
  const Case cases[] = {
      {QStringLiteral("%"), QByteArray("%")},
      {QStringLiteral("ab%4"), QByteArray("ab%4")},
      {QStringLiteral("%zz1"), QByteArray("%zz1")},
      {QStringLiteral("%4a"), QByteArray("J")},  // lower-case hex is still understood
      {QStringLiteral("é"), QByteArray("\xC3\xA9")},
  };
  for (const Case& c : cases) {
    bool ok = true;
    EXPECT_EQ(DecodeScrambled(c.stored, &ok), c.bytes) << c.stored.toStdString();
    if (c.stored != QStringLiteral("%4a")) {
      EXPECT_FALSE(ok) << c.stored.toStdString();
    }
  }
}

}  // namespace
}  // namespace qv::batch
