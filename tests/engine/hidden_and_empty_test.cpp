// Whole Synchronize commands on trees as a user's home folder holds them: hidden folders
// (walked with hidden items taken, left alone without), folders that hold only empty files,
// and a source file rewritten between its listing and its copy.
#include <gtest/gtest.h>

#include <QObject>

#include "engine/RunFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

class HiddenAndEmptyTest : public RunTest {
 protected:
  // A home folder in small: settings in dot-folders, a hidden file, plain folders.
  void MakeHome() {
    WriteFile(src + "/.config/app/settings.ini", "[main]\nx=1\n", t_new);
    WriteFile(src + "/.ssh/config", "Host *\n", t_new);
    WriteFile(src + "/.local/share/app/data.db", "rows", t_new);
    WriteFile(src + "/.bashrc", "alias ll='ls -l'\n", t_new);
    WriteFile(src + "/Documents/letter.txt", "Dear", t_new);
    // Temporaries of the program are never synchronized, whatever their kind.
    WriteFile(src + "/.quorvane-Ab12Cd.tmp/left.txt", "left over", t_new);
  }
  void Replicate() {
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(0);
    form->ReplicateFolders.SetChecked(true);
  }
  QString ErrorLog() const { return QString::fromUtf8(ReadProgramFile("QVError.LOG")); }
};

TEST_F(HiddenAndEmptyTest, HiddenFoldersAreWalkedExactlyWhenHiddenItemsAreTaken) {
  struct Case {
    const char* name;
    bool hidden;
    bool replicate;
    std::map<QString, QString> expected;  // the target's tree afterwards
  };
  const QString n = " @" + t_new.toString(Qt::ISODateWithMs);
  const QString o = " @" + t_old.toString(Qt::ISODateWithMs);
  const std::map<QString, QString> home_copy = {
      {".bashrc", "alias ll='ls -l'\n" + n},
      {".config/", ""},
      {".config/app/", ""},
      {".config/app/settings.ini", "[main]\nx=1\n" + n},
      {".local/", ""},
      {".local/share/", ""},
      {".local/share/app/", ""},
      {".local/share/app/data.db", "rows" + n},
      {".ssh/", ""},
      {".ssh/config", "Host *\n" + n},
      {"Documents/", ""},
      {"Documents/letter.txt", "Dear" + n},
  };
  // The target's own hidden folder, without a source counterpart.
  const std::map<QString, QString> target_git = {{".git/", ""}, {".git/HEAD", "ref" + o}};
  auto with = [](std::map<QString, QString> a, const std::map<QString, QString>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::map<QString, QString> visible_copy = {{"Documents/", ""},
                                                   {"Documents/letter.txt", "Dear" + n}};
  const std::vector<Case> cases = {
      {"hidden taken: every dot-folder is copied", true, false, with(home_copy, target_git)},
      {"hidden not taken: dot-folders and hidden files stay out", false, false,
       with(visible_copy, target_git)},
      {"replication with hidden taken: an exact copy, the target's own .git goes", true, true,
       home_copy},
      // Replication takes hidden files of the folders it walks, but never enters a hidden
      // folder; a hidden target folder is then not unmatched, it was never looked at.
      {"replication without hidden: hidden folders on both sides are left alone", false, true,
       with(with(visible_copy, {{".bashrc", "alias ll='ls -l'\n" + n}}), target_git)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    MakeHome();
    WriteFile(dst + "/.git/HEAD", "ref", t_old);
    MakeWindow();
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
    form->CheckHidden.SetChecked(c.hidden);
    if (c.replicate) Replicate();

    Synchronize();

    EXPECT_EQ(Tree(dst), c.expected);
    EXPECT_FALSE(form->Run.OperationFailed);
    // Nothing hidden is ever offered for deletion without hidden items taken.
    if (!c.hidden) {
      for (const QString& entry :
           Entries(TMainSyncForm::ReportUnMatched) + Entries(TMainSyncForm::ReportDeletions)) {
        EXPECT_FALSE(entry.contains(".git")) << entry.toStdString();
      }
    }
  }
}

TEST_F(HiddenAndEmptyTest, TheProgramsTemporaryFolderInsideTheSourceIsNeverCopied) {
  WriteFile(src + "/.config/quorvane/QV30.INI", "[File Options]\r\n", t_new);
  WriteFile(src + "/.config/quorvane/QVTEMP00/work.tmp", "in the making", t_new);
  form->TempFolder = src + "/.config/quorvane/QVTEMP00";
  // Its counterpart in the target is not unmatched: the walk left its source out.
  WriteFile(dst + "/.config/quorvane/QVTEMP00/other.tmp", "kept", t_old);
  Replicate();
  Synchronize();
  EXPECT_EQ(ReadFile(dst + "/.config/quorvane/QV30.INI"), "[File Options]\r\n");
  EXPECT_FALSE(QFileInfo::exists(dst + "/.config/quorvane/QVTEMP00/work.tmp"));
  EXPECT_EQ(ReadFile(dst + "/.config/quorvane/QVTEMP00/other.tmp"), "kept");
  EXPECT_FALSE(form->Run.OperationFailed);
}

TEST_F(HiddenAndEmptyTest, AFolderHoldingOnlyEmptyFilesIsAddedAndUpdated) {
  // A package folder: an empty marker file alone, and one beside another empty file.
  WriteFile(src + "/pkg/__init__.py", "", t_old);
  WriteFile(src + "/pkg/sub/__init__.py", "", t_old);
  WriteFile(src + "/pkg/sub/py.typed", "", t_old);
  Synchronize();
  for (const QString rel : {"/pkg/__init__.py", "/pkg/sub/__init__.py", "/pkg/sub/py.typed"}) {
    EXPECT_TRUE(QFileInfo::exists(dst + rel)) << rel.toStdString();
    EXPECT_EQ(QFileInfo(dst + rel).lastModified(), t_old) << rel.toStdString();
  }
  EXPECT_EQ(form->Run.FilesAdded, 3);
  EXPECT_TRUE(SyncLog().contains("  Added: __init__.py")) << SyncLog().toStdString();

  // Touched: still empty, newer.
  WriteFile(src + "/pkg/sub/__init__.py", "", t_new);
  Synchronize();
  EXPECT_EQ(QFileInfo(dst + "/pkg/sub/__init__.py").lastModified(), t_new);
  EXPECT_EQ(form->Run.FilesUpdated, 1);
  EXPECT_TRUE(SyncLog().contains("Updated: __init__.py")) << SyncLog().toStdString();
}

TEST_F(HiddenAndEmptyTest, ASourceRewrittenBeforeItsCopyIsStampedWithTheTimeOfWhatWasRead) {
  // Listed at t_old; rewritten within the same two seconds (equal as DOS times) once the
  // folder's listing is made, before the copies. Copies made ahead by the platform and copies
  // made at their row follow the same rule.
  struct Case {
    const char* name;
    bool copies_ahead;
  };
  const QDateTime rewritten = t_old.addMSecs(1250);
  for (const Case& c : {Case{"copies made ahead", true}, Case{"copies made at the row", false}}) {
    SCOPED_TRACE(c.name);
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    WriteFile(src + "/busy.log", "first", t_old);
    WriteFile(src + "/still.txt", "still", t_old);
    // The fault platform makes no copies ahead.
    platform::FaultPlatform faults(platform::DefaultPlatform());
    MakeWindow(c.copies_ahead ? nullptr : &faults);
    form->ApplySettingsDefaults();
    form->DisplayMessages.SetChecked(false);
    form->CreateSubFolder.SetChecked(false);
    bool done = false;
    QObject::connect(&form->StatusPanel, &form::Control::changed, [&] {
      if (done || !form->StatusPanel.Caption().startsWith("Synchronizing folder: ")) return;
      done = true;
      WriteFile(src + "/busy.log", "second, longer", rewritten);
    });

    Synchronize();

    ASSERT_TRUE(done);
    EXPECT_EQ(ReadFile(dst + "/busy.log"), "second, longer");
    EXPECT_EQ(QFileInfo(dst + "/busy.log").lastModified(), rewritten);
    EXPECT_EQ(QFileInfo(dst + "/still.txt").lastModified(), t_old);
    const QString line = "File Changed During Copy: " + src + "/busy.log";
    EXPECT_TRUE(ErrorLog().contains(line)) << ErrorLog().toStdString();
    EXPECT_FALSE(ErrorLog().contains("still.txt"));
    EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages).contains(line));
    EXPECT_EQ(form->Run.FilesAdded, 2);

    // The next run finds the pair up to date: no update, no size discrepancy.
    form->Run.FilesAdded = 0;
    Synchronize();
    EXPECT_EQ(form->Run.FilesAdded + form->Run.FilesUpdated, 0);
    EXPECT_TRUE(Entries(TMainSyncForm::ReportMessages).isEmpty())
        << Entries(TMainSyncForm::ReportMessages).join("\n").toStdString();
    form.reset();  // before the platform it works on
    QFile::remove(home.Path() + "QVError.LOG");
  }
}

}  // namespace
}  // namespace qv::test
