// Unattended runs with archives, through the built program: an archive that cannot be opened
// (wrong or missing password, cut short) or written is named with the reason in the log, the
// error log and the summary on standard error; a compress names the links and folders it
// leaves out; names that are not UTF-8 go into an archive and a second run adds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "batch/Scramble.h"
#include "support/ExternalTools.h"

namespace qv::test {
namespace {

struct Outcome {
  int code = -1;
  QString error_output;
};

class ArchiveRunsTest : public ::testing::Test {
 protected:
  ArchiveRunsTest() {
    for (const char* dir : {"home", "src", "dst", "pack"}) QDir().mkpath(Path(dir));
  }
  QString Path(const QString& rel) const { return root_.path() + "/" + rel; }
  void Write(const QString& rel, const QByteArray& bytes) {
    QFile f(Path(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray Read(const QString& rel) const {
    QFile f(Path(rel));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // mode 0 compresses into the target, 1 expands the source's archive.
  void Settings(int mode, const QByteArray& more = {}) {
    Write("home/QV30.INI", "[Compression Options]\r\nUse Compression=1\r\nCompressExpand=" +
                               QByteArray::number(mode) +
                               "\r\nCompressedFileExt=ZIP\r\n[File Options]\r\n"
                               "CreateSubFolderOption=0\r\n" +
                               more);
  }
  Outcome Run() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("QUORVANE_HOME", Path("home"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QV_BINARY), {Path("src"), Path("dst"), "AUTORUN"});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
  }
  // An archive of a.txt and b.txt in the source folder, made by 7-Zip under a password.
  bool EncryptedSourceArchive() {
    if (!HaveTool("7z")) return false;
    Write("pack/a.txt", "alpha");
    Write("pack/b.txt", "bravo");
    const ToolRun made = RunTool(
        "7z", {"a", "-tzip", "-pright", Path("src/src.ZIP"), "a.txt", "b.txt"}, Path("pack"));
    EXPECT_EQ(made.exit_code, 0) << made.output.toStdString();
    return made.exit_code == 0;
  }

  QTemporaryDir root_;
};

// The line each log must hold, and the summary with it.
void ExpectNamed(const Outcome& out, const QByteArray& log, const QByteArray& error_log,
                 const QString& line) {
  EXPECT_EQ(out.code, 1) << out.error_output.toStdString();
  EXPECT_TRUE(QString::fromUtf8(log).contains(line)) << log.toStdString();
  EXPECT_TRUE(QString::fromUtf8(error_log).contains(line)) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains(" in the logs:\n")) << out.error_output.toStdString();
  EXPECT_TRUE(out.error_output.contains("\n  " + line + "\n")) << out.error_output.toStdString();
  EXPECT_FALSE(out.error_output.contains("Folder Not Accessible"))
      << out.error_output.toStdString();
}

TEST_F(ArchiveRunsTest, AWrongOrMissingPasswordNamesTheArchiveInEveryLog) {
  if (!EncryptedSourceArchive()) GTEST_SKIP() << "7z is not installed";
  for (const QString& password : {QString(), QString("wrong")}) {
    SCOPED_TRACE(password.toStdString());
    Settings(1);
    QFile::remove(Path("home/Quorvane.Log"));
    QFile::remove(Path("home/QVError.LOG"));
    QFile::remove(Path("home/Quorvane.PWL"));
    if (!password.isEmpty()) Write("home/Quorvane.PWL", batch::ScramblePassword(password).toUtf8());
    const Outcome out = Run();
    for (const char* name : {"a.txt", "b.txt"}) {
      ExpectNamed(out, Read("home/Quorvane.Log"), Read("home/QVError.LOG"),
                  "Password Incorrect:       " + Path("src/src.ZIP") + ": " + name);
      EXPECT_FALSE(QFile::exists(Path("dst/") + name));
    }
  }
}

TEST_F(ArchiveRunsTest, AnArchiveCutShortIsNamedNotItsFolder) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  Write("pack/a.txt", QByteArray(5000, 'a'));
  ASSERT_EQ(RunTool("zip", {"-q", Path("pack/whole.zip"), "a.txt"}, Path("pack")).exit_code, 0);
  Write("src/src.ZIP", Read("pack/whole.zip").left(100));
  Settings(1);
  const Outcome out = Run();
  ExpectNamed(
      out, Read("home/Quorvane.Log"), Read("home/QVError.LOG"),
      "Archive Not Readable:     " + Path("src/src.ZIP") + " (damaged or not a zip archive)");
}

// A folder standing at the archive's name: nothing of the folder is archived, and the run
// says which archive and why.
TEST_F(ArchiveRunsTest, ACompressThatWritesNoArchiveNamesTheArchive) {
  Write("src/a.txt", "alpha");
  QDir().mkpath(Path("dst/dst.ZIP"));
  Settings(0);
  const Outcome out = Run();
  ExpectNamed(out, Read("home/Quorvane.Log"), Read("home/QVError.LOG"),
              "Archive Not Written:      " + Path("dst/dst.ZIP") +
                  " (Could not access the Zip file: " + Path("dst/dst.ZIP") +
                  " or one of the files to process.)");
}

TEST_F(ArchiveRunsTest, ACompressNamesTheLinksAndFoldersItLeavesOut) {
  Write("src/a.txt", "alpha");
  QDir().mkpath(Path("src/sub"));
  Write("src/sub/b.txt", "bravo");
  ASSERT_TRUE(QFile::link("a.txt", Path("src/link.txt")));
  Settings(0, "IncludeSubFolderOption=0\r\n");
  const Outcome out = Run();
  EXPECT_EQ(out.code, 0) << out.error_output.toStdString();
  const QString log = QString::fromUtf8(Read("home/Quorvane.Log"));
  EXPECT_TRUE(log.contains("Link Not Compressed:      " + Path("src/link.txt")))
      << log.toStdString();
  EXPECT_TRUE(log.contains("Folder Not Compressed:    " + Path("src/sub"))) << log.toStdString();
  EXPECT_EQ(log.count("Link Not Compressed:"), 1) << log.toStdString();
}

TEST_F(ArchiveRunsTest, NamesThatAreNotUtf8AreArchivedOnceAndNotAgain) {
  const QByteArray src = QFile::encodeName(Path("src"));
  const char* const names[] = {"caf\xe9.txt", "caf\xe8.txt"};
  for (const char* name : names) {
    FILE* f = std::fopen((src + "/" + name).constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(name, f);
    std::fclose(f);
  }
  Settings(0);
  Outcome out = Run();
  EXPECT_EQ(out.code, 0) << out.error_output.toStdString();
  EXPECT_TRUE(QFile::exists(Path("dst/dst.ZIP")));
  const QString first = QString::fromUtf8(Read("home/Quorvane.Log"));
  EXPECT_TRUE(first.contains("2 Files added.")) << first.toStdString();
  QFile::remove(Path("home/Quorvane.Log"));
  out = Run();
  EXPECT_EQ(out.code, 0) << out.error_output.toStdString();
  const QString second = QString::fromUtf8(Read("home/Quorvane.Log"));
  EXPECT_TRUE(second.contains("0 Files added.")) << second.toStdString();
  EXPECT_TRUE(second.contains("0 Files updated.")) << second.toStdString();
  if (HaveTool("unzip")) {
    const ToolRun listed = RunTool("unzip", {"-Z1", Path("dst/dst.ZIP")});
    EXPECT_EQ(listed.exit_code, 0);
  }
  // Names Qt cannot spell are removed here, byte for byte.
  for (const char* name : names) ::unlink((src + "/" + name).constData());
}

}  // namespace
}  // namespace qv::test
