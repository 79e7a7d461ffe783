// Runs over folders of many small files, whose copies the platform prepares ahead while the
// rows before them are worked through: the result, the log and a stop between two files
// must be those of copies made one after the other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <QRegularExpression>

#include "engine/RunFixture.h"

namespace qv::test {
namespace {

class ManyFilesTest : public RunTest {
 protected:
  // `count` files in each of the folders, of several sizes, bits and times.
  void MakeTree(const QStringList& folders, int count) {
    for (const QString& folder : folders) {
      for (int i = 0; i < count; ++i) {
        const QString path = src + folder + QString("/f%1.dat").arg(i, 3, 10, QChar('0'));
        WriteFile(path, QByteArray(i * 37 % 5000, char('a' + i % 26)), t_new.addSecs(i * 61));
        if (i % 7 == 0) ::chmod(QFile::encodeName(path).constData(), 0750);
      }
    }
  }
  // The names of the files the log says were added, relative to the target.
  QStringList LoggedAdded() const {
    QStringList added;
    QString folder;
    for (const QString& line : SyncLog().split("\r\n")) {
      if (line.startsWith("  To: ")) folder = line.mid(6);
      static const QRegularExpression kAdded("^\\s*Added: (\\S+)");
      const auto m = kAdded.match(line);
      if (m.hasMatch()) added << QDir(dst.toUpper()).relativeFilePath(folder + "/" + m.captured(1));
    }
    added.sort();
    return added;
  }
  static QStringList FilesBelow(const QString& folder) {
    QStringList files;
    for (const auto& [path, value] : Tree(folder)) {
      if (!path.endsWith('/')) files << path;
    }
    return files;
  }
};

TEST_F(ManyFilesTest, EveryFileIsCopiedWithItsTimeAndBitsAndLoggedOnce) {
  MakeTree({"", "/one", "/one/two", "/three"}, 40);
  // An update, an up-to-date file and a read-only target that may be replaced.
  WriteFile(dst + "/one/f001.dat", "old", t_old);
  WriteFile(dst + "/one/f002.dat", ReadFile(src + "/one/f002.dat"), t_new.addSecs(2 * 61));
  WriteFile(dst + "/three/f003.dat", "old and locked", t_old);
  ::chmod(QFile::encodeName(dst + "/three/f003.dat").constData(), 0444);
  form->CheckReadOnly.SetChecked(true);
  form->ReportAddedFilesCheck.SetChecked(true);

  Synchronize();

  EXPECT_EQ(Tree(dst), Tree(src));
  for (const QString& path : FilesBelow(src)) {
    struct stat a {}, b {};
    ::stat(QFile::encodeName(src + "/" + path).constData(), &a);
    ::stat(QFile::encodeName(dst + "/" + path).constData(), &b);
    EXPECT_EQ(a.st_mode & 0777, b.st_mode & 0777) << path.toStdString();
  }
  EXPECT_EQ(form->Run.FilesAdded, 4 * 40 - 3);
  EXPECT_EQ(form->Run.FilesUpdated, 2);
  EXPECT_EQ(LoggedAdded().size(), 4 * 40 - 3);
}

TEST_F(ManyFilesTest, AStopBetweenTwoFilesLeavesExactlyTheLoggedOnesAndNoTemporary) {
  MakeTree({"", "/sub"}, 60);
  form->ReportAddedFilesCheck.SetChecked(true);
  bool pressed = false;
  QObject::connect(&form->CurrentFileNo, &form::Control::changed, [&] {
    if (!pressed && form->CurrentFileNo.Caption() == "25") {
      pressed = true;
      form->Run.StopState = 1;  // the Stop button, confirmed
      services.boxes.Answer(form::ModalResult::Yes);
    }
  });

  Synchronize();

  ASSERT_TRUE(pressed);
  const QStringList copied = FilesBelow(dst);
  EXPECT_EQ(copied.size(), 24);
  EXPECT_EQ(LoggedAdded(), copied);
  for (const QString& path : copied) {
    EXPECT_EQ(ReadFile(dst + "/" + path), ReadFile(src + "/" + path)) << path.toStdString();
  }
  for (const QString& name :
       QDir(dst).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs)) {
    EXPECT_FALSE(name.startsWith(".quorvane-")) << name.toStdString();
  }
}

// Large files are copied ahead too; waiting for one, the run still moves the file gauge and
// heeds Stop, which leaves the file uncopied, as a copy made at its row would.
TEST_F(ManyFilesTest, AStopWhileALargeCopyIsAwaitedLeavesTheTargetAsItWas) {
  WriteFile(src + "/a.bin", QByteArray(4 << 20, 'a'), t_new);
  WriteFile(src + "/b.bin", QByteArray(), t_new);
  // A hole: nothing on disk nor in the copy, but counted out block by block, and too large
  // to be copied before the gauge first moves.
  ASSERT_EQ(::truncate(QFile::encodeName(src + "/b.bin").constData(), int64_t(1) << 40), 0);
  WriteFile(src + "/c.bin", QByteArray(3 << 20, 'c'), t_new);
  form->ReportAddedFilesCheck.SetChecked(true);
  bool pressed = false;
  QObject::connect(&form->FileGauge, &form::Control::changed, [&] {
    if (!pressed && form->CurrentFileNo.Caption() == "2" && form->FileGauge.Progress() >= 1) {
      pressed = true;
      form->Run.StopState = 1;  // the Stop button, confirmed
      services.boxes.Answer(form::ModalResult::Yes);
    }
  });

  Synchronize();

  ASSERT_TRUE(pressed);
  EXPECT_EQ(FilesBelow(dst), QStringList{"a.bin"});
  EXPECT_EQ(LoggedAdded(), QStringList{"a.bin"});
  EXPECT_EQ(ReadFile(dst + "/a.bin"), ReadFile(src + "/a.bin"));
  for (const QString& name :
       QDir(dst).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs)) {
    EXPECT_FALSE(name.startsWith(".quorvane-")) << name.toStdString();
  }
}

}  // namespace
}  // namespace qv::test
