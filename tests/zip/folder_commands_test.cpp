// The file pane's folder commands and File > Verify Compressed File: Compress and
// Consolidate over a folder tree, Consolidate keeping what did not verifiably reach an
// archive, Expand, and the repair of sound, truncated and hopeless archives.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "platform/FaultPlatform.h"

#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::ModalResult;

// Clicks the folder commands and the repair item and then compares the archives with the loose
// files left beside them. RunItem brings the panes up to date, chooses the side and queues the
// answer before it clicks, since the command reads all three. Consolidate deletes a file only once
// it is verified in the archive, so two tests interfere between packing and deleting, one with a
// blocked path and one with a changed file. The repair tests share the fixture, but damage an
// archive and hand its path to the open dialog.
class FolderCommandTest : public ZipWindowTest {
 protected:
  void SetUp() override {
    form->IncludeSubFolderOption.SetChecked(true);
    Select();
  }
  // Opens the pop-up menu's side (1 source, 2 target) on panes that show the folders as
  // they are now, and runs the item, answering its question.
  void RunItem(int side, form::MenuItem& item, ModalResult answer = ModalResult::Yes) {
    // Tests write straight to disk after Select, so without this refresh the commands would work
    // from stale lists.
    form->RefreshFileListings();
    form->FilePopUpMenu1.SetTag(side);
    services.boxes.Answer(answer);
    item.Click();
  }
  QStringList Deleted() const { return Entries(ui::TMainSyncForm::ReportDeletions); }
  // Report rows are split by tabs with the name in the first column, possibly padded: "a.txt  "
  // followed by a tab and more gives "a.txt".
  static QString NameOf(const QString& report_line) {
    return report_line.section('\t', 0, 0).trimmed();
  }
};

TEST_F(FolderCommandTest, CompressGivesEveryFolderItsOwnArchiveOfItsListedFiles) {
  WriteFile(src + "/a.txt", "alpha", t_old);
  WriteFile(src + "/b.txt", "bravo", t_old);
  WriteFile(src + "/sub/c.txt", "charlie", t_old);
  WriteFile(src + "/sub/deeper/d.txt", "delta", t_old);
  RunItem(1, form->CompressFolder1);  // creates src/src.ZIP among the listed files
  ASSERT_EQ(services.boxes.Texts().front(),
            "Are you sure you want to Compress " + src + " and all of the sub-folders?");
  WriteFile(src + "/b.txt", "bravo, again", t_new);
  // The first run left the pane on the archive. Back in the plain view, src.ZIP itself is among
  // the listed files, the case the second run is about.
  form->SourceViewCompressed.SetChecked(false);
  ASSERT_TRUE(form->SourceFileList.Texts().contains("src.ZIP"));
  RunItem(1, form->CompressFolder1);

  // The archive must not take itself in as an entry, though it was listed.
  EXPECT_EQ(EntryNames(src + "/src.ZIP"), QStringList({"a.txt", "b.txt"}));
  // "bravo, again" is 12 bytes against the 5 packed before, so the entry was replaced.
  EXPECT_EQ(Entries(src + "/src.ZIP").at("b.txt").Size, 12);
  EXPECT_EQ(EntryNames(src + "/sub/sub.ZIP"), QStringList({"c.txt"}));
  EXPECT_EQ(EntryNames(src + "/sub/deeper/deeper.ZIP"), QStringList({"d.txt"}));
  // Compress leaves the loose files in place; only Consolidate removes them.
  EXPECT_EQ(FilesIn(src), QStringList({"a.txt", "b.txt", "src.ZIP"}));
  EXPECT_TRUE(Deleted().isEmpty());
  // The pane is back on the folder it started from, showing its archive.
  EXPECT_EQ(form->DirectoryListBox1.Directory(), src);
  EXPECT_TRUE(form->SourceViewCompressed.Checked());
  EXPECT_EQ(form->SourceFileList.FontColor(), form::Color::Red);
  // Two rows for the two entries; the plain listing would show three, with src.ZIP.
  EXPECT_EQ(form->SourceFileList.Count(), 2);
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(FolderCommandTest, ConsolidateLeavesOnlyTheArchivesAndListsTheDeletedFiles) {
  WriteFile(dst + "/a.txt", "alpha", t_old);
  WriteFile(dst + "/b.txt", "bravo", t_new);
  WriteFile(dst + "/notes.doc", "hidden by the filter", t_old);
  WriteFile(dst + "/sub/c.txt", "charlie", t_old);
  form->IncludeString.SetText("*.txt");
  RunItem(2, form->ConsolidateFolder1);
  EXPECT_EQ(services.boxes.Texts().front(),
            "Are you sure you want to Consolidate " + dst + " and all of the sub-folders?");

  EXPECT_EQ(FilesIn(dst), QStringList({"dst.ZIP", "notes.doc"}));
  EXPECT_EQ(FilesIn(dst + "/sub"), QStringList({"sub.ZIP"}));
  EXPECT_EQ(EntryNames(dst + "/dst.ZIP"), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(EntryNames(dst + "/sub/sub.ZIP"), QStringList({"c.txt"}));
  QStringList deleted;
  for (const QString& line : Deleted()) deleted << NameOf(line);
  deleted.sort();
  EXPECT_EQ(deleted, QStringList({"a.txt", "b.txt", "c.txt"}));
  if (HaveTool("unzip")) {
    EXPECT_EQ(RunTool("unzip", {"-t", dst + "/dst.ZIP"}).exit_code, 0);
  }
}

TEST_F(FolderCommandTest, ConsolidateKeepsTheFilesOfAFolderWhoseArchiveFailed) {
  WriteFile(src + "/a.txt", "alpha", t_old);
  WriteFile(src + "/stuck/s.txt", "stays", t_old);
  QDir().mkpath(src + "/stuck/stuck.ZIP");  // a folder where the archive should go
  RunItem(1, form->ConsolidateFolder1);

  // The failure in "stuck" does not hold back its parent: a.txt was packed and deleted as usual.
  EXPECT_EQ(FilesIn(src), QStringList({"src.ZIP"}));
  EXPECT_EQ(ReadFile(src + "/stuck/s.txt"), "stays");
  QStringList deleted;
  for (const QString& line : Deleted()) deleted << NameOf(line);
  EXPECT_EQ(deleted, QStringList({"a.txt"}));
  EXPECT_FALSE(Messages().isEmpty());
}

TEST_F(FolderCommandTest, ConsolidateKeepsAFileThatNoLongerMatchesItsEntry) {
  WriteFile(src + "/a.txt", "alpha", t_old);
  WriteFile(src + "/b.txt", "bravo", t_old);
  // Someone writes to b.txt just after the archive was written.
  const auto status = form->ZipControl.OnStatus;
  // The report of 100 percent for src.ZIP falls after the archive is written and before the loose
  // files are deleted, the only span in which the change matters. The previous handler is saved
  // first and called last, so the window still gets its status.
  form->ZipControl.OnStatus = [&](const QString& name, int percent, int total) {
    if (name == "src.ZIP" && percent == 100) WriteFile(src + "/b.txt", "bravo, changed", t_new);
    status(name, percent, total);
  };
  RunItem(1, form->ConsolidateFolder1);

  // b.txt now has 14 bytes and a newer time, while its entry holds the 5 bytes of "bravo".
  // Deleting it would lose the change, so it stays and is reported.
  EXPECT_EQ(FilesIn(src), QStringList({"b.txt", "src.ZIP"}));
  EXPECT_EQ(ReadFile(src + "/b.txt"), "bravo, changed");
  EXPECT_TRUE(MessagesContain("Not Verified In Archive:"));
  QStringList deleted;
  for (const QString& line : Deleted()) deleted << NameOf(line);
  EXPECT_EQ(deleted, QStringList({"a.txt"}));
}

TEST_F(FolderCommandTest, AnsweringNoLeavesTheFolderAlone) {
  WriteFile(src + "/a.txt", "alpha", t_old);
  // Put in beforehand so that an empty list at the end proves a reset, not merely that nothing was
  // logged.
  form->ReportForm1->List(ui::TMainSyncForm::ReportMessages).Add("earlier message");
  for (form::MenuItem* item : {&form->CompressFolder1, &form->ConsolidateFolder1}) {
    RunItem(1, *item, ModalResult::No);
    EXPECT_EQ(FilesIn(src), QStringList({"a.txt"}));
  }
  RunItem(1, form->ExpandFolder1, ModalResult::No);
  EXPECT_EQ(FilesIn(src), QStringList({"a.txt"}));
  EXPECT_TRUE(Messages().isEmpty());  // the report lists were reset before the question
}

TEST_F(FolderCommandTest, ExpandUnpacksEveryFolderOfTheTree) {
  WriteFile(dst + "/a.txt", "alpha", t_new);
  WriteFile(dst + "/sub/c.txt", "charlie", t_old);
  RunItem(2, form->ConsolidateFolder1);
  // The loose files must be gone before expanding, or the reads below would find the originals.
  ASSERT_EQ(FilesIn(dst), QStringList{"dst.ZIP"});
  ASSERT_EQ(FilesIn(dst + "/sub"), QStringList{"sub.ZIP"});

  RunItem(2, form->ExpandFolder1);
  // The last box is meant; the first one was Consolidate's question.
  EXPECT_EQ(services.boxes.Texts().back(),
            "Are you sure you want to Expand the compressed folder: " + dst +
                " and all of the sub-folders?");
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
  EXPECT_EQ(QFileInfo(dst + "/a.txt").lastModified(), t_new);
  EXPECT_EQ(ReadFile(dst + "/sub/c.txt"), "charlie");
  // Expanding returns the pane to the plain listing, where the unpacked files show; compressing
  // does the opposite.
  EXPECT_FALSE(form->TargetViewCompressed.Checked());
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);
  EXPECT_TRUE(form->TargetFileList.Texts().contains("a.txt"));
}

class FixTest : public FolderCommandTest {
 protected:
  // Three stored entries of 4 KiB each in a fresh archive.
  QString MakeArchive() {
    for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
      QByteArray data(4096, '\0');
      // The second letter of the name ('n', 'w' or 'h') shifts the pattern, so the three files
      // differ and a mix-up of entries would change the content.
      for (int i = 0; i < data.size(); ++i) data[i] = char((i * 131 + name[1]) & 0xFF);
      WriteFile(root.path() + "/pack/" + name, data, t_old);
    }
    const QString archive = root.path() + "/test.ZIP";
    zip::ZipControl maker;
    // Level 0 stores the data as it is, so each entry takes up its full 4096 bytes and the offset
    // of a cut can be worked out.
    maker.SetCompression(0);
    maker.SetZipFileName(archive);
    maker.FilesToProcess() =
        QStringList{root.path() + "/pack/one.bin", root.path() + "/pack/two.bin",
                    root.path() + "/pack/three.bin"};
    // EXPECT, not ASSERT, because a failed ASSERT returns without a value and this function must
    // return a path.
    EXPECT_EQ(maker.ZipAdd(zip::kAddAll), zip::kZipOk);
    return archive;
  }
  void Fix(const QString& archive) {
    // The click opens the dialog at once, so the chosen path has to be waiting.
    services.dialogs.open_answers.push_back(archive);
    form->FileFix1.Click();
  }
};

TEST_F(FixTest, ASoundArchiveIsFine) {
  const QString archive = MakeArchive();
  const QByteArray before = ReadFile(archive);
  Fix(archive);
  ASSERT_EQ(services.dialogs.open_asked.size(), 1u);
  EXPECT_EQ(services.dialogs.open_asked[0].title, "Fix Compressed File");
  EXPECT_EQ(services.dialogs.open_asked[0].filter, "(*.ZIP)|*.ZIP|All files (*.*)|*.*");
  // Comparing the whole list also shows that no second box came up.
  EXPECT_EQ(services.boxes.Texts(),
            std::vector<QString>{"Compressed file: " + archive + " is fine."});
  EXPECT_EQ(ReadFile(archive), before);
  // The repair must not leave the window's zip component set to the archive.
  EXPECT_TRUE(form->ZipControl.ZipFileName().isEmpty());
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(FixTest, ATruncatedArchiveKeepsItsReadableEntries) {
  const QString archive = MakeArchive();
  QFile file(archive);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.resize(2 * 4096 + 4096 / 2);  // into the third entry's data; no central directory
  file.close();
  const QByteArray damaged = ReadFile(archive);
  Fix(archive);
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_EQ(services.boxes.shown[0].text,
            "Compressed file: " + archive + " was repaired: 2 entries kept, 1 lost." +
                " The original is kept as: " + archive + ".bak" + " Partly recovered into " +
                archive + ".recovered: three.bin");
  // Nothing is lost for good: the damaged original stays as it was, beside the new archive.
  EXPECT_EQ(ReadFile(archive + ".bak"), damaged);
  EXPECT_EQ(EntryNames(archive), QStringList({"one.bin", "two.bin"}));
  EXPECT_TRUE(MessagesContain("three.bin"));
  if (HaveTool("unzip")) {
    EXPECT_EQ(RunTool("unzip", {"-t", archive}).exit_code, 0);
  }
}

// Swaps the folder of recovered parts for a link to another folder just before the repair
// makes its file there, as another process could between the repair's look and its write.
class SwappingPlatform : public platform::FaultPlatform {
 public:
  SwappingPlatform(QString recovered, QString elsewhere)
      : FaultPlatform(platform::DefaultPlatform()),
        recovered_(std::move(recovered)),
        elsewhere_(std::move(elsewhere)) {}
  using FaultPlatform::CreateTempSibling;
  // The swap happens inside the call that makes the temporary file, after the repair has already
  // looked at the folder, and the real call then goes on with the same path. Other files of the
  // repair pass through unchanged.
  platform::Result<std::unique_ptr<platform::FileWriter>> CreateTempSibling(
      const std::string& final_path, const platform::WriteOptions& options) override {
    const QString path = QString::fromStdString(final_path);
    // The added "/" limits the match to files inside the folder, so the new archive and its ".bak"
    // do not trigger the swap.
    if (!swapped_ && path.startsWith(recovered_ + "/")) {
      // The folder is renamed first because the link needs its name. If either step fails,
      // swapped_ stays false and the test reports it.
      swapped_ = QDir().rename(recovered_, recovered_ + ".moved") &&
                 QFile::link(elsewhere_, recovered_);
    }
    return FaultPlatform::CreateTempSibling(final_path, options);
  }
  bool swapped_ = false;

 private:
  const QString recovered_;
  const QString elsewhere_;
};

TEST_F(FixTest, ALinkSwappedInForTheRecoveredFolderIsNotWrittenThrough) {
  const QString archive = MakeArchive();
  QFile file(archive);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.resize(2 * 4096 + 4096 / 2);  // into the third entry's data; no central directory
  file.close();
  const QString elsewhere = root.path() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  SwappingPlatform swapping(archive + ".recovered", elsewhere);
  form->ZipControl.SetPlatform(&swapping);
  Fix(archive);
  // The component holds only a pointer, and `swapping` dies with this test while the window lives
  // on, so the default is put back first.
  form->ZipControl.SetPlatform(&platform::DefaultPlatform());
  // Without this, an empty folder below could simply mean that the swap never took place.
  ASSERT_TRUE(swapping.swapped_);
  // Hidden and System are included so that a dot-named temporary file or a dangling link would
  // show up too.
  EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot)
                  .isEmpty());
  // The whole entries are still kept, and the damaged original with them.
  EXPECT_EQ(EntryNames(archive), QStringList({"one.bin", "two.bin"}));
  EXPECT_TRUE(QFileInfo::exists(archive + ".bak"));
}

TEST_F(FixTest, GarbageIsTooCorrupt) {
  const QString archive = root.path() + "/garbage.ZIP";
  // A run of one letter contains no "PK" signature, so there is no entry to recover.
  WriteFile(archive, QByteArray(5000, 'g'));
  Fix(archive);
  EXPECT_EQ(services.boxes.Texts(), std::vector<QString>{"Compressed file: " + archive +
                                                         " is too corrupt to be repaired."});
  // A hopeless file is left exactly as it was found.
  EXPECT_EQ(ReadFile(archive), QByteArray(5000, 'g'));
}

}  // namespace
}  // namespace qv::test
