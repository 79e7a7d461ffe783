// Replication: unmatched target items are collected during the walk and deleted after the
// countdown warning, so that the target ends as an exact copy of the source.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ui/DelTFrm.h"
#include "engine/RunFixture.h"
#include "form/Services.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

// The tests share one shape: build the trees, set the options, run Synchronize or PreReport, then
// look at the disk and at the report lists. The deletion warning is a modal form, so its answer
// has to be installed with OnWarning before the run starts.
class ReplicateTest : public RunTest {
 protected:
  // Lies outside the target and is reachable from it only through the link MakeTrees plants in
  // old, so a lost file here means the deletion followed that link.
  ReplicateTest() { outside = root.path() + "/outside"; }

  // Leaves four unmatched entries at the end of a walk: junk.txt, sub/stale.txt, old and
  // old/deeper. What lies inside the two folders shows up only among the deletions, once the
  // folders are emptied.
  void MakeTrees() {
    WriteFile(src + "/a.txt", "alpha-new", t_new);
    WriteFile(src + "/sub/b.txt", "bravo", t_new);
    WriteFile(src + "/.hidden/h.txt", "hidden source", t_new);
    WriteFile(dst + "/a.txt", "alpha", t_old);
    WriteFile(dst + "/junk.txt", "junk", t_old);
    WriteFile(dst + "/sub/stale.txt", "stale", t_old);
    WriteFile(dst + "/old/x.txt", "x", t_old);
    WriteFile(dst + "/old/deeper/y.txt", "y", t_old);
    WriteFile(dst + "/.keep/k.txt", "hidden target", t_old);
    WriteFile(outside + "/precious.txt", "precious", t_old);
    // A read-only file has to go like the others; the exact-copy test looks for it among the
    // deletions.
    QFile::setPermissions(dst + "/junk.txt", QFileDevice::ReadOwner);  // read-only
    // The deletion must remove the link itself and leave the folder behind it alone. A failing
    // ASSERT returns from this helper only, not from the test that called it.
    ASSERT_TRUE(QFile::link(outside, dst + "/old/link"));
    // Hidden items not taken: the hidden folders of both sides are left out of the walk.
    form->CheckHidden.SetChecked(false);
  }

  // Replication switched on as the settings file would, with the given warning delay.
  void Replicate(int delay) {
    form->SetDeleteUnmatchedQuietly(true);
    // With 0 the run deletes without showing the warning. With 5 the warning opens showing 5, and
    // each tick of Timer1 takes one off.
    form->DeleteUnmatched.SetTag(delay);
    form->ReplicateFolders.SetChecked(true);
  }

  // Answers the deletion warning when it appears; counts the warnings shown.
  void OnWarning(std::function<void(engine::TFileDelTimer&)> answer) {
    // The hook is called for modal forms of different kinds, so the cast picks out the deletion
    // warning and others are neither counted nor answered.
    form::Services::App().OnModalStarted = [this, answer](form::Form& f) {
      if (auto* w = dynamic_cast<engine::TFileDelTimer*>(&f)) {
        ++warnings;
        answer(*w);
      }
    };
  }
  // The hook sits in the application object and captures this, so it must be cleared before the
  // fixture is gone.
  ~ReplicateTest() override { form::Services::App().OnModalStarted = nullptr; }

  QString outside;
  int warnings = 0;
};

TEST_F(ReplicateTest, WithoutWarningTheTargetBecomesAnExactCopy) {
  MakeTrees();
  WriteFile(dst + "/odd---name.txt", "a file, not a folder entry", t_old);
  Replicate(0);
  // No warning is expected. Should one come, the click closes it, and the test fails on its checks
  // instead of waiting in a modal form.
  OnWarning([](engine::TFileDelTimer& w) { w.Button2.Click(); });

  Synchronize();

  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(VisibleFiles(dst), VisibleFiles(src));
  EXPECT_FALSE(QFileInfo::exists(dst + "/old"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/.keep/k.txt"));  // hidden folders are never touched
  EXPECT_EQ(ReadFile(outside + "/precious.txt"), "precious");
  const QStringList deletions = Entries(TMainSyncForm::ReportDeletions);
  for (const QString name :
       {"junk.txt", "stale.txt", "x.txt", "y.txt", "link", "deeper", "old", "odd---name.txt"}) {
    // The anchor and the blank after the name make the match a whole first column, and the escape
    // keeps the dot literal. A size of 1 means the item was reported as deleted once, neither
    // missed nor repeated.
    EXPECT_TRUE(deletions.filter(QRegularExpression("^" + QRegularExpression::escape(name) + "\\s"))
                    .size() == 1)
        << name.toStdString() << "\n"
        << deletions.join("\n").toStdString();
  }
  // Entries leave the UnMatched list as their items are deleted, so a complete deletion empties
  // it.
  EXPECT_TRUE(Entries(TMainSyncForm::ReportUnMatched).isEmpty());
  EXPECT_FALSE(form->Run.OperationFailed);
  // The walk and the deletion pass through sub-folders, some of which no longer exist; the target
  // pane must end up back at the target itself.
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);
}

TEST_F(ReplicateTest, CancelledWarningDeletesNothing) {
  MakeTrees();
  Replicate(5);
  OnWarning([](engine::TFileDelTimer& w) {
    EXPECT_EQ(w.Label4.Caption(), "5");
    EXPECT_TRUE(w.ManualDeleteUnMatched.Enabled());
    w.Button2.Click();
  });

  Synchronize();

  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(QFileInfo::exists(dst + "/junk.txt"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/old/deeper/y.txt"));
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha-new");  // the copy itself still ran
  // The list stays for the user to inspect: junk.txt, stale.txt and the two folders.
  EXPECT_EQ(Entries(TMainSyncForm::ReportUnMatched).size(), 4);
  EXPECT_TRUE(Entries(TMainSyncForm::ReportDeletions).isEmpty());
}

TEST_F(ReplicateTest, WarningLeftAloneRunsOutAndDeletes) {
  MakeTrees();
  Replicate(2);
  // A delay of 2 takes two ticks: the first brings the label from 2 to 1, the second runs the
  // countdown out and closes the warning as consent.
  OnWarning([](engine::TFileDelTimer& w) {
    w.Timer1.Fire();
    EXPECT_EQ(w.Label4.Caption(), "1");
    w.Timer1.Fire();
  });
  Synchronize();
  EXPECT_EQ(warnings, 1);
  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/old"));
}

TEST_F(ReplicateTest, PreReportListsUnmatchedItemsButNeverDeletes) {
  MakeTrees();
  // In a real run a delay of 0 deletes without asking, so an unchanged tree shows that the report
  // itself holds the deletion back.
  Replicate(0);
  const auto before = Tree(dst);
  PreReport();
  EXPECT_EQ(Tree(dst), before);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(Entries(TMainSyncForm::ReportUnMatched).size(), 4);
}

// The UnMatched list keeps exactly the target files nothing matched, in listing order, also
// where names differ only in letter case or end in blanks (alike lines for the removal).
TEST_F(ReplicateTest, PreReportListsExactlyTheUnmatchedFilesOfEachFolder) {
  struct Case {
    const char* folder;
    std::vector<const char*> source;
    std::vector<const char*> target;
  };
  // In /alike the source's alike.txt takes only the target file of the same letter case, which
  // leaves Alike.txt and other.txt. In /blank the source's name with the trailing blank leaves x
  // and y. The file system must tell letter cases apart for this.
  const Case cases[] = {
      {"/plain", {"a.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt", "d.txt"}},
      {"/alike", {"alike.txt"}, {"Alike.txt", "alike.txt", "other.txt"}},
      {"/blank", {"x "}, {"x", "x ", "y"}},
  };
  for (const Case& c : cases) {
    // Both sides get the same content and time, so matched files need no copy and only the
    // matching of names decides what is listed.
    for (const char* name : c.source) WriteFile(src + c.folder + "/" + name, "same", t_old);
    for (const char* name : c.target) WriteFile(dst + c.folder + "/" + name, "same", t_old);
  }
  Replicate(0);
  PreReport();
  QStringList names;
  for (const QString& line : Entries(TMainSyncForm::ReportUnMatched)) {
    const QStringList fields = line.split('\t');
    // The first tab field is the padded name and the last is the folder, so b.txt in /plain
    // becomes b.txt@plain.
    names << fields.front().trimmed() + "@" + QDir(fields.back()).dirName();
  }
  // Sorting removes the dependence on the order in which folders are walked; the capital in
  // Alike.txt puts it first.
  names.sort();
  EXPECT_EQ(names.join(",").toStdString(),
            "Alike.txt@alike,b.txt@plain,d.txt@plain,other.txt@alike,x@blank,y@blank");
}

TEST_F(ReplicateTest, ADeletionThatFailsIsReportedAndTheEntryStaysListed) {
  MakeTrees();
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // Only the deletion of junk.txt fails. The run must go on past it, so stale.txt still has to
  // disappear.
  faulty.Fail(platform::FaultOp::kDeleteFile, "junk.txt", EACCES);
  MakeWindow(&faulty);
  // The faulty platform comes with a new window, so the options the test relies on are set again.
  form->ApplySettingsDefaults();
  form->DisplayMessages.SetChecked(false);
  form->CreateSubFolder.SetChecked(false);
  Replicate(0);

  Synchronize();

  EXPECT_TRUE(QFileInfo::exists(dst + "/junk.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/sub/stale.txt"));
  EXPECT_TRUE(
      Entries(TMainSyncForm::ReportMessages).contains("Cannot Delete File " + dst + "/junk.txt!"));
  const QStringList left = Entries(TMainSyncForm::ReportUnMatched);
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left[0].startsWith("junk.txt"));
  EXPECT_TRUE(form->Run.OperationFailed);
  EXPECT_EQ(form->StatusPanel.Caption(), "Done: There are messages!");
}

// The source's nofiles holds a folder but no file of its own. A walk that passed over such folders
// without listing the target side would leave extra.txt behind.
TEST_F(ReplicateTest, AnExistingTargetFolderOfAFilelessSourceFolderIsEmptiedToo) {
  QDir().mkpath(src + "/nofiles/inner");
  WriteFile(src + "/nofiles/inner/i.txt", "inner", t_new);
  WriteFile(dst + "/nofiles/extra.txt", "extra", t_old);
  Replicate(0);
  Synchronize();
  EXPECT_EQ(VisibleFiles(dst), VisibleFiles(src));
}

TEST_F(ReplicateTest, WithoutSubFoldersTargetFoldersAreNeverListedOrDeleted) {
  MakeTrees();
  Replicate(0);
  // Only the top folder is compared now: junk.txt goes, while stale.txt and the whole of old stay,
  // although neither has a match in the source.
  form->IncludeSubFolderOption.SetChecked(false);
  Synchronize();
  EXPECT_TRUE(QFileInfo::exists(dst + "/old/x.txt"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/sub/stale.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/junk.txt"));
}

}  // namespace
}  // namespace qv::test
