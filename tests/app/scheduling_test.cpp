// The examples of docs/ for running the program by a timer: the systemd user service and timer
// pass systemd's own check, and the commands of the service and of the crontab run as they
// stand (with the program and the folders of this test put in) and do what they say.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "batch/BatchFile.h"
#include "batch/Startup.h"
#include "support/ExternalTools.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kDocs = QStringLiteral(QV_SOURCE_DIR "/docs");
const QString kInstalledProgram = QStringLiteral("/usr/bin/quorvane");

QString Text(const QString& path) { return QString::fromUtf8(ReadFile(path)); }

// The value of the first line "Key=..." of a unit file.
QString UnitValue(const QString& unit, const QString& key) {
  const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                QRegularExpression::MultilineOption);
  return line.match(unit).captured(1).trimmed();
}

class SchedulingTest : public ::testing::Test {
 protected:
  SchedulingTest() {
    home = root.path() + "/home";
    src = root.path() + "/data";
    dst = root.path() + "/backup";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(src + "/sub/b.txt", "beta");
  }
  // Runs a command line of an example through sh, with the program of this build in place of
  // the installed one; standard output and error together.
  ToolRun RunExample(QString command) const {
    command.replace(kInstalledProgram, ProgramUnderTest());
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment(home, root.path()));
    p.setWorkingDirectory(root.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAll())};
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_F(SchedulingTest, SystemdServiceAndTimerPassSystemdsCheck) {
  if (!HaveTool(QStringLiteral("systemd-analyze"))) GTEST_SKIP() << "systemd-analyze missing";
  QString service = Text(kDocs + "/systemd/quorvane-sync.service");
  const QString timer = Text(kDocs + "/systemd/quorvane-sync.timer");
  ASSERT_FALSE(service.isEmpty());
  ASSERT_FALSE(timer.isEmpty());
  EXPECT_EQ(UnitValue(service, "Nice"), "19");
  EXPECT_EQ(UnitValue(service, "IOSchedulingClass"), "idle");
  EXPECT_EQ(UnitValue(service, "Type"), "oneshot");
  // The check looks for the program named: this build's stands in for the installed one.
  service.replace(kInstalledProgram, ProgramUnderTest());
  QTemporaryDir units;
  WriteFile(units.path() + "/quorvane-sync.service", service.toUtf8());
  WriteFile(units.path() + "/quorvane-sync.timer", timer.toUtf8());
  // The manual pages named as documentation need not be installed here.
  const ToolRun check = RunTool(QStringLiteral("systemd-analyze"),
                                {"verify", "--man=no", units.path() + "/quorvane-sync.service",
                                 units.path() + "/quorvane-sync.timer"});
  EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
  // A directive systemd does not understand is only warned about: nothing may be said.
  EXPECT_TRUE(check.output.trimmed().isEmpty()) << check.output.toStdString();
}

TEST_F(SchedulingTest, ServiceCommandRunsTheBatchListOfTheProgramFolderQuietly) {
  const QString service = Text(kDocs + "/systemd/quorvane-sync.service");
  const QString command = UnitValue(service, "ExecStart");
  ASSERT_TRUE(command.startsWith(kInstalledProgram + " ")) << command.toStdString();
  const QString list = command.section(' ', -2, -2);
  ASSERT_TRUE(list.endsWith(".SNC")) << command.toStdString();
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
  std::vector<batch::BatchRow> rows{row};
  ASSERT_EQ(batch::WriteBatchListFile(home + "/" + list, "nightly", rows).code,
            batch::BatchFileStatus::Code::kOk);

  const ToolRun run = RunExample(command);
  EXPECT_EQ(run.exit_code, batch::kExitOk) << run.output.toStdString();
  EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
  EXPECT_EQ(ReadFile(dst + "/sub/b.txt"), "beta");
}

TEST_F(SchedulingTest, CrontabLineCopiesIntoTheSubFolderItExplains) {
  const QString crontab = Text(kDocs + "/cron/quorvane.crontab");
  QStringList jobs;
  for (const QString& line : crontab.split('\n'))
    if (!line.startsWith('#') && !line.trimmed().isEmpty()) jobs << line;
  ASSERT_FALSE(jobs.isEmpty());
  for (const QString& job : jobs) {
    // Five time fields, then the command.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\S+\\s+){5}\\S")).match(job).hasMatch())
        << job.toStdString();
  }
  QString command = jobs.first().section(QRegularExpression(QStringLiteral("\\s+")), 5);
  ASSERT_TRUE(command.contains(" /data /backup ")) << command.toStdString();
  command.replace(" /data /backup ", QStringLiteral(" %1 %2 ").arg(src, dst));
  const ToolRun run = RunExample(command);
  EXPECT_EQ(run.exit_code, batch::kExitOk) << run.output.toStdString();
  EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
  // As its comment says: the copy lands in a sub-folder named after the source folder.
  EXPECT_EQ(ReadFile(dst + "/data/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dst + "/data/sub/b.txt"), "beta");
  EXPECT_TRUE(crontab.contains("/backup/data"));
}

}  // namespace
}  // namespace qv::test
