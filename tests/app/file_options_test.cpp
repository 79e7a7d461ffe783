// The built program run unattended with the copy and comparison options of the settings file
// on and off, on real trees: verified copies land whole, and the time tolerance and the hour
// shifts decide which older-looking target files are replaced.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

class FileOptionsTest : public ::testing::Test {
 protected:
  FileOptionsTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
  }

  int Run(const QByteArray& file_options) {
    WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n" + file_options +
                                      "[Application Options]\r\nDisplayMessages=0\r\n");
    const ProgramOutcome out = RunProgramIn(home, root.path(), {src, dst, "AUTORUN"});
    error_output = out.error_output;
    return out.exit_code;
  }

  QTemporaryDir root;
  QString home, src, dst;
  QString error_output;
};

struct TimeCase {
  const char* name;
  QByteArray settings;
  int target_behind;  // seconds the target's time lies before the source's (negative: after)
  bool replaced;
};

class TimeComparisonTest : public FileOptionsTest,
                           public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeComparisonTest, DecidesWhetherTheTargetIsReplaced) {
  const TimeCase& c = GetParam();
  const QDateTime source_time(QDate(2025, 3, 30), QTime(12, 0, 0));
  WriteFile(src + "/f.txt", "source", source_time);
  WriteFile(dst + "/f.txt", "target", source_time.addSecs(-c.target_behind));
  ASSERT_EQ(Run(c.settings), 0) << error_output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/f.txt"), c.replaced ? "source" : "target");
}

INSTANTIATE_TEST_SUITE_P(
    Options, TimeComparisonTest,
    ::testing::Values(TimeCase{"ToleranceOff", "TimeTolerance=0\r\n", 4, true},
                      TimeCase{"WithinTolerance", "TimeTolerance=5\r\n", 4, false},
                      TimeCase{"BeyondTolerance", "TimeTolerance=5\r\n", 8, true},
                      TimeCase{"HourShiftsOff", "IgnoreHourShifts=0\r\n", 3600, true},
                      TimeCase{"HourShiftIgnored", "IgnoreHourShifts=1\r\n", 3600, false},
                      TimeCase{"HourShiftTheOtherWay", "IgnoreHourShifts=1\r\n", -3600, false},
                      TimeCase{"TwoHoursStillCount", "IgnoreHourShifts=1\r\n", 7200, true}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// With and without verification every copy lands whole: new files, a replaced one, an empty
// one and one larger than a copy block, with their times.
TEST_F(FileOptionsTest, VerifiedAndUnverifiedCopiesAreTheSourceByteForByte) {
  std::mt19937 random(7);
  QByteArray large(3 * 1024 * 1024 + 5, '\0');
  for (char& byte : large) byte = char(random());
  const QDateTime when(QDate(2025, 3, 30), QTime(12, 0, 0));
  for (const QByteArray& verify :
       {QByteArray("VerifyCopies=1\r\n"), QByteArray("VerifyCopies=0\r\n")}) {
    SCOPED_TRACE(verify.toStdString());
    QDir(dst).removeRecursively();
    QDir().mkpath(dst);
    WriteFile(src + "/large.bin", large, when);
    WriteFile(src + "/empty.txt", "", when);
    WriteFile(src + "/sub/small.txt", "small", when);
    WriteFile(dst + "/sub/small.txt", "older", when.addDays(-1));
    ASSERT_EQ(Run(verify), 0) << error_output.toStdString();
    for (const char* name : {"large.bin", "empty.txt", "sub/small.txt"}) {
      EXPECT_EQ(ReadFile(dst + "/" + name), ReadFile(src + "/" + name)) << name;
      EXPECT_EQ(QFileInfo(dst + "/" + name).lastModified(), when) << name;
    }
    EXPECT_FALSE(ReadFile(home + "/Quorvane.Log").contains("Could Not Verify"));
  }
}

}  // namespace
}  // namespace qv::test
