// An unattended run that fails says why on standard error when it ends (cron mails what a job
// writes there): the failed operations from its logs, the first few of them, and where the
// logs are. A run that succeeds says nothing there.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
  int code = -1;
  QString error_output;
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
  Outcome Run() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("QUORVANE_HOME", Path("home"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QV_BINARY), {Path("src"), Path("dst"), "AUTORUN"});
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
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

TEST_F(FailureSummaryTest, ASuccessfulRunSaysNothing) {
  Write("src/fine.txt", "fine");
  const Outcome out = Run();
  EXPECT_EQ(out.code, 0);
  EXPECT_TRUE(out.error_output.isEmpty()) << out.error_output.toStdString();
}

}  // namespace
