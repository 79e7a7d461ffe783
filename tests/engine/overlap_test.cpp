// Source and target trees that overlap: a target inside the source is never copied into
// itself, and a source inside the target is never deleted as a stray of the target.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "engine/RunFixture.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

const QString kLeftOut = "Target folder left out of the source: ";
const QString kRefused = QString("Source Inside Target:").leftJustified(26);

class OverlapTest : public RunTest {
 protected:
  OverlapTest() {
    WriteFile(src + "/a.txt", "alpha", t_old);
    WriteFile(src + "/sub/b.txt", "bravo", t_old);
  }
  void Run(const QString& source, const QString& target) {
    form->DirectoryListBox1.SetDirectory(source);
    form->DirectoryListBox2.SetDirectory(target);
    form->SyncButton.Click();
  }
  void Replicate() {
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(0);  // no countdown
    form->ReplicateFolders.SetChecked(true);
  }
  QString ErrorLog() const { return QString::fromUtf8(ReadProgramFile("QVError.LOG")); }
  int Count(const QString& text, const QString& what) const { return text.count(what); }
};

// The target inside the source, reached by its own path, through a link from outside the
// source, and as the sub-folder named after the source: two runs, and the copy is the
// source's files once, never a copy of the copy.
TEST_F(OverlapTest, TargetInsideTheSourceIsLeftOutOfTheSourceWalk) {
  struct Case {
    const char* what;
    bool create_sub_folder;
    bool through_link;
    QString copy;  // where the copy of the source ends up, below src
  };
  const Case cases[] = {
      {"target folder in the source", false, false, "backup"},
      {"target reached through a link", false, true, "backup"},
      {"sub-folder named after the source", true, false, "backup/src"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(src + "/backup").removeRecursively();
    QFile::remove(root.path() + "/link");
    QFile::remove(home.Path() + "Quorvane.Log");
    QDir().mkpath(src + "/backup");
    QString target = src + "/backup";
    if (c.through_link) {
      ASSERT_TRUE(QFile::link(src + "/backup", root.path() + "/link"));
      target = root.path() + "/link";
    }
    form->CreateSubFolder.SetChecked(c.create_sub_folder);
    for (int run = 0; run < 2; ++run) Run(src, target);

    const QString copy = src + "/" + c.copy;
    EXPECT_EQ(ReadFile(copy + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(copy + "/sub/b.txt"), "bravo");
    // Only the source's own folders were walked.
    std::map<QString, QString> copied = Tree(src + "/backup");
    EXPECT_EQ(copied.size(), c.create_sub_folder ? 4u : 3u) << c.copy.toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy + "/backup"));
    EXPECT_FALSE(form->Run.OperationFailed);
    // Said once per run.
    EXPECT_EQ(Count(SyncLog(), kLeftOut), 2) << SyncLog().toStdString();
  }
}

// The target is the source's parent or the source itself (also when the sub-folder named
// after the source is the source): with replication on the run is refused before anything
// is copied or deleted.
TEST_F(OverlapTest, SourceInsideTheTargetIsNotRunWhenUnmatchedItemsWouldBeDeleted) {
  struct Case {
    const char* what;
    bool create_sub_folder;
    QString target;
  };
  const Case cases[] = {
      {"target is the source's parent", false, root.path()},
      {"target is the source", false, src},
      {"the sub-folder named after the source is the source", true, root.path()},
  };
  WriteFile(root.path() + "/other.txt", "other", t_old);
  Replicate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->CreateSubFolder.SetChecked(c.create_sub_folder);
    const auto before = Tree(root.path());
    Run(src, c.target);

    EXPECT_EQ(Tree(root.path()), before);
    EXPECT_TRUE(form->Run.OperationFailed);
    EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages).contains(kRefused + src));
    EXPECT_TRUE(Entries(TMainSyncForm::ReportDeletions).isEmpty());
    EXPECT_TRUE(SyncLog().contains(kRefused + src));
    EXPECT_EQ(form->StatusPanel.Caption(), "Done: There are messages!");
  }
  EXPECT_EQ(Count(ErrorLog(), kRefused + src), 3);
}

// Without replication the run goes on, but the source folder, an UnMatched folder of the
// target, cannot be deleted from the report window.
TEST_F(OverlapTest, SourceInsideTheTargetIsNeverDeletedFromTheReport) {
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  WriteFile(root.path() + "/stray/c.txt", "stray", t_old);
  Run(src, root.path());

  EXPECT_EQ(ReadFile(root.path() + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(root.path() + "/sub/b.txt"), "bravo");
  form::ListBox& list = form->ReportForm1->List(TMainSyncForm::ReportUnMatched);
  form->ReportForm1->TabbedNotebook1.SetTabIndex(TMainSyncForm::ReportUnMatched);
  for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  form->Delete1Click(nullptr);

  EXPECT_EQ(ReadFile(src + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(src + "/sub/b.txt"), "bravo");
  // What the user chose to delete apart from the source went.
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/stray"));
}

}  // namespace
}  // namespace qv::test
