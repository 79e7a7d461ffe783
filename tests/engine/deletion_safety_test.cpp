// What replication and the report window's Delete remove: exactly the items the UnMatched
// list stands for (never a name read back from a padded line, never a twin differing only in
// letter case), nothing below a source folder that could not be listed, and every removal
// written to the synchronization log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <cerrno>

#include "engine/RunFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

// Each test lays out files under src and dst, runs whole synchronizations and then looks at the
// disk, the report lists and the logs. The helpers act on the window that form holds at the moment
// of the call.
class DeletionSafetyTest : public RunTest {
 protected:
  // Replication switched on as the settings file would, without the warning.
  void Replicate() {
    // Call this after UseFaults, not before: the switches belong to the current window, and
    // UseFaults puts a new one in its place.
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(0);
    form->ReplicateFolders.SetChecked(true);
  }
  // A fresh window on `fs` with the fixture's options.
  void UseFaults(platform::FaultPlatform& fs) {
    // The new window knows nothing of options set on the one before, so the defaults are loaded
    // first and the two boxes cleared after them. The other way round, the defaults could tick the
    // boxes again.
    MakeWindow(&fs);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
  }
  // The paths named by the log's "Deleted:" lines, relative to the target.
  QStringList DeletedInLog() const {
    // "Deleted: " is nine characters long, hence mid(9). With dst "/t/dst" the line "Deleted:
    // /t/dst/old/" gives "old/"; a folder keeps its closing slash, which tells it from a file.
    // Sorting makes the result independent of the order in which items were removed.
    QStringList paths;
    for (const QString& line : SyncLog().split("\r\n")) {
      if (line.startsWith("Deleted: ")) paths << line.mid(9).replace(dst + "/", "");
    }
    paths.sort();
    return paths;
  }
  QString ErrorLog() const { return QString::fromUtf8(ReadProgramFile("QVError.LOG")); }
};

TEST_F(DeletionSafetyTest, StraysWithBlanksInTheirNamesAreDeletedAndTheirLookAlikesKept) {
  WriteFile(src + "/foo", "foo", t_old);
  WriteFile(src + "/d/in.txt", "in", t_old);
  WriteFile(dst + "/foo", "foo", t_old);
  WriteFile(dst + "/foo ", "stray file", t_old);
  WriteFile(dst + "/d/in.txt", "in", t_old);
  // Trimmed, "d " would read "d", a folder the source does have. A deletion by the trimmed name
  // would take d/in.txt and leave the stray.
  WriteFile(dst + "/d /x.txt", "stray folder", t_old);
  // The blank in front makes this an ordinary visible folder. Trimmed, it would name the hidden
  // .git tree written next, which has to survive.
  WriteFile(dst + "/ .git/y.txt", "stray folder", t_old);
  WriteFile(dst + "/.git/config", "the hidden tree beside it", t_old);
  Replicate();
  // Hidden items not taken: the hidden tree is not the run's to delete.
  form->CheckHidden.SetChecked(false);

  Synchronize();

  // The source has no .git while the target keeps its own, so the two sides can be equal here only
  // because VisibleFiles passes hidden items over. That is why .git/config is read separately
  // below.
  EXPECT_EQ(VisibleFiles(dst), VisibleFiles(src));
  EXPECT_EQ(ReadFile(dst + "/foo"), "foo");
  EXPECT_EQ(ReadFile(dst + "/d/in.txt"), "in");
  EXPECT_EQ(ReadFile(dst + "/.git/config"), "the hidden tree beside it");
  for (const QString stray : {"foo ", "d ", " .git"}) {
    EXPECT_FALSE(QFileInfo::exists(dst + "/" + stray)) << stray.toStdString();
  }
  // The report lines stay as they always read: "foo " is listed padded like "foo" would be.
  const QStringList deletions = Entries(TMainSyncForm::ReportDeletions);
  // The name column is 28 characters wide: "foo" and 25 blanks, or "foo " and 24, give the same
  // text. The line alone cannot tell which file went, so the contents checked above have to.
  EXPECT_EQ(deletions.filter(QRegularExpression("^foo {25}\t")).size(), 1)
      << deletions.join("\n").toStdString();
  EXPECT_FALSE(form->Run.OperationFailed);

  // The next run finds the target an exact copy: nothing to copy back, nothing to delete.
  Synchronize();
  // The list of deletions held a line after the first run and is empty now, so a run starts its
  // report afresh as well as finding no work.
  EXPECT_EQ(VisibleFiles(dst), VisibleFiles(src));
  EXPECT_TRUE(Entries(TMainSyncForm::ReportDeletions).isEmpty());
  EXPECT_TRUE(Entries(TMainSyncForm::ReportAdded).isEmpty());
}

// The file system must tell letter case apart, or the second write of a pair would replace the
// first.
TEST_F(DeletionSafetyTest, OfTwoNamesDifferingInCaseTheExactOneIsKept) {
  // Either twin may come first in a folder's listing; the two folders try both.
  WriteFile(src + "/one/file.txt", "match", t_old);
  // "match" and "other" are both five bytes and carry the same time, so neither date nor size
  // gives a reason to copy. If the wrong twin were taken for the counterpart, no update would put
  // the text right again, and the contents show which file survived.
  WriteFile(dst + "/one/file.txt", "match", t_old);
  WriteFile(dst + "/one/File.txt", "other", t_old);
  WriteFile(src + "/two/File.txt", "match", t_old);
  WriteFile(dst + "/two/File.txt", "match", t_old);
  WriteFile(dst + "/two/file.txt", "other", t_old);
  Replicate();

  Synchronize();

  EXPECT_EQ(ReadFile(dst + "/one/file.txt"), "match");
  EXPECT_FALSE(QFileInfo::exists(dst + "/one/File.txt"));
  EXPECT_EQ(ReadFile(dst + "/two/File.txt"), "match");
  EXPECT_FALSE(QFileInfo::exists(dst + "/two/file.txt"));
  EXPECT_EQ(VisibleFiles(dst), VisibleFiles(src));
}

TEST_F(DeletionSafetyTest, TakingAFileOffTheUnMatchedListPrefersItsExactName) {
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  // No run takes place here. The flag is set by hand and AddReportEntry is called directly, so the
  // order of the entries is fixed instead of depending on a folder listing.
  form->Run.RunInProgress = true;
  const QString folder = dst + "/";
  // The text of the fifth argument decides what happens: "UnMatched Files" adds a line, "Delete
  // UnMatched Files" takes one off the UnMatched list. The third call names "file.txt", second in
  // the list; a search that took the first match ignoring case would remove "File.txt" instead.
  form->AddReportEntry("File.txt", folder, "5", "x", "UnMatched Files", 3);
  form->AddReportEntry("file.txt", folder, "5", "x", "UnMatched Files", 3);
  form->AddReportEntry("file.txt", folder, "5", "x", "Delete UnMatched Files", 3);
  const QStringList left = Entries(TMainSyncForm::ReportUnMatched);
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left[0].startsWith("File.txt ")) << left[0].toStdString();
  // A name found only in another letter case is still taken off.
  form->AddReportEntry("FILE.TXT", folder, "5", "x", "Delete UnMatched Files", 3);
  EXPECT_TRUE(Entries(TMainSyncForm::ReportUnMatched).isEmpty());
}

TEST_F(DeletionSafetyTest, NothingIsDeletedBelowASourceFolderThatCouldNotBeListed) {
  WriteFile(src + "/a.txt", "a", t_old);
  WriteFile(src + "/bad/b.txt", "b", t_old);
  WriteFile(src + "/bad/sub/c.txt", "c", t_old);
  WriteFile(dst + "/a.txt", "a", t_old);
  WriteFile(dst + "/junk.txt", "junk", t_old);
  WriteFile(dst + "/bad/b.txt", "b", t_old);
  WriteFile(dst + "/bad/extra.txt", "extra", t_old);
  WriteFile(dst + "/bad/sub/c.txt", "c", t_old);
  WriteFile(dst + "/bad/sub/old.txt", "old", t_old);
  WriteFile(dst + "/bad/gone/g.txt", "g", t_old);
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // The folder and its files stay on disk; only listing it fails. Read as an empty folder, it
  // would make everything in dst/bad look unmatched, the files with a source counterpart included.
  faulty.Fail(platform::FaultOp::kList, "src/bad", EIO);
  UseFaults(faulty);
  Replicate();
  // Taken before the run and compared as a whole, so a file added, changed or removed at any depth
  // of dst/bad shows up.
  const auto before = Tree(dst + "/bad");

  Synchronize();

  EXPECT_EQ(Tree(dst + "/bad"), before);
  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));  // the rest is still replicated
  EXPECT_TRUE(form->Run.OperationFailed);
  // The label is 22 characters and is padded to 26 before the path. The same line must stand once
  // in the error log and once in the synchronization log, so one failed folder is not reported
  // again at a later step.
  const QString said = QString("Folder Not Accessible:").leftJustified(26) + src + "/bad/";
  EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages).contains(said));
  EXPECT_EQ(ErrorLog().count(said), 1);
  EXPECT_EQ(SyncLog().count(said), 1);
  EXPECT_EQ(DeletedInLog(), QStringList{"junk.txt"});
}

TEST_F(DeletionSafetyTest, AnUnreadableSourceRootLeavesTheWholeTarget) {
  WriteFile(src + "/a.txt", "a", t_old);
  WriteFile(dst + "/a.txt", "a", t_old);
  WriteFile(dst + "/junk.txt", "junk", t_old);
  WriteFile(dst + "/old/x.txt", "x", t_old);
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // With the root itself failing there is no source name at all to compare with, so a.txt,
  // junk.txt and old would all count as strays.
  faulty.Fail(platform::FaultOp::kList, "/src", EIO);
  UseFaults(faulty);
  Replicate();
  const auto before = Tree(dst);

  Synchronize();

  EXPECT_EQ(Tree(dst), before);
  EXPECT_TRUE(form->Run.OperationFailed);
  EXPECT_TRUE(Entries(TMainSyncForm::ReportDeletions).isEmpty());
  EXPECT_TRUE(ErrorLog().contains(QString("Folder Not Accessible:").leftJustified(26) + src));
}

// Stands for a user who removes a source folder while the run is under way: the folder goes
// when the walk lists the source root's files, after the queue was laid out with it.
class VanishingPlatform : public platform::FaultPlatform {
 public:
  VanishingPlatform(platform::Platform& inner, QString root, QString doomed)
      : FaultPlatform(inner), root_(std::move(root)), doomed_(std::move(doomed)) {}
  // Asking for the subfolders of the doomed folder shows that the walk has reached it. The flag is
  // set before the call is passed on and stays set. QDir compares the paths, so a closing slash on
  // one side makes no difference.
  platform::Result<std::vector<std::string>> ListSubFolders(const std::string& path) override {
    if (QDir(QString::fromStdString(path)) == QDir(doomed_)) queued_ = true;
    return FaultPlatform::ListSubFolders(path);
  }
  platform::Result<std::vector<platform::DirEntry>> ListFolder(const std::string& path) override {
    // Both conditions are needed. Removing the folder at a root listing made before the walk had
    // seen it would test a folder that was never there. The removal comes before the call is
    // passed on, so this listing already lacks the folder; a repeat on later listings finds
    // nothing to remove.
    if (queued_ && QDir(QString::fromStdString(path)) == QDir(root_)) {
      QDir(doomed_).removeRecursively();
    }
    return FaultPlatform::ListFolder(path);
  }

 private:
  QString root_;
  QString doomed_;
  bool queued_ = false;
};

TEST_F(DeletionSafetyTest, TheTargetOfASourceFolderThatVanishedDuringTheRunStays) {
  WriteFile(src + "/a.txt", "a", t_old);
  WriteFile(src + "/gone/g.txt", "g", t_old);
  WriteFile(dst + "/a.txt", "a", t_old);
  WriteFile(dst + "/gone/g.txt", "g", t_old);
  WriteFile(dst + "/gone/h.txt", "h", t_old);
  WriteFile(dst + "/junk.txt", "junk", t_old);
  VanishingPlatform vanishing(platform::DefaultPlatform(), src, src + "/gone");
  UseFaults(vanishing);
  Replicate();

  Synchronize();

  // Checks the setup: had the folder not been removed, the expectations below would say nothing
  // about a vanished one. h.txt never had a source counterpart, so it stays only because the whole
  // folder is left alone.
  ASSERT_FALSE(QFileInfo::exists(src + "/gone"));
  EXPECT_EQ(ReadFile(dst + "/gone/g.txt"), "g");
  EXPECT_EQ(ReadFile(dst + "/gone/h.txt"), "h");
  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));
}

TEST_F(DeletionSafetyTest, AnUnreadableTargetFolderIsNeitherCopiedOverNorEmptied) {
  WriteFile(src + "/t/a.txt", "older source", t_old);
  WriteFile(src + "/t/new.txt", "new", t_old);
  WriteFile(dst + "/t/a.txt", "newer target", t_new);
  WriteFile(dst + "/t/keep.txt", "keep", t_old);
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // The target side fails this time. Taken for an empty folder, dst/t would make a.txt look
  // missing, and the older source would be copied over the newer target. new.txt must not arrive
  // either, since nothing is known of what the folder holds.
  faulty.Fail(platform::FaultOp::kList, "dst/t", EACCES);
  UseFaults(faulty);
  Replicate();

  Synchronize();

  EXPECT_EQ(ReadFile(dst + "/t/a.txt"), "newer target");
  EXPECT_EQ(ReadFile(dst + "/t/keep.txt"), "keep");
  EXPECT_FALSE(QFileInfo::exists(dst + "/t/new.txt"));
  EXPECT_TRUE(form->Run.OperationFailed);
  EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages)
                  .contains(QString("Folder Not Accessible:").leftJustified(26) + dst + "/t/"));
}

TEST_F(DeletionSafetyTest, TheLogNamesEveryDeletedFileAndFolderWhateverItsSwitches) {
  WriteFile(src + "/a.txt", "a", t_old);
  WriteFile(dst + "/a.txt", "a", t_old);
  WriteFile(dst + "/junk.txt", "junk", t_old);
  WriteFile(dst + "/old/x.txt", "x", t_old);
  WriteFile(dst + "/old/deeper/y.txt", "y", t_old);
  for (form::CheckBox* box :
       {&form->ReportAddedFilesCheck, &form->ReportUpdateFilesCheck, &form->ReportFileErrorsCheck,
        &form->ReportAppErrorsCheck, &form->ReportDirectoryCreationCheck,
        &form->ReportFileSizeCheck, &form->ReportFileDateCheck, &form->ReportFileTimeCheck}) {
    box->SetChecked(false);
  }
  Replicate();

  Synchronize();

  // The files inside a removed folder are named one by one, and so are the folders, at both
  // depths. None of the boxes cleared above may silence these lines.
  EXPECT_EQ(DeletedInLog(),
            (QStringList{"junk.txt", "old/", "old/deeper/", "old/deeper/y.txt", "old/x.txt"}));
  const QString log = SyncLog();
  // indexOf gives -1 for text that is not found, so a log without the completion line fails here
  // too.
  EXPECT_LT(log.indexOf("Deleted: "), log.indexOf("Synchronization Completed: "));
}

TEST_F(DeletionSafetyTest, ADeleteFromTheReportWindowAfterTheRunIsLoggedToo) {
  WriteFile(src + "/a.txt", "a", t_old);
  WriteFile(dst + "/a.txt", "a", t_old);
  WriteFile(dst + "/junk.txt", "junk", t_old);
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  // Replicate is not called, so this run only lists junk.txt and leaves it on disk for the
  // window's Delete.
  Synchronize();
  ASSERT_EQ(Entries(TMainSyncForm::ReportUnMatched).size(), 1);

  // Delete1Click is given no list or item. The page on show and the lines selected on it tell it
  // what to delete, so both are set before the call.
  form->ReportForm1->TabbedNotebook1.SetTabIndex(TMainSyncForm::ReportUnMatched);
  form->ReportForm1->List(TMainSyncForm::ReportUnMatched).SetSelected(0, true);
  form->Delete1Click(nullptr);

  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));
  EXPECT_EQ(DeletedInLog(), QStringList{"junk.txt"});
}

// After the run a folder above the target is swapped for a link to an outside tree of the
// same shape: the report window's Delete finds the run's root no longer the folder the run
// worked in, says so and deletes nothing, there or outside. Put back, the Delete works.
TEST_F(DeletionSafetyTest, ADeleteAfterTheTargetsParentWasSwappedForALinkDeletesNothing) {
  const QString parent = root.path() + "/parent";
  const QString outside = root.path() + "/outside";
  dst = parent + "/target";
  for (const QString& tree : {parent, outside}) {
    WriteFile(tree + "/target/a.txt", "a", t_old);
    WriteFile(tree + "/target/junk.txt", tree == parent ? "junk" : "outside junk", t_old);
    WriteFile(tree + "/target/old/x.txt", "x", t_old);
  }
  WriteFile(src + "/a.txt", "a", t_old);
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  Synchronize();
  form::ListBox& list = form->ReportForm1->List(TMainSyncForm::ReportUnMatched);
  ASSERT_EQ(list.Count(), 2) << list.Texts().join("\n").toStdString();  // junk.txt, old/
  const auto outside_before = Tree(outside);

  ASSERT_TRUE(QDir().rename(parent, parent + ".aside"));
  ASSERT_EQ(
      ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(parent).constData()), 0);
  form->ReportForm1->TabbedNotebook1.SetTabIndex(TMainSyncForm::ReportUnMatched);
  for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  form->Delete1Click(nullptr);

  EXPECT_EQ(Tree(outside), outside_before);
  EXPECT_EQ(ReadFile(parent + ".aside/target/junk.txt"), "junk");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages)
                  .join('\n')
                  .contains(QString("Not Deleted, Folder Changed:").leftJustified(26) + dst));

  // The folder back in its place: the same entries are deleted.
  ASSERT_TRUE(QFile::remove(parent));
  ASSERT_TRUE(QDir().rename(parent + ".aside", parent));
  for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  form->Delete1Click(nullptr);
  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/old"));
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "a");
  EXPECT_EQ(Tree(outside), outside_before);
}

TEST_F(DeletionSafetyTest, AnEntryReadFromAReportFileIsDeletedOnlyWhenItsNameIsClear) {
  WriteFile(src + "/a.txt", "a", t_old);
  WriteFile(dst + "/plain.txt", "plain", t_old);
  WriteFile(dst + "/foo", "foo", t_old);
  WriteFile(dst + "/foo ", "foo and a blank", t_old);
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  Synchronize();
  form->ReportForm1->TabbedNotebook1.SetTabIndex(TMainSyncForm::ReportUnMatched);
  ASSERT_EQ(Entries(TMainSyncForm::ReportUnMatched).size(), 3);
  const QString saved = root.path() + "/unmatched.QVR";
  ASSERT_TRUE(form->SaveReportFile(saved));
  // Emptied before loading, so the three lines counted below can only come from the saved file.
  // They then carry no more than their padded text, unlike lines left by a run.
  form->ReportForm1->List(TMainSyncForm::ReportUnMatched).Clear();
  form->LoadReportFile(saved);
  form::ListBox& list = form->ReportForm1->List(TMainSyncForm::ReportUnMatched);
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);

  form->Delete1Click(nullptr);

  EXPECT_FALSE(QFileInfo::exists(dst + "/plain.txt"));
  // "foo" and "foo " read alike once padded: neither is deleted, both stay listed.
  EXPECT_EQ(ReadFile(dst + "/foo"), "foo");
  EXPECT_EQ(ReadFile(dst + "/foo "), "foo and a blank");
  // Of the three selected lines only the one for plain.txt leaves the list, matching what happened
  // on disk.
  EXPECT_EQ(list.Count(), 2);
}

// The target sub-folder named after the source cannot be made (no access, or no room for
// it): the pair copies and deletes nothing, rather than replicating the target folder itself.
TEST_F(DeletionSafetyTest, ASubFolderTheSystemWillNotMakeLeavesTheTargetAsItWas) {
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  for (const int error : {EACCES, ENOSPC}) {
    WriteFile(src + "/new.txt", "new", t_new);
    WriteFile(dst + "/a.txt", "a", t_old);
    WriteFile(dst + "/b/c.txt", "c", t_old);
    faulty.ClearFaults();
    faulty.Fail(platform::FaultOp::kCreateFolder, "dst/src", error);
    UseFaults(faulty);
    form->CreateSubFolder.SetChecked(true);
    Replicate();
    const auto before = Tree(dst);

    Synchronize();

    EXPECT_EQ(Tree(dst), before) << error;
    EXPECT_TRUE(form->Run.OperationFailed) << error;
    const QString said = "Could not create/goto folder: " + dst + "/src";
    EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages).contains(said)) << error;
    EXPECT_EQ(ErrorLog().count(said), 1) << error;
    QFile::remove(home.Path() + "QVError.LOG");
  }
}

}  // namespace
}  // namespace qv::test
