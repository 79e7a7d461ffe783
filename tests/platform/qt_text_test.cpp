// Names between the file system's bytes and the engine's texts, and the texts shown for them.
#include <gtest/gtest.h>

#include <string>

#include "platform/QtText.h"

namespace qv {
namespace {

// Every byte string comes back from Q() and Std() exactly, valid UTF-8 or not.
TEST(QtTextTest, AnyNameRoundTrips) {
  const std::string names[] = {
      "plain.txt",
      "caf\xc3\xa9",           // UTF-8
      "caf\xe9",               // Latin-1
      "dir\xffx",              // a byte no UTF-8 holds
      "\xc3",                  // a sequence cut short at the end
      "\xc3(",                 // a lead byte without its continuation
      "\xe2\x80",              // a three-byte sequence cut short
      "\xc0\xaf",              // an overlong slash
      "\xed\xa0\x80",          // an encoded surrogate
      "\xf4\x90\x80\x80",      // past U+10FFFF
      "\xf0\x9f\x98\x80 ok",   // a character beyond the basic plane
      std::string("a\0b", 3),  // (the platform refuses it; the conversion keeps it)
      "new\nline\ttab\x7f",
      "\x80\x81\xfe\xff",
  };
  for (const std::string& name : names) {
    const QString text = Q(name);
    EXPECT_EQ(Std(text), name) << testing::PrintToString(name);
    // The two bytes of a path joined from parts come back as they were joined.
    EXPECT_EQ(Std(Q("/tmp/") + text + Q("/") + text), "/tmp/" + name + "/" + name);
  }
  // Every single byte value, too.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Std(Q(one)), one) << b;
  }
}

// Valid UTF-8 reads as the characters it encodes, the same as Qt reads it.
TEST(QtTextTest, ValidTextReadsAsItself) {
  EXPECT_EQ(Q("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
  EXPECT_EQ(Q("\xf0\x9f\x98\x80"), QString::fromUtf8("\xf0\x9f\x98\x80"));
  EXPECT_EQ(Std(QStringLiteral("Stra\u00dfe")),
            "Stra\xc3\x9f"
            "e");
  // A lone surrogate that stands for no byte (only typed text can hold one) is U+FFFD.
  EXPECT_EQ(Std(QString(QChar(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(Std(QString(QChar(0xDC10))), "\xef\xbf\xbd");
}

// A character a log or report line may not hold: a control character, a line or paragraph
// separator, or a surrogate outside a pair.
bool BreaksALine(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029) return true;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (QChar::isSurrogate(u)) {
      return true;
    }
  }
  return false;
}

TEST(QtTextTest, DisplayTextEscapesWhatCouldBreakALine) {
  struct Case {
    std::string name;
    const char16_t* shown;
  };
  const Case cases[] = {
      {"plain name.txt", u"plain name.txt"},
      {"caf\xc3\xa9", u"caf\u00e9"},
      {"caf\xe9", u"caf\\xe9"},
      {"dir\xffx", u"dir\\xffx"},
      {"new\nline", u"new\\nline"},
      {"tab\tname", u"tab\\tname"},
      {"cr\rhere", u"cr\\rhere"},
      {"bell\x07"
       "del\x7f"
       "esc\x1b",
       u"bell\\x07del\\x7fesc\\x1b"},
      {"ls\xe2\x80\xa8"
       "ps\xe2\x80\xa9"
       "nel\xc2\x85",
       u"ls\\u2028ps\\u2029nel\\u0085"},
      {"back\\slash", u"back\\slash"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    const QString shown = DisplayText(Q(c.name));
    EXPECT_EQ(shown, QString::fromUtf16(c.shown)) << testing::PrintToString(c.name);
    EXPECT_FALSE(BreaksALine(shown)) << testing::PrintToString(c.name);
    // Shown text shows as itself: a text made from names may be passed on and shown again.
    EXPECT_EQ(DisplayText(shown), shown);
  }
  // Upper case for titles: letters only, escapes and kept bytes as they are.
  EXPECT_EQ(UpperDisplayText(Q("/src/dir\xffx\n\xc3\xa9")),
            QString::fromUtf16(u"/SRC/DIR\\xffX\\n\u00c9"));
}

}  // namespace
}  // namespace qv
