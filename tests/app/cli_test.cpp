// The built program started as a real process without a display, as cron or a systemd timer
// starts it: unattended runs of a batch list and of a folder pair on real folders, the exit
// codes, Ctrl+C in the countdown, and the start without anything to run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "batch/BatchFile.h"
#include "batch/Startup.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

struct Outcome {
  int exit_code = -1;
  QString error_output;
};

class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
    // Straight into the target, without a sub-folder named after the source.
    WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n");
  }

  void Start(QProcess& p, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("QUORVANE_HOME", home);
    env.insert("HOME", root.path());
    env.insert("XDG_CONFIG_HOME", root.path() + "/.config");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    p.start(QStringLiteral(QV_BINARY), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  Outcome Finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  Outcome RunProgram(const QStringList& args) {
    QProcess p;
    Start(p, args);
    return Finish(p);
  }
  bool Copied() const {
    return ReadFile(dst + "/a.txt") == "alpha" && ReadFile(dst + "/sub/b.txt") == "beta";
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_F(CliTest, BatchListRunsUnattendedAndEndsWithCodeZero) {
  batch::BatchRow row;
  row[batch::kItemNumber] = "1";
  row[batch::kSourceFolder] = src;
  row[batch::kTargetFolder] = dst;
  row[batch::kFileAttributes] = "39";
  row[batch::kDateMode] = "3";
  row[batch::kIncludeSubFolderOption] = "-1";
  row[batch::kAddFilesOption] = "-1";
  row[batch::kUpdateFilesOption] = "-1";
  row[batch::kIncludeString] = "*.*";
  row[batch::kUseLogFileCheck] = "-1";
  row[batch::kLogFileName] = "Batch.Log";
  std::vector<batch::BatchRow> rows{row};
  ASSERT_EQ(batch::WriteBatchListFile(home + "/X.SNC", "nightly", rows).code,
            batch::BatchFileStatus::Code::kOk);
  const QByteArray settings = ReadFile(home + "/QV30.INI");

  const Outcome out = RunProgram({"X.SNC", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
  // The row's own log.
  EXPECT_TRUE(QFile::exists(home + "/Batch.Log"));
  EXPECT_EQ(ReadFile(home + "/QV30.INI"), settings);
}

TEST_F(CliTest, FolderPairRunsUnattendedAndEndsWithCodeZero) {
  const Outcome out = RunProgram({src, dst, "AUTORUN", "MIN", "-D1"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
}

TEST_F(CliTest, RelativeFoldersAreTakenFromTheCurrentFolder) {
  const Outcome out = RunProgram({"src", "dst", "A"});
  EXPECT_EQ(out.exit_code, batch::kExitOk) << out.error_output.toStdString();
  EXPECT_TRUE(Copied());
}

TEST_F(CliTest, MissingTargetIsAFailureAndCopiesNothing) {
  const Outcome out = RunProgram({src, root.path() + "/not-mounted", "AUTORUN"});
  EXPECT_EQ(out.exit_code, batch::kExitFailed);
  EXPECT_TRUE(out.error_output.contains("not-mounted"));
  EXPECT_FALSE(QFile::exists(root.path() + "/not-mounted"));
}

TEST_F(CliTest, NothingToRunEndsWithTheUsageCode) {
  for (const QStringList& args : {QStringList{}, QStringList{"AUTORUN"}, QStringList{src, dst}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome out = RunProgram(args);
    EXPECT_EQ(out.exit_code, batch::kExitUsage);
    EXPECT_TRUE(out.error_output.contains("Usage: quorvane")) << out.error_output.toStdString();
    EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
  }
}

TEST_F(CliTest, CtrlCInTheCountdownCancelsTheRun) {
  QProcess p;
  Start(p, {src, dst, "AUTORUN", "-D30"});
  QThread::msleep(700);
  ::kill(p.processId(), SIGINT);
  const Outcome out = Finish(p);
  EXPECT_EQ(out.exit_code, batch::kExitUsage);
  EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
}

TEST_F(CliTest, HelpDocumentsTheExitCodes) {
  QProcess p;
  Start(p, {"--help"});
  ASSERT_TRUE(p.waitForFinished(10000));
  const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(text, batch::UsageText());
}

}  // namespace
}  // namespace qv::test
