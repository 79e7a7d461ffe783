// SIGTERM to an unattended run, as a service manager, a job's time limit or `kill` sends it:
// the run stops as Stop stops it, at a row, and ends with the stopped code, leaving the log
// saying exactly what was copied and no temporary behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

class TerminationTest : public ::testing::Test {
 protected:
  TerminationTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
    WriteFile(home + "/QV30.INI",
              "[Application Options]\r\nSaveSettingsOnExit=0\r\nDisplayMessages=0\r\n"
              "[Report Options]\r\nReportLogOverwrite=1\r\n"
              "[File Options]\r\nCreateSubFolderOption=0\r\nIncludeSubFolderOption=1\r\n"
              "AddFilesOption=1\r\nUpdateFilesOption=1\r\n");
  }

  // The target files the log names as added or updated, relative to the target.
  QSet<QString> LoggedCopies() {
    QFile log(home + "/Quorvane.Log");
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    QSet<QString> copies;
    QString folder;
    static const QRegularExpression kTo(QStringLiteral("^\\s*To: (.*)$"));
    static const QRegularExpression kCopy(QStringLiteral("^\\s*(Added|Updated): (\\S+)"));
    const QString prefix = dst.toUpper() + "/";
    for (const QString& line :
         QString::fromLocal8Bit(log.readAll()).split(QRegularExpression("\r?\n"))) {
      if (const auto to = kTo.match(line); to.hasMatch()) {
        const QString path = to.captured(1).trimmed() + "/";
        folder = path.startsWith(prefix) ? path.mid(prefix.size()).toLower() : QString();
      } else if (const auto copy = kCopy.match(line); copy.hasMatch()) {
        copies.insert(folder + copy.captured(2));
      }
    }
    return copies;
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_F(TerminationTest, ARunStoppedByTerminationLeavesWhatItsLogSays) {
  // Many small folders, so that the signal comes while copies are made ahead of their rows.
  constexpr int kFolders = 600;
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < 3; ++f) {
      WriteFile(src + QString("/d%1/f%2.txt").arg(d).arg(f),
                QByteArray(20000 + d * 7 + f, 'a' + f));
    }
  }
  QProcess p;
  StartProgram(p, home, root.path(), {src, dst, "AUTORUN"});
  // The signal comes once the run has begun to fill the target.
  for (int i = 0;
       i < 20000 && QDir(dst).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
       ++i) {
    QThread::usleep(200);
  }
  ::kill(p.processId(), SIGTERM);
  const ProgramOutcome out = FinishProgram(p);
  EXPECT_EQ(out.exit_code, batch::kExitStopped) << out.error_output.toStdString();

  const QSet<QString> logged = LoggedCopies();
  EXPECT_LT(logged.size(), kFolders * 3) << "the run ended before the signal came";
  QSet<QString> on_disk;
  QStringList temporaries;
  for (QDirIterator it(dst, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString path = it.next();
    const QString rel = QDir(dst).relativeFilePath(path);
    if (it.fileName().startsWith(".quorvane-")) {
      temporaries << rel;
      continue;
    }
    on_disk.insert(rel);
    EXPECT_EQ(ReadFile(path), ReadFile(src + "/" + rel)) << rel.toStdString();
  }
  EXPECT_EQ(temporaries, QStringList());
  EXPECT_EQ(on_disk - logged, QSet<QString>()) << "copies the log does not name";
  EXPECT_EQ(logged - on_disk, QSet<QString>()) << "copies the log names that are not there";
}

// Without a terminal (setsid: none at all) no one can answer the stop question: Ctrl+C and
// SIGTERM stop the run without writing it, and the run ends with the stopped code.
TEST_F(TerminationTest, ASignalWithoutATerminalAsksNothing) {
  for (int d = 0; d < 600; ++d)
    WriteFile(src + QString("/d%1/f.txt").arg(d), QByteArray(30000, 'x'));
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    QDir(dst).removeRecursively();
    QDir().mkpath(dst);
    QProcess p;
    StartProgram(p, home, root.path(), {src, dst, "AUTORUN"}, {"setsid"});
    for (int i = 0;
         i < 20000 && QDir(dst).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
         ++i) {
      QThread::usleep(200);
    }
    ::kill(p.processId(), signal);
    const ProgramOutcome out = FinishProgram(p);
    EXPECT_EQ(out.exit_code, batch::kExitStopped) << out.error_output.toStdString();
    EXPECT_FALSE(out.error_output.contains("Are you sure")) << out.error_output.toStdString();
    EXPECT_LT(QDir(dst).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 600)
        << "the run ended before the signal came";
  }
}

TEST_F(TerminationTest, TerminationInTheStartDelayCancelsTheRun) {
  WriteFile(src + "/a.txt", "alpha");
  QProcess p;
  StartProgram(p, home, root.path(), {src, dst, "AUTORUN", "-D30"});
  EXPECT_TRUE(WaitUntilCaught(p.processId(), SIGTERM));
  QThread::msleep(200);  // into the countdown, past the start-up
  ::kill(p.processId(), SIGTERM);
  const ProgramOutcome out = FinishProgram(p);
  EXPECT_EQ(out.exit_code, batch::kExitStopped) << out.error_output.toStdString();
  EXPECT_FALSE(QFile::exists(dst + "/a.txt"));
}

}  // namespace
}  // namespace qv::test
