// Listing a pane's archive again: the entries of an archive that is still the same file are
// shown without reading its directory again, and an archive rewritten by a compress job,
// replaced by another file or rewritten in place is listed afresh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QThread>
#include <cstdio>

#include "platform/FaultPlatform.h"
#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

// The real file system, where every file last changed an hour earlier than it did (so that
// the archives these tests make count as settled ones), and which counts how often each
// archive is opened.
class SettledPlatform : public platform::FaultPlatform {
 public:
  SettledPlatform() : FaultPlatform(platform::DefaultPlatform()) {}
  platform::Result<platform::DirEntry> Stat(const std::string& path) override {
    auto result = FaultPlatform::Stat(path);
    if (result) result.value.change_ns -= kHourNs;
    return result;
  }
  platform::Result<std::unique_ptr<platform::FileReader>> OpenForRead(
      const std::string& path, platform::Follow follow) override {
    if (QString::fromStdString(path).endsWith(".ZIP")) ++archive_opens;
    return FaultPlatform::OpenForRead(path, follow);
  }
  static constexpr int64_t kHourNs = 3600LL * 1000000000;
  int archive_opens = 0;
};

class ArchiveRelistingTest : public ZipWindowTest {
 protected:
  ArchiveRelistingTest() {
    MakeWindow(&fs);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
  }

  // Packs files of the given names (all with the same content and time) into `archive`.
  void MakeArchive(const QString& archive, const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      const QString path = root.path() + "/pack/" + name;
      WriteFile(path, "the same content", t_old);
      paths << path;
    }
    zip::ZipControl maker;
    maker.SetZipFileName(archive);
    maker.FilesToProcess() = paths;
    ASSERT_EQ(maker.ZipAdd(zip::kAddAll), zip::kZipOk);
  }
  QString SourceArchive() const { return src + "/src.ZIP"; }

  SettledPlatform fs;
};

TEST_F(ArchiveRelistingTest, AnExpandRunReadsItsArchiveOnceForAllItsPaneListings) {
  MakeArchive(SourceArchive(), {"a.txt", "b.txt", "c.doc"});
  Select();
  fs.archive_opens = 0;

  RunCompressed(false);

  EXPECT_EQ(FilesIn(dst), QStringList({"a.txt", "b.txt", "c.doc"}));
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList({"a.txt", "b.txt", "c.doc"}));
  EXPECT_EQ(form->SourceFileCount.Caption(), "3");
  EXPECT_EQ(form->SourceFileList.FontColor(), form::Color::Red);
  // The panes list the archive as the run starts, as the walk reaches the folder, before
  // its job and after the run: one reading of its directory (count and entries) serves them
  // all, and the job opens the archive once itself.
  EXPECT_LE(fs.archive_opens, 3);
}

TEST_F(ArchiveRelistingTest, KeptEntriesGoThroughTheIncludeFilterOfEachListing) {
  MakeArchive(SourceArchive(), {"a.txt", "b.txt", "c.doc"});
  Select();
  form->SourceViewCompressed.SetChecked(true);
  ASSERT_EQ(form->SourceFileList.Texts(), QStringList({"a.txt", "b.txt", "c.doc"}));

  form->IncludeString.SetText("*.doc");
  form->ViewArchive(1);
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList{"c.doc"});
  EXPECT_EQ(form->SourceFileCount.Caption(), "1");
  form->IncludeString.SetText("b*");
  form->ViewArchive(1);
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList{"b.txt"});
}

TEST_F(ArchiveRelistingTest, AnArchiveChangedSinceItWasListedIsListedAfresh) {
  // The second archive holds an entry of another name but the same length, content and
  // time: it has the same size, so only which file it is, or its change time, tells.
  const QString other = root.path() + "/other/src.ZIP";
  QDir().mkpath(root.path() + "/other");
  MakeArchive(other, {"two.txt"});
  const QByteArray other_bytes = ReadFile(other);

  struct Case {
    const char* how;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"replaced by another file of the same size and time",
       [&] {
         const QString temp = src + "/src.ZIP.new";
         ASSERT_TRUE(QFile::copy(other, temp));
         ASSERT_EQ(::rename(QFile::encodeName(temp), QFile::encodeName(SourceArchive())), 0);
       }},
      {"rewritten in place, its modification time set back",
       [&] {
         // A moment later than its last change, so that its change time moves on.
         QThread::msleep(50);
         QFile file(SourceArchive());
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_EQ(file.write(other_bytes), other_bytes.size());
         file.close();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QFile::remove(SourceArchive());
    MakeArchive(SourceArchive(), {"one.txt"});
    ASSERT_EQ(QFileInfo(SourceArchive()).size(), other_bytes.size());
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(SourceArchive()), &written), 0);
    Select();
    form->SourceViewCompressed.SetChecked(true);
    ASSERT_EQ(form->SourceFileList.Texts(), QStringList{"one.txt"});

    c.change();
    // Its modification time back to the nanosecond.
    const struct timespec times[2] = {written.st_atim, written.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(SourceArchive()), times, 0), 0);
    ASSERT_EQ(QFileInfo(SourceArchive()).size(), other_bytes.size());

    form->ViewArchive(1);
    EXPECT_EQ(form->SourceFileList.Texts(), QStringList{"two.txt"});
    form->SourceViewCompressed.SetChecked(false);
  }
}

TEST_F(ArchiveRelistingTest, ThePaneAfterACompressRunShowsTheArchiveItWrote) {
  MakeArchive(dst + "/dst.ZIP", {"old.txt"});
  WriteFile(src + "/new.txt", "a file to pack", t_new);
  Select();
  form->TargetViewCompressed.SetChecked(true);
  ASSERT_EQ(form->TargetFileList.Texts(), QStringList{"old.txt"});

  RunCompressed(true);

  ASSERT_EQ(EntryNames(dst + "/dst.ZIP"), QStringList({"new.txt", "old.txt"}));
  QStringList shown = form->TargetFileList.Texts();
  shown.sort();
  EXPECT_EQ(shown, QStringList({"new.txt", "old.txt"}));
  EXPECT_EQ(form->TargetFileCount.Caption(), "2");
}

}  // namespace
}  // namespace qv::test
