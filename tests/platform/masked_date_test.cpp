// Dates for the masked date boxes follow the locale's field order in two-digit fields and
// read back as the same date.
#include <gtest/gtest.h>

#include "platform/LocaleFormats.h"

namespace qv::platform {
namespace {

TEST(MaskedDateTest, FieldOrderOfTheShortDateInTwoDigitsEach) {
  struct Case {
    const char* short_date;
    const char* expected;
  };
  const Case cases[] = {
      {"MM/dd/yy", "03/07/96"},
      {"M/d/yyyy", "03/07/96"},
      {"dd.MM.yyyy", "07/03/96"},
      {"yyyy-MM-dd", "96/03/07"},
      {"d MMM yyyy", "07/03/96"},
  };
  const QDate date(1996, 3, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.short_date);
    LocaleFormats f;
    f.short_date = QString::fromLatin1(c.short_date);
    const QString text = FormatMaskedDate(f, date);
    EXPECT_EQ(text, QString::fromLatin1(c.expected));
    EXPECT_EQ(ParseShortDate(f, text), date);
  }
  LocaleFormats f;
  EXPECT_EQ(ParseShortDate(f, FormatMaskedDate(f, QDate(2079, 12, 31))), QDate(2079, 12, 31));
  EXPECT_EQ(ParseShortDate(f, FormatMaskedDate(f, QDate(1980, 1, 1))), QDate(1980, 1, 1));
}

}  // namespace
}  // namespace qv::platform
