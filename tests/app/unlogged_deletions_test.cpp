// Every deletion a run makes is in its log: the entries a compress replicate takes out of an
// archive, and the temporaries an interrupted run left in the target (which only a run that
// writes removes; a dry run changes nothing), also those a compress run killed mid-archive
// leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "batch/Startup.h"
#include "support/ExternalTools.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kTemp = QStringLiteral(".quorvane-Ab12Cd.tmp");

class UnloggedDeletionsTest : public ::testing::Test {
 protected:
  UnloggedDeletionsTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
  }
  void Settings(const QByteArray& extra) {
    WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n" + extra);
  }
  ProgramOutcome Run(const QStringList& args) { return RunProgramIn(home, root.path(), args); }
  QString Log() const {
    return QString::fromUtf8(ReadFile(home + "/Quorvane.Log") + ReadFile(home + "/PreSync.Log"));
  }
  // Every file below the target with its bytes.
  QMap<QString, QByteArray> Tree() const {
    QMap<QString, QByteArray> files;
    QDirIterator it(dst, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      files[path.mid(dst.size())] = ReadFile(path);
    }
    return files;
  }

  QTemporaryDir root;
  QString home, src, dst;
};

const QByteArray kReplicate =
    "DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n"
    "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n";
const QByteArray kCompress = "[Compression Options]\r\nUse Compression=1\r\n";

struct TempCase {
  const char* name;
  QByteArray settings;
  QStringList extra_args;
  bool removes;
  bool replicates;  // the user's own hidden file in the target is then unmatched
};

TEST_F(UnloggedDeletionsTest, TemporariesGoOnlyInRunsThatWriteAndEachIsLogged) {
  const TempCase cases[] = {
      {"copy only", "", {}, true, false},
      {"replicate", kReplicate, {}, true, true},
      {"compress", kCompress, {}, true, false},
      {"compress replicate", kReplicate + kCompress, {}, true, true},
      {"dry run", kReplicate, {"--dry-run"}, false, true},
      {"dry run of a compress", kReplicate + kCompress, {"--dry-run"}, false, true},
  };
  for (const TempCase& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dst).removeRecursively();
    QFile::remove(home + "/Quorvane.Log");
    QFile::remove(home + "/PreSync.Log");
    WriteFile(dst + "/" + kTemp, "partial");
    WriteFile(dst + "/sub/" + kTemp, "partial");
    // A file only named like one (too long) is a user's own file.
    WriteFile(dst + "/.quorvane-Ab12Cd7.tmp", "mine");
    Settings(c.settings);
    const auto before = Tree();

    const ProgramOutcome out = Run(c.extra_args + QStringList{src, dst, "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    const QString log = Log();
    if (!c.removes) {
      EXPECT_EQ(Tree(), before);
      EXPECT_FALSE(log.contains("Deleted:")) << log.toStdString();
      continue;
    }
    for (const QString& folder : {dst + "/", dst + "/sub/"}) {
      EXPECT_FALSE(QFile::exists(folder + kTemp)) << folder.toStdString();
      EXPECT_EQ(log.count("Deleted: " + folder + kTemp), 1) << log.toStdString();
    }
    if (!c.replicates) {
      EXPECT_EQ(ReadFile(dst + "/.quorvane-Ab12Cd7.tmp"), "mine");
    }
  }
}

TEST_F(UnloggedDeletionsTest, EntriesACompressReplicateTakesOutOfAnArchiveAreLogged) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  WriteFile(src + "/gone.txt", "to go");
  Settings(kReplicate + kCompress);
  ASSERT_EQ(Run({src, dst, "AUTORUN"}).exit_code, batch::kExitOk);
  const QString archive = dst + "/dst.ZIP";
  ASSERT_TRUE(RunTool("unzip", {"-l", archive}).output.contains("gone.txt"));
  QFile::remove(src + "/gone.txt");

  const ProgramOutcome out = Run({src, dst, "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  const QString listing = RunTool("unzip", {"-l", archive}).output;
  EXPECT_FALSE(listing.contains("gone.txt")) << listing.toStdString();
  EXPECT_TRUE(listing.contains("a.txt"));
  const QString log = Log();
  EXPECT_EQ(log.count("Deleted: " + archive + ": gone.txt"), 1) << log.toStdString();
  EXPECT_FALSE(log.contains("Deleted: " + archive + ": a.txt")) << log.toStdString();
}

// Killed (SIGKILL) while it writes an archive, a compress run leaves its temporary beside the
// archive; the next run into that folder removes it and logs it.
TEST_F(UnloggedDeletionsTest, ACompressRunKilledMidArchiveLeavesNothingForGood) {
  // Bytes that do not compress: the archive takes a while to write.
  QByteArray noise(24 << 20, 0);
  uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  WriteFile(src + "/sub/big.bin", noise);
  Settings(kCompress);
  constexpr int kRuns = 6;
  int caught = 0;
  int left_for_good = 0;
  for (int run = 0; run < kRuns; ++run) {
    QDir(dst).removeRecursively();
    QDir().mkpath(dst);
    QProcess p;
    StartProgram(p, home, root.path(), {src, dst, "AUTORUN"});
    // Killed once the archive's temporary stands in its folder.
    QString temp;
    QElapsedTimer waited;
    waited.start();
    while (temp.isEmpty() && p.state() != QProcess::NotRunning && waited.elapsed() < 20000) {
      for (const QString& name :
           QDir(dst + "/sub").entryList({".quorvane-*.tmp"}, QDir::Files | QDir::Hidden)) {
        temp = dst + "/sub/" + name;
      }
      if (temp.isEmpty()) QThread::usleep(200);
    }
    if (p.state() != QProcess::NotRunning) ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
    if (temp.isEmpty() || !QFile::exists(temp)) continue;  // the run was done before
    ++caught;
    const ProgramOutcome out = Run({src, dst, "AUTORUN"});
    EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
    if (QFile::exists(temp)) ++left_for_good;
    EXPECT_TRUE(Log().contains("Deleted: " + temp)) << temp.toStdString();
    EXPECT_TRUE(QFile::exists(dst + "/sub/sub.ZIP"));
  }
  std::printf("%d of %d runs killed mid-archive, %d left their temporary for good\n", caught, kRuns,
              left_for_good);
  EXPECT_GT(caught, 0) << "no run was caught writing its archive";
  EXPECT_EQ(left_for_good, 0);
}

}  // namespace
}  // namespace qv::test
