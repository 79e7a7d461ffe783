// An unattended run in a terminal, as a user starts it by hand: the start delay and the
// deletion warning count down on the terminal's line, and Ctrl+C's question is answered there
// (y stops the run and keeps the unmatched files, n lets the countdown go on). Without a
// terminal Ctrl+C stops the run without asking anyone.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

constexpr auto kQuestion = "Are you sure you want to terminate the current operation? (y/n)";

// The program on a pseudo-terminal that is its controlling terminal, as a shell starts it:
// standard input, output and error on it, Ctrl+C typed into it reaching the program as SIGINT.
class TerminalRun {
 public:
  TerminalRun(const QString& program_folder, const QString& home, const QStringList& args) {
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 24;
    int slave = -1;
    EXPECT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    process_.setChildProcessModifier([slave] {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
    });
    StartProgram(process_, program_folder, home, args);
    close(slave);
  }
  ~TerminalRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
    close(master_);
  }

  // Reads what the terminal shows until `text` has appeared (true) or the time is up.
  bool WaitFor(const QByteArray& text, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!shown_.contains(text)) {
      if (deadline.hasExpired() || !ReadSome(100)) return shown_.contains(text);
    }
    return true;
  }
  // Types into the terminal.
  void Type(const QByteArray& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), keys.size());
  }
  // Reads on until the program has ended; its exit code.
  int Finish() {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && ReadSome(100)) {
    }
    EXPECT_TRUE(process_.waitForFinished(10000));
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  const QByteArray& Shown() const { return shown_; }

 private:
  // False once every writer has closed the terminal (the program ended).
  bool ReadSome(int ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return process_.state() != QProcess::NotRunning;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown_.append(buffer, n);
    return true;
  }

  int master_ = -1;
  QProcess process_;
  QByteArray shown_;
};

class TerminalCountdownTest : public ::testing::Test {
 protected:
  TerminalCountdownTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    WriteFile(src + "/a.txt", "alpha");
    WriteFile(dst + "/gone.txt", "only in the target");
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
              "DeleteUnmatchedWarningDelay=4\r\n");
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_F(TerminalCountdownTest, CountdownsShowOnTheLineAndCtrlCAsksThere) {
  struct Case {
    const char* answer;
    int exit_code;
    bool unmatched_kept;
  };
  for (const Case& c : {Case{"n", batch::kExitOk, false}, Case{"y", batch::kExitStopped, true}}) {
    SCOPED_TRACE(c.answer);
    WriteFile(dst + "/gone.txt", "only in the target");
    TerminalRun run(home, root.path(), {src, dst, "AUTORUN", "-D1"});
    ASSERT_TRUE(run.WaitFor("Automatic batch operation will begin in 1 seconds."))
        << run.Shown().toStdString();
    ASSERT_TRUE(run.WaitFor("target will be deleted in 4 seconds!")) << run.Shown().toStdString();
    EXPECT_TRUE(run.Shown().contains("1 UnMatched file(s) and/or folder(s) in"));
    run.Type("\x03");
    ASSERT_TRUE(run.WaitFor(kQuestion)) << run.Shown().toStdString();
    // A key that is neither is asked again; the key alone answers, without Enter.
    run.Type("x");
    ASSERT_TRUE(run.WaitFor("Please answer y or n")) << run.Shown().toStdString();
    run.Type(QByteArray(c.answer));
    EXPECT_EQ(run.Finish(), c.exit_code) << run.Shown().toStdString();
    EXPECT_EQ(QFile::exists(dst + "/gone.txt"), c.unmatched_kept);
    EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
    // Told no: the countdown went on to its end.
    if (!c.unmatched_kept) {
      EXPECT_TRUE(run.Shown().contains("deleted in 1 seconds!"));
    }
  }
}

TEST_F(TerminalCountdownTest, CtrlCWhileCopyingAsksOnTheTerminal) {
  // Enough files that the run is still copying when the key arrives.
  constexpr int kFolders = 40;
  for (int d = 0; d < kFolders; ++d)
    for (int f = 0; f < 300; ++f)
      WriteFile(src + QStringLiteral("/d%1/f%2.txt").arg(d).arg(f), "x");
  WriteFile(home + "/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n");
  TerminalRun run(home, root.path(), {src, dst, "AUTORUN"});
  ASSERT_TRUE(run.WaitFor(QStringLiteral("Folders 2/%1").arg(kFolders + 1).toUtf8()))
      << run.Shown().toStdString();
  run.Type("\x03");
  ASSERT_TRUE(run.WaitFor(kQuestion)) << run.Shown().toStdString();
  run.Type("y");
  EXPECT_EQ(run.Finish(), batch::kExitStopped) << run.Shown().toStdString();
  EXPECT_TRUE(ReadFile(home + "/Quorvane.Log").contains("Synchronization Stopped"));
}

TEST_F(TerminalCountdownTest, QuietShowsNoCountdown) {
  TerminalRun run(home, root.path(), {"--quiet", src, dst, "AUTORUN", "-D1"});
  EXPECT_EQ(run.Finish(), batch::kExitOk);
  EXPECT_FALSE(run.Shown().contains("seconds")) << run.Shown().toStdString();
  EXPECT_FALSE(QFile::exists(dst + "/gone.txt"));
}

TEST_F(TerminalCountdownTest, WithoutATerminalCtrlCInTheDeletionCountdownStopsTheRun) {
  WriteFile(home + "/QV30.INI",
            "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
            "DeleteUnmatchedWarningDelay=30\r\n");
  QProcess p;
  StartProgram(p, home, root.path(), {src, dst, "AUTORUN"});
  // The copy of one file is done long before; the countdown has 30 seconds to go.
  QThread::msleep(2000);
  ::kill(p.processId(), SIGINT);
  const ProgramOutcome out = FinishProgram(p);
  EXPECT_EQ(out.exit_code, batch::kExitStopped) << out.error_output.toStdString();
  EXPECT_TRUE(QFile::exists(dst + "/gone.txt"));
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
}

}  // namespace
}  // namespace qv::test
