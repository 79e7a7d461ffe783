// The batch runner: a row applied to the folders and options, the drive token, the run-mode
// display, and whole batch runs through the Synchronize command on real folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "batch/BatchRows.h"
#include "batch/Scramble.h"
#include "platform/Platform.h"

namespace qv::test {
namespace {

using namespace batch;
using ui::TMainSyncForm;

class BatchRunnerTest : public StartedWindowTest {
 protected:
  BatchRunnerTest() {
    // No deletion warning countdown in these runs.
    WriteIni("[File Options]\r\nDeleteUnmatchedWarningDelay=0\r\n");
    Start();
    form->DisplayMessages.SetChecked(false);
  }
  // Loads rows into the run grid as the run page's Open button does.
  void Load(const std::vector<BatchRow>& rows) {
    const QString path = data.path() + "/Run.SNC";
    WriteBatch(path, "Test batch", rows);
    services.dialogs.open_answers.push_back(path);
    form->OpenBatchForSync.Click();
  }
  QStringList Messages() const { return Entries(TMainSyncForm::ReportMessages); }
  // Every file and folder below a folder (folders end in "/"), sorted.
  static QStringList Listing(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      const QString rel = QDir(folder).relativeFilePath(it.filePath());
      names << (it.fileInfo().isDir() ? rel + "/" : rel);
    }
    names.sort();
    return names;
  }
  static QString NotAccessible(const QString& folder) {
    return QString("Folder Not Accessible:").leftJustified(26) + folder;
  }
};

TEST_F(BatchRunnerTest, ThreeItemsRunEachWithItsOwnOptionsAndTheUnrunnableOneIsReportedOnce) {
  const QString s1 = Folder("s1"), d1 = Folder("d1"), s3 = Folder("s3"), d3 = Folder("d3");
  const QString gone = data.path() + "/gone";
  for (const QString& s : {s1, s3}) {
    WriteFile(s + "/a.txt", "text");
    WriteFile(s + "/b.dat", "data");
  }
  Load({DefaultRow(1, s1, d1, {{kIncludeString, "*.txt"}}), DefaultRow(2, gone, Folder("d2")),
        DefaultRow(3, s3, d3, {{kIncludeString, "*.dat"}, {kMinFileSize, "0"}})});
  ASSERT_TRUE(form->RunBatchList.Checked());
  form->Run.OperationFailed = false;
  form->SyncButton.Click();

  EXPECT_TRUE(QFile::exists(d1 + "/a.txt"));
  EXPECT_FALSE(QFile::exists(d1 + "/b.dat"));
  EXPECT_FALSE(QFile::exists(d3 + "/a.txt"));
  EXPECT_TRUE(QFile::exists(d3 + "/b.dat"));
  EXPECT_EQ(Messages().filter("Folder Not Accessible:"), QStringList({NotAccessible(gone)}));
  // After the run row 1 is current again and its options are in force.
  EXPECT_EQ(form->BatchSyncGrid.Row(), 1);
  EXPECT_EQ(form->IncludeString.Text(), "*.txt");
  EXPECT_TRUE(form->RunBatchList.Checked());
}

// A row whose source is gone is not done: the run fails, the error log and the run's log
// say so once (applying the row outside a run only lists the message), and the other rows
// run.
TEST_F(BatchRunnerTest, AnItemWhoseSourceIsGoneFailsTheRunAndTheOthersStillRun) {
  const QString s2 = Folder("s2"), d2 = Folder("d2"), s3 = Folder("s3"), d3 = Folder("d3");
  const QString gone = data.path() + "/gone";
  WriteFile(s2 + "/a.txt", "two");
  WriteFile(s3 + "/a.txt", "three");
  Load({DefaultRow(1, gone, Folder("d1")), DefaultRow(2, s2, d2), DefaultRow(3, s3, d3)});
  ASSERT_TRUE(form->RunBatchList.Checked());
  EXPECT_EQ(Messages(), QStringList({NotAccessible(gone)}));
  EXPECT_FALSE(QFile::exists(home.Path() + "QVError.LOG"));
  form->Run.OperationFailed = false;
  form->SyncButton.Click();

  EXPECT_EQ(ReadFile(d2 + "/a.txt"), "two");
  EXPECT_EQ(ReadFile(d3 + "/a.txt"), "three");
  EXPECT_TRUE(form->Run.OperationFailed);
  EXPECT_EQ(QString::fromUtf8(ReadProgramFile("QVError.LOG")).count(NotAccessible(gone)), 1);
  EXPECT_TRUE(QString::fromUtf8(ReadProgramFile("Quorvane.Log")).contains(NotAccessible(gone)));
  const QString not_run = "Batch Item Not Run: item 1, " + gone + " into " + data.path() + "/d1";
  EXPECT_EQ(Messages(), QStringList({NotAccessible(gone), not_run}));
  EXPECT_EQ(QString::fromUtf8(ReadProgramFile("QVError.LOG")).count(not_run), 1);
}

// Each item's trees are looked at as it is queued, on the folder it really writes into: a
// refused item (its source inside its target, with unmatched items to delete) leaves every
// tree as it was, a target inside the source never nests, and the other items run.
TEST_F(BatchRunnerTest, OverlappingTreesOfAnItemAreJudgedOnTheFolderItWritesInto) {
  const QString outer = Folder("outer"), inner = Folder("outer/inner");
  const QString s2 = Folder("s2"), d2 = Folder("d2"), s3 = Folder("s3");
  WriteFile(inner + "/a.txt", "inner");
  WriteFile(outer + "/stray.txt", "stray");
  WriteFile(s2 + "/a.txt", "two");
  WriteFile(d2 + "/keep/k.txt", "keep");
  WriteFile(s3 + "/a.txt", "three");
  WriteFile(s3 + "/sub/b.txt", "bee");
  form->UseReportForm.SetChecked(true);
  form->ListUnMatchedFiles.SetChecked(true);
  Load({DefaultRow(1, inner, outer, {{kDeleteUnmatched, "-1"}, {kReplicateFolders, "-1"}}),
        DefaultRow(2, s2, d2), DefaultRow(3, s3, s3 + "/backup", {{kCreateSubFolder, "-1"}})});
  const QStringList outer_before = Listing(outer);
  for (int run = 0; run < 2; ++run) {
    form->Run.OperationFailed = false;
    form->SyncButton.Click();
    EXPECT_TRUE(form->Run.OperationFailed);
  }

  EXPECT_EQ(Listing(outer), outer_before);
  EXPECT_TRUE(Messages().contains(QString("Source Inside Target:").leftJustified(26) + inner));
  // The item after the refused one deletes nothing: its target keeps what the source lacks.
  EXPECT_EQ(ReadFile(d2 + "/a.txt"), "two");
  EXPECT_EQ(ReadFile(d2 + "/keep/k.txt"), "keep");
  EXPECT_EQ(Listing(s3 + "/backup"), QStringList({"s3/", "s3/a.txt", "s3/sub/", "s3/sub/b.txt"}));
}

TEST_F(BatchRunnerTest, DeleteUnmatchedOfABatchItemEmptiesTheTargetOfWhatTheSourceLacks) {
  const QString s = Folder("s"), d = Folder("d");
  WriteFile(s + "/keep.txt", "new");
  WriteFile(d + "/keep.txt", "old");
  WriteFile(d + "/stale.txt", "stale");
  Load({DefaultRow(1, s, d, {{kDeleteUnmatched, "-1"}})});
  EXPECT_TRUE(form->DeleteUnmatched.Checked());
  // No replicate notice was shown for a batch item.
  EXPECT_TRUE(services.boxes.shown.empty());
  form->SyncButton.Click();
  EXPECT_TRUE(QFile::exists(d + "/keep.txt"));
  EXPECT_FALSE(QFile::exists(d + "/stale.txt"));
  // The row took the deletion warning delay in force.
  EXPECT_EQ(form->BatchSyncGrid.Cell(kDeleteWarningDelay, 1), "0");
}

TEST_F(BatchRunnerTest, AnItemDeletesOnlyItsOwnUnmatchedEntries) {
  // Item 1 lists its unmatched items but does not delete them; item 2 deletes its own. The
  // two targets are distinct, and each holds an item its source lacks.
  const QString s1 = Folder("s1"), d1 = Folder("d1"), s2 = Folder("s2"), d2 = Folder("d2");
  WriteFile(s1 + "/a.txt", "a");
  WriteFile(d1 + "/stray.txt", "left by item 1");
  WriteFile(d1 + "/keep/k.txt", "k");
  WriteFile(s2 + "/b.txt", "b");
  WriteFile(d2 + "/stale.txt", "stale");
  WriteFile(d2 + "/old/o.txt", "o");
  form->ListUnMatchedFiles.SetChecked(true);
  Load({DefaultRow(1, s1, d1), DefaultRow(2, s2, d2, {{kDeleteUnmatched, "-1"}})});
  form->SyncButton.Click();
  EXPECT_EQ(Listing(d1), QStringList({"a.txt", "keep/", "keep/k.txt", "stray.txt"}));
  EXPECT_EQ(Listing(d2), QStringList({"b.txt"}));
}

TEST_F(BatchRunnerTest, DriveTokenStandsForTheMountPointOfTheListsFolder) {
  const QString s = Folder("token/src"), d = Folder("token/dst");
  platform::Platform& fs = platform::DefaultPlatform();
  const QString mount = QString::fromStdString(fs.MountPointOf(s.toStdString()));
  ASSERT_TRUE(s.startsWith(mount));
  form->DirectoryListBox1.SetDirectory(data.path());
  form->DirectoryListBox2.SetDirectory(data.path());
  const QString source_token = "/Zelmor7/" + s.mid(mount.size());
  QString target_token = "\\Zelmor7\\" + d.mid(mount.size());
  target_token.replace('/', '\\');
  Load({DefaultRow(1, source_token, target_token)});
  EXPECT_EQ(form->DirectoryListBox1.Directory(), s);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), d);
  EXPECT_EQ(form->BatchSyncGrid.Cell(kSourceFolder, 1), s);
  EXPECT_EQ(form->BatchSyncGrid.Cell(kTargetFolder, 1), d);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(BatchRunnerTest, ApplyingARowReportsFoldersThatCannotBeReached) {
  const QString s = Folder("s"), d = Folder("d");
  const QString gone = data.path() + "/gone";
  const QString new_target = d + "/made/by/run";
  Load({DefaultRow(1, s, d), DefaultRow(2, gone, d, {{kIncludeString, "*.two"}}),
        DefaultRow(3, s, new_target)});
  ASSERT_TRUE(form->RunBatchList.Checked());
  // A missing source: one report, the target is not tried, the options still come.
  EXPECT_EQ(form->InitiateBatchItem(2), 1);
  EXPECT_EQ(Messages(), QStringList({NotAccessible(gone)}));
  EXPECT_EQ(form->IncludeString.Text(), "*.two");
  // A missing target on a mounted file system is the run's to make: no report.
  EXPECT_EQ(form->InitiateBatchItem(3), 0);
  EXPECT_EQ(Messages().size(), 1);
  EXPECT_EQ(form->BatchSyncGrid.Cell(kTargetFolder, 3), new_target);
  EXPECT_EQ(form->BatchSyncGrid.Row(), 3);
  // An empty row ends batch mode.
  EXPECT_EQ(form->InitiateBatchItem(5), -1);
  EXPECT_FALSE(form->RunBatchList.Checked());
}

TEST_F(BatchRunnerTest, WithRowOneEmptyNoRowIsApplied) {
  const QString s = Folder("s"), d = Folder("d");
  Load({DefaultRow(1, s, d)});
  form->BatchSyncGrid.SetRowTexts(1, {});
  BatchRow third = DefaultRow(3, s, d, {{kIncludeString, "*.three"}});
  form->BatchSyncGrid.SetRowTexts(3, QStringList(third.begin(), third.end()));
  form->BatchSyncGrid.UserSelectRow(3);
  EXPECT_FALSE(form->RunBatchList.Enabled());
  EXPECT_FALSE(form->RunBatchList.Checked());
  EXPECT_NE(form->IncludeString.Text(), "*.three");
}

TEST_F(BatchRunnerTest, RowOptionsOverwriteTheControls) {
  const QString s = Folder("s"), d = Folder("d");
  struct Case {
    std::vector<std::pair<int, QString>> fields;
    std::function<bool(const TMainSyncForm&)> holds;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{{kDateMode, "2"}, {kPastDaysCount, "7"}},
       [](auto& f) { return f.UseDatesNoDays.Checked() && f.PastDaysCount.Text() == "7"; },
       "Today and Past with 7 days"},
      {{{kDateMode, "1"}, {kUseDateFrom, "01/02/03"}, {kUseDateTo, "04/05/06"}},
       [](auto& f) {
         return f.UseDatesFromTo.Checked() && f.UseDateFrom.Text() == "01/02/03" &&
                f.UseDateTo.Text() == "04/05/06";
       },
       "From-To with its dates"},
      {{{kDateMode, ""}},
       [](auto& f) { return f.UseDatesFromTo.Checked(); },
       "an empty date mode keeps the previous row's"},
      {{{kFileAttributes, "33"}},
       [](auto& f) {
         return f.CheckArchive.Checked() && f.CheckReadOnly.Checked() && !f.CheckSystem.Checked() &&
                !f.CheckHidden.Checked();
       },
       "attribute mask"},
      {{{kReportLogOverwrite, ""}, {kReportLogOverwrite2, "-1"}},
       [](auto& f) { return !f.ReportLogOverwrite.Checked(); },
       "column 20 decides"},
      {{{kAddFilesOption, "1"}, {kUpdateFilesOption, "true"}},
       [](auto& f) { return !f.AddFilesOption.Checked() && !f.UpdateFilesOption.Checked(); },
       "only -1 is on"},
      {{{kPassWordName, ScramblePassword("first")}},
       [](auto& f) { return f.PassWordName.Text() == "first"; },
       "password"},
      {{{kPassWordName, ""}},
       [](auto& f) { return f.PassWordName.Text() == "first"; },
       "empty password keeps it"},
      {{{kLogFileName, ""}},
       [](auto& f) { return f.LogFileName.Text() == "Quorvane.Log"; },
       "default log name"},
      {{{kFileAttributes, "x"}, {kIncludeString, "*.never"}},
       [](auto& f) { return f.IncludeString.Text() != "*.never"; },
       "a malformed number stops the row"},
      {{{kUseCompression, "-1"}, {kCompressExpand, "1"}},
       [](auto& f) { return f.UseCompression.Checked() && f.CompressExpand.ItemIndex() == 1; },
       "compression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchRow row = DefaultRow(1, s, d);
    for (const auto& [col, value] : c.fields) row[col] = value;
    form->BatchSyncGrid.SetRowTexts(1, QStringList(row.begin(), row.end()));
    form->ApplyBatchRow(form->BatchSyncGrid, 1);
    EXPECT_TRUE(c.holds(*form));
  }
}

TEST_F(BatchRunnerTest, SynchronizeButtonTellsTheModeOfTheRun) {
  struct Case {
    bool replicate;
    bool compression;
    int mode;
    const char* caption;
    form::Color source_color;
    form::Color target_color;
  };
  const Case cases[] = {
      {false, false, 0, "Synchronize &Source to Target", form::Color::Navy, form::Color::Navy},
      {true, false, 0, "Replicate &Source to Target", form::Color::Navy, form::Color::Navy},
      {false, true, 0, "Compress &Source to Target", form::Color::Navy, form::Color::Red},
      {false, true, 1, "Expand &Source to Target", form::Color::Red, form::Color::Navy},
      {true, true, 0, "Compress/Replicate &Source to Target", form::Color::Navy, form::Color::Red},
      {true, true, 1, "Expand/Replicate &Source to Target", form::Color::Red, form::Color::Navy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    form->SetDeleteUnmatchedQuietly(c.replicate);
    form->ReplicateFolders.SetChecked(c.replicate);
    form->UseCompression.SetChecked(c.compression);
    form->CompressExpand.SetItemIndex(c.mode);
    form->RunBatchListClick(&form->RunBatchList);
    EXPECT_EQ(form->SyncButton.Caption(), c.caption);
    EXPECT_EQ(form->SyncSource.FontColor(), c.source_color);
    EXPECT_EQ(form->SyncTarget.FontColor(), c.target_color);
    EXPECT_EQ(form->SyncOptUseCompression.FontColor(),
              c.compression ? form::Color::Red : form::Color::Black);
  }
}

TEST_F(BatchRunnerTest, LeavingBatchModeKeepsTheRowsOptionsAndClearBringsBackTheSettings) {
  const QString s = Folder("s"), d = Folder("d");
  WriteFile(s + "/one.row", "1");
  Load({DefaultRow(1, s, d, {{kIncludeString, "*.row"}, {kAddFilesOption, ""}})});
  EXPECT_FALSE(form->IncludeString.Enabled());
  // A click in the source file list is a choice of the single pair.
  ASSERT_EQ(form->SourceFileList.Count(), 1);
  form->SourceFileList.UserClick(0);
  EXPECT_FALSE(form->RunBatchList.Checked());
  EXPECT_TRUE(form->IncludeString.Enabled());
  EXPECT_FALSE(form->DeleteUnmatched.Checked());
  EXPECT_EQ(form->IncludeString.Text(), "*.row");
  EXPECT_EQ(form->SyncButton.Caption(), "Synchronize &Source to Target");

  form->ClearCurrentBatch.Click();
  EXPECT_EQ(form->IncludeString.Text(), "*.*");
  EXPECT_TRUE(form->AddFilesOption.Checked());
  EXPECT_EQ(form->CurrentBatchFile.Caption(), "None");
  EXPECT_EQ(form->BatchSyncGrid.Cell(kSourceFolder, 1), "");
  EXPECT_FALSE(form->RunBatchList.Enabled());
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// "Copy links as links" is a setting, not a batch column: every item of a batch run copies
// links as the setting says, whatever an older list holds in its reserved columns.
TEST_F(BatchRunnerTest, LinksFollowTheSettingInEveryItemOfTheList) {
  const QString s1 = Folder("s1"), d1 = Folder("d1"), s2 = Folder("s2"), d2 = Folder("d2");
  for (const QString& s : {s1, s2}) {
    WriteFile(s + "/a.txt", "text");
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(s + "/to-a").constData()), 0);
  }
  for (const bool links : {false, true}) {
    SCOPED_TRACE(links ? "links copied" : "links left out");
    form->CopyLinksAsLinks.SetChecked(links);
    Load({DefaultRow(1, s1, d1, {{kReserved18, "-1"}, {kReserved21, "-1"}, {kReserved24, "-1"}}),
          DefaultRow(2, s2, d2)});
    form->SyncButton.Click();
    EXPECT_EQ(form->CopyLinksAsLinks.Checked(), links);
    for (const QString& d : {d1, d2}) {
      EXPECT_TRUE(QFile::exists(d + "/a.txt"));
      EXPECT_EQ(QFileInfo(d + "/to-a").isSymLink(), links) << d.toStdString();
    }
  }
}

}  // namespace
}  // namespace qv::test
