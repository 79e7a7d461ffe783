// The built program run unattended on trees as users have them: a home folder with its
// settings in dot-folders, a source package whose folders hold only empty files. What the
// target holds afterwards is judged by rsync, which says what it would still have to copy.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/ProgramRun.h"
#include "support/ExternalTools.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

class RealTreesTest : public ::testing::Test {
 protected:
  RealTreesTest() {
    home = root.path() + "/program";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    for (const QString& dir : {home, src, dst}) QDir().mkpath(dir);
  }

  // A home folder in small: settings in dot-folders at several depths, hidden files, a
  // private key readable by its owner only, a repository, empty marker files.
  void MakeHome() {
    const QDateTime t(QDate(2025, 6, 1), QTime(10, 20, 31, 250));
    WriteFile(src + "/.bashrc", "alias ll='ls -l'\n", t);
    WriteFile(src + "/.config/app/settings.ini", "[main]\nx=1\n", t);
    WriteFile(src + "/.config/app/.lock", "", t);
    WriteFile(src + "/.ssh/config", "Host *\n", t);
    WriteFile(src + "/.ssh/id_ed25519", "secret key", t);
    ::chmod(QFile::encodeName(src + "/.ssh/id_ed25519").constData(), 0600);
    WriteFile(src + "/.local/share/app/data.db", "rows", t);
    WriteFile(src + "/.git/HEAD", "ref: refs/heads/main\n", t);
    WriteFile(src + "/.git/refs/heads/main", "0123abcd\n", t);
    WriteFile(src + "/Documents/letter.txt", "Dear", t);
    WriteFile(src + "/project/pkg/__init__.py", "", t);
    WriteFile(src + "/project/pkg/sub/__init__.py", "", t);
    WriteFile(src + "/project/pkg/sub/py.typed", "", t);
    // A disk image with holes, and (when the tests run as root) a file of another owner.
    WriteFile(src + "/images/disk.img", "head", t);
    const QByteArray image = QFile::encodeName(src + "/images/disk.img");
    EXPECT_EQ(::truncate(image.constData(), 64 << 20), 0);
    SetTime(src + "/images/disk.img", t);
    WriteFile(src + "/shared/theirs.txt", "someone else's", t);
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(QFile::encodeName(src + "/shared/theirs.txt").constData(), 65534, 65534),
                0);
    }
  }

  static void SetTime(const QString& path, const QDateTime& t) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(t, QFileDevice::FileModificationTime));
  }

  // Settings of the program folder: sub-folders without a folder of the source's name, and
  // the given further lines of the file options.
  void Settings(const QByteArray& file_options = {}, const QByteArray& more = {}) {
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\nCreateSubFolderOption=0\r\n" + file_options + more);
  }

  int Run() { return RunProgramIn(home, root.path(), {src, dst, "AUTORUN"}).exit_code; }

  // What rsync would still do to make the target like the source, one item a line (empty when
  // they are alike in content, size, time and permissions, folders' times too). With
  // `deletions`, what it would delete is said too.
  QStringList StillToDo(bool deletions = false) {
    QStringList args = {"-a", "-n", "--itemize-changes"};
    if (deletions) args << "--delete";
    args << src + "/" << dst + "/";
    const ToolRun run = RunTool("rsync", args);
    EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
  }

  QTemporaryDir root;
  QString home, src, dst;
};

TEST_F(RealTreesTest, AHomeFolderIsCopiedWholeWithHiddenItemsTaken) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  MakeHome();
  Settings();  // hidden items are taken unless the settings say otherwise
  EXPECT_EQ(Run(), 0);
  // rsync -a also judges the owner and group (as root) and the content, holes aside.
  EXPECT_EQ(StillToDo(), QStringList());
  struct stat image {};
  ASSERT_EQ(::stat(QFile::encodeName(dst + "/images/disk.img").constData(), &image), 0);
  EXPECT_EQ(image.st_size, 64 << 20);
  EXPECT_LT(int64_t(image.st_blocks) * 512, 1 << 20);  // the holes stayed holes
  // A second run has nothing left to do and keeps it so.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StillToDo(true), QStringList());
}

TEST_F(RealTreesTest, WithoutHiddenItemsEveryDotNameStaysOutAndTheTargetsOwnAreKept) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  MakeHome();
  // The target's own hidden folder; under replication without hidden items it is no
  // business of the run.
  WriteFile(dst + "/.cache/thumbs/a.png", "png");
  Settings(
      "CheckHidden=0\r\nDeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\n"
      "ReplicateFolders=1\r\n",
      "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");
  EXPECT_EQ(Run(), 0);
  // Replication takes the hidden file of a folder it walks; it enters no hidden folder.
  const QStringList expected = {"cd+++++++++ .config/",
                                "cd+++++++++ .config/app/",
                                "cd+++++++++ .git/",
                                "cd+++++++++ .git/refs/",
                                "cd+++++++++ .git/refs/heads/",
                                "cd+++++++++ .local/",
                                "cd+++++++++ .local/share/",
                                "cd+++++++++ .local/share/app/",
                                "cd+++++++++ .ssh/",
                                "*deleting   .cache/",
                                "*deleting   .cache/thumbs/",
                                "*deleting   .cache/thumbs/a.png",
                                ">f+++++++++ .config/app/.lock",
                                ">f+++++++++ .config/app/settings.ini",
                                ">f+++++++++ .git/HEAD",
                                ">f+++++++++ .git/refs/heads/main",
                                ">f+++++++++ .local/share/app/data.db",
                                ">f+++++++++ .ssh/config",
                                ">f+++++++++ .ssh/id_ed25519"};
  QStringList sorted = expected;
  sorted.sort();
  EXPECT_EQ(StillToDo(true), sorted);
  EXPECT_TRUE(QFileInfo::exists(dst + "/.bashrc"));
  EXPECT_EQ(ReadFile(dst + "/.cache/thumbs/a.png"), "png");
}

TEST_F(RealTreesTest, TheProgramFolderInsideTheSourceIsLeftOutAndTheRestCopied) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  // The program folder where it is by default: in the home folder being backed up. Its files
  // (the lock and the log of this very run among them) are the program's, never synchronized.
  home = src + "/.config/quorvane";
  QDir().mkpath(home);
  WriteFile(src + "/.config/other/settings.conf", "other");
  WriteFile(src + "/Documents/letter.txt", "Dear");
  Settings();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(QFileInfo::exists(src + "/.config/quorvane/QVTEMP00"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/.config/quorvane"));
  EXPECT_EQ(ReadFile(dst + "/.config/other/settings.conf"), "other");
  EXPECT_EQ(ReadFile(dst + "/Documents/letter.txt"), "Dear");
}

// A folder the run creates carries its source folder's extended attributes, as its files do
// (rsync -X judges them).
TEST_F(RealTreesTest, FoldersTheRunCreatesCarryTheirExtendedAttributes) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  WriteFile(src + "/tagged/file.txt", "x");
  const QByteArray folder = QFile::encodeName(src + "/tagged");
  if (::setxattr(folder.constData(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the file system of the test folder takes no user attributes";
  }
  ::setxattr(QFile::encodeName(src + "/tagged/file.txt").constData(), "user.note", "file", 4, 0);
  Settings();
  EXPECT_EQ(Run(), 0);
  char value[16] = {};
  const ssize_t got =
      ::getxattr(QFile::encodeName(dst + "/tagged").constData(), "user.note", value, sizeof value);
  EXPECT_EQ(QByteArray(value, got > 0 ? int(got) : 0), "kept");
  const ToolRun run =
      RunTool("rsync", {"-a", "-X", "-n", "--itemize-changes", src + "/", dst + "/"});
  EXPECT_EQ(run.output.trimmed(), "") << run.output.toStdString();
}

}  // namespace
}  // namespace qv::test
