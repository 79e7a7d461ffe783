// The time comparison with a tolerance: copies whose times differ by no more than the given
// seconds, or (asked for) by exactly an hour give or take them, are up to date; without
// either option every two-second step counts, as before.
#include <gtest/gtest.h>

#include "engine/RunFixture.h"

namespace qv::test {
namespace {

struct ToleranceCase {
  const char* name;
  int tolerance;  // seconds
  bool hour_shifts;
  int target_behind;  // seconds the target copy is older than the source (negative: newer)
  bool copied;
};

class TimeToleranceTest : public RunTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(TimeToleranceTest, DecidesWhetherTheOlderLookingTargetIsReplaced) {
  const ToleranceCase& c = GetParam();
  const QDateTime source_time(QDate(2025, 3, 30), QTime(12, 0, 0));
  WriteFile(src + "/f.txt", "source", source_time);
  WriteFile(dst + "/f.txt", "target", source_time.addSecs(-c.target_behind));
  form->TimeTolerance.SetText(QString::number(c.tolerance));
  form->IgnoreHourShifts.SetChecked(c.hour_shifts);

  Synchronize();

  EXPECT_EQ(ReadFile(dst + "/f.txt"), c.copied ? "source" : "target");
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportUpdated).size(), c.copied ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeToleranceTest,
                         ::testing::Values(
                             // Without the options: two seconds are a newer source, an hour is too.
                             ToleranceCase{"DefaultTwoSeconds", 0, false, 2, true},
                             ToleranceCase{"DefaultHour", 0, false, 3600, true},
                             ToleranceCase{"WithinTolerance", 4, false, 4, false},
                             ToleranceCase{"BeyondTolerance", 4, false, 6, true},
                             ToleranceCase{"HourShiftIgnored", 0, true, 3600, false},
                             ToleranceCase{"HourShiftTheOtherWay", 0, true, -3600, false},
                             ToleranceCase{"HourAndTwoSecondsCounts", 0, true, 3602, true},
                             ToleranceCase{"HourWithinTolerance", 2, true, 3602, false},
                             ToleranceCase{"TwoHoursCount", 0, true, 7200, true},
                             ToleranceCase{"HourNotIgnoredWithToleranceAlone", 10, false, 3600,
                                           true}),
                         [](const ::testing::TestParamInfo<ToleranceCase>& info) {
                           return std::string(info.param.name);
                         });

// Equal only within the tolerance and of other sizes: the file changed, and is copied. The
// very same time with another size stays a discrepancy, never copied, but said in both logs
// and counted as a failure of the run.
TEST_F(TimeToleranceTest, SizesDifferingWithinTheToleranceAreCopiedAndAtTheSameTimeSaid) {
  const QDateTime when(QDate(2025, 3, 30), QTime(12, 0, 0));
  struct Case {
    const char* what;
    int target_ms;  // the target's time after `when`
    bool copied;
  };
  const Case cases[] = {{"four seconds apart", -4000, true},
                        {"in the same two-second step", 1500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->ReportForm1->List(ui::TMainSyncForm::ReportMessages).Clear();
    form->Run.OperationFailed = false;
    WriteFile(src + "/f.txt", "longer source", when);
    WriteFile(dst + "/f.txt", "target", when.addMSecs(c.target_ms));
    form->TimeTolerance.SetText("5");
    const qint64 log_before = SyncLog().size();
    Synchronize();
    const QString log = SyncLog().mid(log_before);
    EXPECT_EQ(ReadFile(dst + "/f.txt"), c.copied ? "longer source" : "target");
    const bool said =
        Entries(ui::TMainSyncForm::ReportMessages).join("\n").contains("File Size Discrepancy");
    EXPECT_EQ(said, !c.copied);
    EXPECT_EQ(log.contains("File Size Discrepancy:    " + src + "/f.txt"), !c.copied)
        << log.toStdString();
    EXPECT_EQ(QString(ReadProgramFile("QVError.LOG")).contains("File Size Discrepancy:"),
              !c.copied);
    EXPECT_EQ(form->Run.OperationFailed, !c.copied);
  }
}

// The settings file keeps both.
TEST_F(TimeToleranceTest, SettingsFileKeepsTheTolerance) {
  form->TimeTolerance.SetText("3");
  form->IgnoreHourShifts.SetChecked(true);
  form->SaveSettings();
  form->TimeTolerance.SetText("0");
  form->IgnoreHourShifts.SetChecked(false);
  form->LoadSettings(nullptr);
  EXPECT_EQ(form->TimeTolerance.Text(), "3");
  EXPECT_TRUE(form->IgnoreHourShifts.Checked());
}

}  // namespace
}  // namespace qv::test
