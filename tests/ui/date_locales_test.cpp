// "Today and Past" under the locales unattended runs and users
// have: the date window the program writes into its labels must read back and limit the
// listing, whether the short date is numeric or spells the month.
#include <gtest/gtest.h>

#include "engine/SyncFixture.h"
#include "platform/LocaleFormats.h"

using qv::test::WriteFile;

namespace {

class DateLocalesTest : public qv::test::SyncTest {
 protected:
  QStringList ListSource() {
    Select();
    form->Run.RunInProgress = true;
    form->BuildFileListing(Pane::Source);
    form->Run.RunInProgress = false;
    QStringList names = Names(form->SourceFileList);
    names.sort();
    return names;
  }
};

TEST_F(DateLocalesTest, TodayAndPastLimitsTheListingInEveryLocale) {
  const QDate today = form->Now().date();
  WriteFile(src + "today", "x", QDateTime(today, QTime(12, 0)));
  WriteFile(src + "six_days_ago", "x", QDateTime(today.addDays(-6), QTime(12, 0)));
  WriteFile(src + "seven_days_ago", "x", QDateTime(today.addDays(-7), QTime(12, 0)));

  struct Case {
    const char* locale;
    QString short_date;  // empty: the locale's own short date
  };
  const Case cases[] = {
      {"C", {}},                     // "14 Mar 2026": cron and systemd jobs
      {"en_US", {}},                 // "3/14/26"
      {"de_DE", {}},                 // "14.03.26"
      {"fr_FR", "d MMMM yy"},        // "14 mars 26": month names of the locale
      {"en_GB", "ddd, d MMM yyyy"},  // a day name before the date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const QLocale locale(QString::fromLatin1(c.locale));
    form->Formats.names = locale;
    form->Formats.short_date =
        c.short_date.isEmpty() ? locale.dateFormat(QLocale::ShortFormat) : c.short_date;
    form->ReportForm1->List(4).Clear();

    form->UseDatesAll.SetChecked(true);
    form->PastDaysCount.SetText("6");
    form->UseDatesNoDays.SetChecked(true);
    EXPECT_EQ(ListSource(), (QStringList{"six_days_ago", "today"}))
        << form->DateFromLabel.Caption().toStdString() << " - "
        << form->DateToLabel.Caption().toStdString();

    form->UseDatesAll.SetChecked(true);
    EXPECT_EQ(ListSource(), (QStringList{"seven_days_ago", "six_days_ago", "today"}));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
  }
}

}  // namespace
