// Batch list files in the two grids, driven as a user drives them: opening into the run grid
// and the editor, saving the editor, the rows a file gives, and the recent batch file list.
#include <gtest/gtest.h>

#include <QFile>

#include "batch/BatchRows.h"
#include "batch/Scramble.h"

namespace qv::test {
namespace {

using namespace batch;

class BatchListsTest : public StartedWindowTest {
 protected:
  BatchListsTest() {
    Start();
    form->DisplayMessages.SetChecked(false);
    src = Folder("src");
    dst = Folder("dst");
  }
  void OpenForRun(const QString& path) {
    services.dialogs.open_answers.push_back(path);
    form->OpenBatchForSync.Click();
  }
  void OpenInEditor(const QString& path) {
    services.dialogs.open_answers.push_back(path);
    form->OpenBatchFile.Click();
  }
  QStringList GridRow(const form::StringGrid& grid, int row) const { return grid.RowTexts(row); }
  QString src, dst;
};

TEST_F(BatchListsTest, OpeningForTheRunFillsTheRunGridAndTurnsBatchModeOn) {
  const QString path = data.path() + "/Two.SNC";
  WriteBatch(path, "My\tbatch", {DefaultRow(1, src, dst), DefaultRow(2, dst, src)});
  OpenForRun(path);
  const form::StringGrid& grid = form->BatchSyncGrid;
  EXPECT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.Cell(kSourceFolder, 1), src);
  EXPECT_EQ(grid.Cell(kTargetFolder, 2), src);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(form->CurrentBatchFile.Caption(), "My\tbatch");
  EXPECT_TRUE(form->RunBatchList.Enabled());
  EXPECT_TRUE(form->RunBatchList.Checked());
  EXPECT_TRUE(form->EditBatch.Enabled());
  EXPECT_EQ(form->SyncButton.Caption(), "&Synchronize Batch List");
  // Row 1 is applied: its folders are the pair, the options it overrides are locked.
  EXPECT_EQ(form->DirectoryListBox1.Directory(), src);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), dst);
  EXPECT_FALSE(form->IncludeString.Enabled());
  EXPECT_FALSE(form->DeleteUnmatched.Enabled());
  EXPECT_EQ(form->BatchFileLoadList.Items(), QStringList({path, ""}));
  EXPECT_EQ(form->BatchFileLoadList.ItemIndex(), 0);
  EXPECT_TRUE(Entries(ui::TMainSyncForm::ReportMessages).isEmpty());
}

TEST_F(BatchListsTest, RowCountsFollowTheItemLines) {
  struct Case {
    QByteArray text;
    int rows;
    bool batch_mode;
  };
  const QByteArray line = ("1\t" + src + "\t\t" + dst + "\t").toUtf8();
  const Case cases[] = {
      {"", 6, false},                        // empty file: reset grid, no description
      {"Only a description\r\n", 6, false},  // no items: batch mode stays off
      {"D\r\n" + line + "\r\n" + line + "\r\n" + line + "\r\n", 6, true},
      {"D\r\n" + (line + "\r\n").repeated(5), 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const QString path = data.path() + "/Rows.SNC";
    WriteFile(path, c.text);
    OpenForRun(path);
    EXPECT_EQ(form->BatchSyncGrid.RowCount(), c.rows);
    EXPECT_EQ(form->RunBatchList.Checked(), c.batch_mode);
    EXPECT_EQ(form->CurrentBatchFile.Caption(),
              c.text.isEmpty() ? "None" : QString::fromUtf8(c.text.left(c.text.indexOf('\r'))));
  }
}

TEST_F(BatchListsTest, SavedListLoadsBackIdentically) {
  const QString path = data.path() + "/Saved.SNC";
  // Rows 1 and 3 filled, row 2 empty; every option column carried, reserved ones too.
  // Row 1 is shown when the list is opened, which puts the deletion warning delay in force
  // (10 seconds) into its column 26; the row already holds that value.
  BatchRow first = DefaultRow(1, src, dst,
                              {{kReserved18, "kept"},
                               {kDeleteWarningDelay, "10"},
                               {kPassWordName, ScramblePassword("pw")}});
  BatchRow third =
      DefaultRow(3, dst, "/Zelmor7/COPY", {{kDateMode, "1"}, {kUseDateFrom, "01/02/03"}});
  form->BuildBatchGrid.SetRowTexts(1, QStringList(first.begin(), first.end()));
  form->BuildBatchGrid.SetRowTexts(3, QStringList(third.begin(), third.end()));
  form->DescriptionEdit.SetText("Nightly");
  form->OpenBatchFileEdit.SetText("Saved.txt");
  services.dialogs.save_answers.push_back(path);
  form->SaveBatchFile.Click();
  ASSERT_EQ(services.dialogs.save_asked.size(), 1u);
  EXPECT_EQ(services.dialogs.save_asked[0].file_name, home.Path() + "Saved.SNC");
  EXPECT_EQ(services.dialogs.save_asked[0].filter, "Quorvane Batch Files (*.SNC)|*.SNC");
  EXPECT_EQ(form->OpenBatchFileEdit.Text(), "Saved.SNC");
  // A password column makes the file its owner's only.
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

  form->NewBatchFile.Click();
  EXPECT_EQ(form->OpenBatchFileEdit.Text(), "NewBatch");
  EXPECT_EQ(form->BuildBatchGrid.Cell(kSourceFolder, 1), "");
  OpenInEditor(path);
  EXPECT_EQ(form->DescriptionEdit.Text(), "Nightly");
  EXPECT_EQ(form->OpenBatchFileEdit.Text(), "Saved.SNC");
  EXPECT_EQ(GridRow(form->BuildBatchGrid, 1), QStringList(first.begin(), first.end()));
  EXPECT_EQ(GridRow(form->BuildBatchGrid, 2), QStringList(third.begin(), third.end()));
  // The editor's Open leaves batch mode alone.
  EXPECT_FALSE(form->RunBatchList.Checked());

  // Saving again gives the same bytes.
  const QByteArray bytes = ReadFile(path);
  services.dialogs.save_answers.push_back(path);
  form->SaveBatchFile.Click();
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(BatchListsTest, RecentBatchListKeepsAtMostTenFiles) {
  QStringList paths;
  for (int i = 1; i <= 11; ++i) {
    paths << data.path() + QString("/List%1.SNC").arg(i);
    WriteBatch(paths.last(), "d", {DefaultRow(1, src, dst)});
  }
  for (int i = 0; i < 10; ++i) OpenForRun(paths[i]);
  QStringList items = form->BatchFileLoadList.Items();
  ASSERT_EQ(items.size(), 11);
  EXPECT_EQ(items.first(), paths[9]);
  EXPECT_EQ(items.last(), "");

  // An eleventh file pushes out the oldest.
  OpenForRun(paths[10]);
  items = form->BatchFileLoadList.Items();
  EXPECT_EQ(items.size(), 11);
  EXPECT_EQ(items.first(), paths[10]);
  EXPECT_FALSE(items.contains(paths[0]));
  EXPECT_EQ(items.last(), "");

  // A listed file only moves to the top.
  OpenForRun(paths[4]);
  items = form->BatchFileLoadList.Items();
  EXPECT_EQ(items.size(), 11);
  EXPECT_EQ(items.first(), paths[4]);

  // Choosing an entry of the box loads it; Delete removes it and clears the run grid.
  form->BatchFileLoadList.UserChoose(1);
  EXPECT_EQ(form->BatchFileLoadList.Items().first(), paths[10]);
  EXPECT_TRUE(form->RunBatchList.Checked());
  int key = form::kKeyDelete;
  form->BatchFileLoadList.UserKeyDown(key);
  EXPECT_FALSE(form->BatchFileLoadList.Items().contains(paths[10]));
  EXPECT_EQ(form->BatchSyncGrid.Cell(kSourceFolder, 1), "");
  EXPECT_FALSE(form->RunBatchList.Enabled());
}

TEST_F(BatchListsTest, AFileThatCannotBeReadIsReportedAndLoadsNothing) {
  const QString missing = data.path() + "/Missing.SNC";
  OpenForRun(missing);
  EXPECT_TRUE(Entries(ui::TMainSyncForm::ReportMessages).isEmpty());
  EXPECT_EQ(form->BatchFileLoadList.Items(), QStringList({""}));

  const QString locked = data.path() + "/Locked.SNC";
  WriteBatch(locked, "d", {DefaultRow(1, src, dst)});
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  if (QFile(locked).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with root rights";
  OpenForRun(locked);
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportMessages),
            QStringList({QString("Batch File Not Accessible:").leftJustified(26) + locked}));
  EXPECT_FALSE(form->RunBatchList.Checked());
  EXPECT_EQ(form->BatchSyncGrid.Cell(kSourceFolder, 1), "");
}

}  // namespace
}  // namespace qv::test
