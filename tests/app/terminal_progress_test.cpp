// The unattended run's progress on a terminal: with standard error on a pseudo-terminal the
// run draws one line that overwrites itself (folders, files and bytes copied), never wider
// than the terminal, with or without MIN; with standard error on a pipe nothing is shown.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr int kColumns = 60;

class TerminalProgressTest : public ::testing::Test {
 protected:
  TerminalProgressTest() {
    for (const char* dir : {"home", "src/a", "src/b", "dst"}) QDir().mkpath(Path(dir));
    Write("home/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n");
    // 30 x 300 000 + 30 x 1 000 bytes: 8.6 MB in all.
    for (int i = 0; i < 30; ++i) {
      Write(QStringLiteral("src/a/f%1.bin").arg(i), QByteArray(300000, 'x'));
      Write(QStringLiteral("src/b/g%1.bin").arg(i), QByteArray(1000, 'y'));
    }
    // A name far wider than the terminal.
    Write("src/b/" + QString(200, 'n') + ".txt", "long");
  }
  QString Path(const QString& rel) const { return root_.path() + "/" + rel; }
  void Write(const QString& rel, const QByteArray& bytes) {
    QFile f(Path(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "COLUMNS"})
      env.remove(name);
    env.insert("QUORVANE_HOME", Path("home"));
    return env;
  }
  QStringList Args(bool minimized) const {
    QStringList args{Path("src"), Path("dst"), "AUTORUN"};
    if (minimized) args << "MIN";
    return args;
  }

  // Runs with standard error on a pseudo-terminal of kColumns columns; returns what the
  // terminal received.
  QByteArray RunOnTerminal(bool minimized, int* code) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = 24;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    p.start(QStringLiteral(QV_BINARY), Args(minimized));
    EXPECT_TRUE(p.waitForStarted(10000));
    close(slave);
    QByteArray received;
    char buffer[4096];
    for (;;) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 100) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // every writer closed the terminal: the program ended
        received.append(buffer, n);
      } else if (p.state() == QProcess::NotRunning || p.waitForFinished(0)) {
        break;
      }
    }
    p.waitForFinished(30000);
    close(master);
    *code = p.exitCode();
    return received;
  }

  QTemporaryDir root_;
};

TEST_F(TerminalProgressTest, OneSelfOverwritingLineNoWiderThanTheTerminal) {
  for (const bool minimized : {false, true}) {
    SCOPED_TRACE(minimized ? "MIN" : "without MIN");
    QDir(Path("dst")).removeRecursively();
    QDir().mkpath(Path("dst"));
    int code = -1;
    const QString shown = QString::fromLocal8Bit(RunOnTerminal(minimized, &code));
    EXPECT_EQ(code, 0) << shown.toStdString();
    // Each redraw returns to the start of the line and clears what a longer one left.
    EXPECT_TRUE(shown.startsWith("\rFolders ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\x1b[K"));
    // The last drawing holds the whole run's figures.
    const QStringList drawings = shown.split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts);
    QStringList lines;
    for (const QString& d : drawings) {
      const QString line = QString(d).remove("\x1b[K").remove('\a');
      if (!line.isEmpty()) lines << line;
    }
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(
        QRegularExpression("^Folders \\d+/3  Files 61  8\\.6 MB").match(lines.last()).hasMatch())
        << lines.last().toStdString();
    for (const QString& line : lines) EXPECT_LT(line.size(), kColumns) << line.toStdString();
    // The title echo of MIN gives way to the progress line.
    EXPECT_FALSE(shown.contains("Quorvane")) << shown.toStdString();
    EXPECT_TRUE(QFile::exists(Path("dst/b/") + QString(200, 'n') + ".txt"));
  }
}

TEST_F(TerminalProgressTest, NothingWithoutATerminal) {
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.start(QStringLiteral(QV_BINARY), Args(true));
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.readAllStandardError(), QByteArray());
}

}  // namespace
