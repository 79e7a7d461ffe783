// An unattended run that fails says why on standard error when it ends (cron mails what a job
// writes there): the failed operations from its logs, the first few of them, and where the
// logs are. A run that succeeds says nothing there.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Outcome {
  int code = -1;
  QString error_output;
  QString output;
};

class FailureSummaryTest : public ::testing::Test {
 protected:
  FailureSummaryTest() {
    for (const char* dir : {"home", "src", "dst"}) QDir().mkpath(Path(dir));
    Write("home/QV30.INI", "[File Options]\r\nCreateSubFolderOption=0\r\n");
  }
  QString Path(const QString& rel) const { return root_.path() + "/" + rel; }
  void Write(const QString& rel, const QByteArray& bytes) {
    QFile f(Path(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A source file whose target name is taken by a folder cannot be written.
  void BlockFile(const QString& name) {
    Write("src/" + name, "data");
    QDir().mkpath(Path("dst/" + name + "/inside"));
  }
  // The run, behind `wrapper` (a command that starts the program) when one is given.
  Outcome Run(const QStringList& options = {}, const QStringList& wrapper = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("QUORVANE_HOME", Path("home"));
    p.setProcessEnvironment(env);
    const QStringList args = options + QStringList{Path("src"), Path("dst"), "AUTORUN"};
    if (wrapper.isEmpty()) {
      p.start(QStringLiteral(QV_BINARY), args);
    } else {
      p.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(QV_BINARY)} + args);
    }
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()),
            QString::fromLocal8Bit(p.readAllStandardOutput())};
  }
  QString Read(const QString& rel) const {
    QFile f(Path(rel));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir root_;
};

TEST_F(FailureSummaryTest, AFailedRunNamesItsFailuresAndTheLogs) {
  Write("src/fine.txt", "fine");
  BlockFile("blocked.txt");
  const Outcome out = Run();
  ASSERT_EQ(out.code, 1);
  EXPECT_TRUE(
      out.error_output.contains("Quorvane: the run ended with errors (exit code 1). "
                                "1 failed operation in the logs:"))
      << out.error_output.toStdString();
  EXPECT_TRUE(out.error_output.contains("  Could Not Write File: " + Path("dst/blocked.txt")))
      << out.error_output.toStdString();
  EXPECT_TRUE(out.error_output.contains("Logs: " + Path("home/Quorvane.Log") + " and " +
                                        Path("home/QVError.LOG")))
      << out.error_output.toStdString();
  EXPECT_TRUE(QFile::exists(Path("dst/fine.txt")));
}

TEST_F(FailureSummaryTest, OnlyTheFirstFailuresOfThisRunAreListed) {
  for (int i = 0; i < 7; ++i) BlockFile(QStringLiteral("f%1.txt").arg(i));
  ASSERT_EQ(Run().code, 1);  // an earlier run's failures stay in the log
  const Outcome out = Run();
  ASSERT_EQ(out.code, 1);
  EXPECT_TRUE(out.error_output.contains("7 failed operations in the logs:"))
      << out.error_output.toStdString();
  EXPECT_EQ(out.error_output.count("  Could Not Write File: "), 5)
      << out.error_output.toStdString();
  EXPECT_TRUE(out.error_output.contains("  ... and 2 more\n")) << out.error_output.toStdString();
}

// A target that fills up during the run: the summary says so, not only that the run failed.
TEST_F(FailureSummaryTest, AFullTargetIsNamedAmongTheFailures) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root";
  const QByteArray target = QFile::encodeName(Path("dst"));
  if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs to mount";
  }
  struct Unmount {
    QByteArray path;
    ~Unmount() { ::umount(path.constData()); }
  } unmount{target};
  for (int i = 0; i < 40; ++i) {
    QDir().mkpath(Path(QStringLiteral("src/d%1").arg(i)));
    Write(QStringLiteral("src/d%1/f.txt").arg(i), QByteArray(100000, 'x'));
  }
  const Outcome out = Run();
  ASSERT_EQ(out.code, 1);
  EXPECT_TRUE(out.error_output.contains("Does Not Have Enough Available Space!"))
      << out.error_output.toStdString();
}

// An expand run that leaves out a damaged entry names it.
TEST_F(FailureSummaryTest, AnEntryNotExtractedIsNamedAmongTheFailures) {
  Write("home/QV30.INI",
        "[Compression Options]\r\nUse Compression=1\r\nCompressExpand=1\r\n"
        "CompressedFileExt=ZIP\r\n[File Options]\r\nCreateSubFolderOption=0\r\n");
  // One stored entry, whose data no longer has the checksum the archive gives for it.
  const QByteArray name = "bad.txt";
  const QByteArray data(64, 'd');
  const auto le = [](QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
  };
  const quint32 crc = 0x12345678;  // not the data's
  QByteArray zip;
  le(zip, 0x04034b50, 4);
  for (quint32 v : {20u, 0u, 0u, 0u, 0x21u}) le(zip, v, 2);
  le(zip, crc, 4);
  le(zip, data.size(), 4);
  le(zip, data.size(), 4);
  le(zip, name.size(), 2);
  le(zip, 0, 2);
  zip += name + data;
  const quint32 directory_at = zip.size();
  le(zip, 0x02014b50, 4);
  for (quint32 v : {20u, 20u, 0u, 0u, 0u, 0x21u}) le(zip, v, 2);
  le(zip, crc, 4);
  le(zip, data.size(), 4);
  le(zip, data.size(), 4);
  for (quint32 v : {quint32(name.size()), 0u, 0u, 0u, 0u}) le(zip, v, 2);
  le(zip, 0, 4);
  le(zip, 0, 4);
  zip += name;
  const quint32 directory_size = zip.size() - directory_at;
  le(zip, 0x06054b50, 4);
  for (quint32 v : {0u, 0u, 1u, 1u}) le(zip, v, 2);
  le(zip, directory_size, 4);
  le(zip, directory_at, 4);
  le(zip, 0, 2);
  Write("src/src.ZIP", zip);
  const Outcome out = Run();
  ASSERT_EQ(out.code, 1) << out.error_output.toStdString();
  EXPECT_TRUE(out.error_output.contains("1 failed operation in the logs:"))
      << out.error_output.toStdString();
  EXPECT_TRUE(out.error_output.contains("Entry not extracted")) << out.error_output.toStdString();
  EXPECT_FALSE(QFile::exists(Path("dst/bad.txt")));
}

// A user without write rights in the target: three files that cannot be written and a folder
// that cannot be made, with the folders below it. Each is one failure, counted and listed once
// (the summary used to read both logs), with the system's reason, in the same way by
// --verbose.
TEST_F(FailureSummaryTest, EachFailureIsCountedOnceWithTheSystemsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (QStandardPaths::findExecutable("setpriv").isEmpty()) GTEST_SKIP() << "no setpriv";
  QDir().mkpath(Path("src/a/b/c"));
  for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "a/fa.txt", "a/b/fb.txt", "a/b/c/fc.txt"})
    Write(QStringLiteral("src/") + name, "data");
  // Readable by everyone, the program folder writable, the target not.
  QFile::setPermissions(root_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
  for (const char* dir : {"src", "src/a", "src/a/b", "src/a/b/c", "dst"})
    QFile::setPermissions(Path(dir), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
  QFile::setPermissions(Path("home"), QFileDevice::Permissions(0x7777));
  const Outcome out =
      Run({"--verbose"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  ASSERT_EQ(out.code, 1) << out.error_output.toStdString();
  const QString denied = QStringLiteral(" (Permission denied)");
  const QStringList failures = {
      "Could Not Write File: " + Path("dst/f1.txt") + denied,
      "Could Not Write File: " + Path("dst/f2.txt") + denied,
      "Could Not Write File: " + Path("dst/f3.txt") + denied,
      "Could not create folder: " + Path("dst/a") + denied,
  };
  EXPECT_TRUE(out.error_output.contains("4 failed operations in the logs:\n"))
      << out.error_output.toStdString();
  const QString sync_log = Read("home/Quorvane.Log");
  const QString error_log = Read("home/QVError.LOG");
  for (const QString& line : failures) {
    EXPECT_EQ(out.error_output.count("  " + line + "\n"), 1) << line.toStdString() << "\n"
                                                             << out.error_output.toStdString();
    EXPECT_EQ(sync_log.count(line), 1) << line.toStdString() << "\n" << sync_log.toStdString();
    EXPECT_EQ(error_log.count(line + "\r\n"), 1) << line.toStdString();
  }
  EXPECT_EQ(error_log.count("Error Reported: "), 4) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains("Logs: " + Path("home/Quorvane.Log") + " and " +
                                        Path("home/QVError.LOG") + "\n"));
  EXPECT_TRUE(out.output.contains("0 added, 0 updated, 0 deleted, 4 failed.\n"))
      << out.output.toStdString();
}

// A replicate run that cannot delete an unmatched file (immutable) says which one and why, in
// both logs and in the summary.
TEST_F(FailureSummaryTest, AFailedDeletionIsInBothLogsAndTheSummary) {
  Write("home/QV30.INI",
        "[File Options]\r\nCreateSubFolderOption=0\r\nDeleteUnmatched=1\r\n"
        "ReplicateFolders=1\r\nDeleteUnmatchedWarningDelay=0\r\n");
  Write("src/kept.txt", "kept");
  Write("dst/stuck.txt", "stuck");
  QProcess chattr;
  chattr.start("chattr", {"+i", Path("dst/stuck.txt")});
  if (!chattr.waitForFinished(10000) || chattr.exitStatus() != QProcess::NormalExit ||
      chattr.exitCode() != 0)
    GTEST_SKIP() << "no immutable files here (chattr +i needs root and a file system for it)";
  struct Mutable {
    QString path;
    ~Mutable() { QProcess::execute("chattr", {"-i", path}); }
  } unlock{Path("dst/stuck.txt")};
  const Outcome out = Run();
  ASSERT_EQ(out.code, 1) << out.error_output.toStdString();
  const QString line =
      "Cannot Delete File " + Path("dst/stuck.txt") + "! (Operation not permitted)";
  EXPECT_TRUE(out.error_output.contains("1 failed operation in the logs:\n  " + line + "\n"))
      << out.error_output.toStdString();
  EXPECT_EQ(Read("home/Quorvane.Log").count(line + "\r\n"), 1)
      << Read("home/Quorvane.Log").toStdString();
  EXPECT_EQ(Read("home/QVError.LOG").count(line + "\r\n"), 1);
  EXPECT_TRUE(QFile::exists(Path("dst/kept.txt")));
}

// Without the synchronization log only the error log exists, and only it is named.
TEST_F(FailureSummaryTest, OnlyTheLogsThatExistAreNamed) {
  Write("home/QV30.INI",
        "[File Options]\r\nCreateSubFolderOption=0\r\n[Report Options]\r\nUseLogFile=0\r\n");
  BlockFile("blocked.txt");
  const Outcome out = Run();
  ASSERT_EQ(out.code, 1);
  EXPECT_FALSE(QFile::exists(Path("home/Quorvane.Log")));
  EXPECT_TRUE(out.error_output.contains("\nLog: " + Path("home/QVError.LOG") + "\n"))
      << out.error_output.toStdString();
  EXPECT_FALSE(out.error_output.contains("Quorvane.Log")) << out.error_output.toStdString();
}

TEST_F(FailureSummaryTest, ASuccessfulRunSaysNothing) {
  Write("src/fine.txt", "fine");
  const Outcome out = Run();
  EXPECT_EQ(out.code, 0);
  EXPECT_TRUE(out.error_output.isEmpty()) << out.error_output.toStdString();
}

}  // namespace
