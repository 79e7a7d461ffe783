// The built program run unattended on a wrong target: a replicate that would delete most of
// a tree it has nothing in common with refuses, and keeps every file, unless the settings
// allow such a deletion; small deletions and small shares go ahead as before. The share is
// that of the target as it stood before the run, and a refused pair copies nothing either.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

int CountFilesBelow(const QString& root) {
  int n = 0;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

struct Case {
  const char* name;
  int strays;            // target files with no source counterpart
  int matched;           // files both sides hold
  QByteArray extra_ini;  // guard settings added to [File Options]
  int exit_code;
  bool strays_kept;
};

class MassDeletionTest : public ::testing::TestWithParam<Case> {
 protected:
  MassDeletionTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
  }

  int Run(std::string* error_output) {
    const ProgramOutcome out = RunProgramIn(home, root.path(), {src, dst, "AUTORUN"});
    *error_output = out.error_output.toStdString();
    return out.exit_code;
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_P(MassDeletionTest, ReplicateOntoTheWrongTarget) {
  const Case& c = GetParam();
  // The strays spread over folders, as a real tree: whole unmatched folders count by their
  // files, one loose file by itself.
  for (int i = 0; i < c.strays; ++i)
    WriteFile(dst + QString("/photos/%1/img%2.jpg").arg(i % 7).arg(i), "picture");
  if (c.strays > 0) WriteFile(dst + "/loose.txt", "loose");
  for (int i = 0; i < c.matched; ++i) {
    WriteFile(src + QString("/docs/d%1.txt").arg(i), "same");
    WriteFile(dst + QString("/docs/d%1.txt").arg(i), "same");
  }
  WriteFile(src + "/new.txt", "new");
  WriteFile(home + "/QV30.INI",
            "[File "
            "Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched="
            "1\r\nDeleteUnmatchedWarningDelay=0\r\n"
            "ReplicateFolders=1\r\n" +
                c.extra_ini + "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");

  std::string error_output;
  EXPECT_EQ(Run(&error_output), c.exit_code) << error_output;

  const int strays_left = CountFilesBelow(dst + "/photos") + (QFile::exists(dst + "/loose.txt"));
  EXPECT_EQ(strays_left, c.strays_kept ? c.strays + 1 : 0);
  EXPECT_EQ(CountFilesBelow(dst + "/docs"), c.matched);
  // A refused pair is refused before its first copy: it changes nothing at all.
  EXPECT_EQ(QFile::exists(dst + "/new.txt"), !c.strays_kept);
  const QByteArray error_log = ReadFile(home + "/QVError.LOG");
  if (c.strays_kept) {
    const QString refused = QString("Mass Deletion Refused: %1 of the %2 files in %3")
                                .arg(c.strays + 1)
                                .arg(c.strays + 1 + c.matched)
                                .arg(dst);
    EXPECT_TRUE(error_log.contains(refused.toUtf8())) << error_log.toStdString();
    EXPECT_NE(error_output.find("Mass Deletion Refused"), std::string::npos) << error_output;
  } else {
    EXPECT_FALSE(error_log.contains("Mass Deletion")) << error_log.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guard, MassDeletionTest,
    ::testing::Values(
        // 151 of 153 files: the wrong target is kept whole.
        Case{"WrongTargetRefused", 150, 0, "", 1, true},
        Case{"WrongTargetAllowedBySettings", 150, 0, "MassDeletionUnattended=1\r\n", 0, false},
        // Fewer files than the guard's floor go whatever their share.
        Case{"FewFilesGo", 30, 0, "", 0, false},
        Case{"LowerFloorRefuses", 30, 0, "MassDeletionMinFiles=10\r\n", 1, true},
        // 121 of 302 files (40 %): below the default share.
        Case{"SmallShareGoes", 120, 180, "", 0, false},
        Case{"LowerShareRefuses", 120, 180, "MassDeletionPercent=30\r\n", 1, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
