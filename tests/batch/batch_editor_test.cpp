// The batch list editor, driven as a user drives it: options captured into rows and shown
// again, rows added, deleted and moved, the grid's cell mode, the list saved and reloaded, the
// Update button's mark, the page's folder lists, and the run page's Edit button.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "batch/BatchRows.h"
#include "batch/Scramble.h"

namespace qv::test {
namespace {

using namespace batch;
using ui::TMainSyncForm;

// What the option pages show of the options a row captures, one text.
std::string OptionStates(const TMainSyncForm& f) {
  // The states are put into one text in a fixed order, so a single comparison covers the option
  // pages and a failure prints both sides. An option missing from this list would go unchecked in
  // the comparisons built on it.
  auto on = [](bool b) { return QString(b ? "on" : "off"); };
  const QStringList states = {on(f.CheckArchive.Checked()),
                              on(f.CheckReadOnly.Checked()),
                              on(f.CheckSystem.Checked()),
                              on(f.CheckHidden.Checked()),
                              on(f.UseDatesFromTo.Checked()),
                              on(f.UseDatesNoDays.Checked()),
                              on(f.UseDatesAll.Checked()),
                              f.UseDateFrom.Text(),
                              f.UseDateTo.Text(),
                              f.PastDaysCount.Text(),
                              f.IncludeString.Text(),
                              f.ExcludeString.Text(),
                              f.MaxFileSize.Text(),
                              f.MinFileSize.Text(),
                              f.LogFileName.Text(),
                              on(f.ReportLogOverwrite.Checked()),
                              on(f.IncludeSubFolderOption.Checked()),
                              on(f.UpdateFilesOption.Checked()),
                              on(f.AddFilesOption.Checked()),
                              on(f.CreateSubFolder.Checked()),
                              on(f.UseLogFileCheck.Checked()),
                              on(f.ReplicateFolders.Checked()),
                              on(f.DeleteUnmatched.Checked()),
                              on(f.UseCompression.Checked()),
                              QString::number(f.CompressExpand.ItemIndex()),
                              QString::number(f.CompressionSpeed.ItemIndex()),
                              f.PassWordName.Text()};
  return states.join('|').toStdString();
}

// The fixture starts the window once per test and works on its editor grid. Row 0 is not an item,
// so the helpers and the expected numbers count from row 1: a grid of 6 rows has room for 5 items.
class BatchEditorTest : public StartedWindowTest {
 protected:
  // Start comes first because it loads the settings, and the changes below must be made on top of
  // what was loaded. The four folders exist on disk, so rows built from them can be selected
  // without a missing-folder message.
  BatchEditorTest() {
    Start();
    form->DisplayMessages.SetChecked(false);
    form->TabSet1.SetTabIndex(2);
    s1 = Folder("s1");
    d1 = Folder("d1");
    s2 = Folder("s2");
    d2 = Folder("d2");
  }
  form::StringGrid& Grid() { return form->BuildBatchGrid; }
  QString Source(int row) { return Grid().Cell(kSourceFolder, row); }
  // Chooses the pair in the page's folder lists and adds it.
  void AddPair(const QString& source, const QString& target) {
    // Add captures the options as the page shows them at the click, so a test has to set its
    // options before it calls this. Where the item lands depends on the grid's current row.
    form->BatchSDirectoryList.SetDirectory(source);
    form->BatchTDirectoryList.SetDirectory(target);
    form->AddBatchItem.Click();
  }
  // Fills rows 1..n with distinct items, bypassing the buttons.
  void FillRows(int n) {
    // The grid is made larger when needed but never smaller, so a short fill of a reset grid keeps
    // its 6 rows, while 7 items need 8 rows.
    if (Grid().RowCount() < n + 1) Grid().SetRowCount(n + 1);
    for (int row = 1; row <= n; ++row) {
      // The sources are distinct so that a test can tell where a row went after a move. The
      // fixture creates just s1 and s2 of them; the others are mere names, and selecting such a
      // row would report a missing folder.
      const BatchRow r = DefaultRow(row, data.path() + QString("/s%1").arg(row), d1);
      Grid().SetRowTexts(row, QStringList(r.begin(), r.end()));
    }
  }
  // Empty rows are kept as empty texts, so the list has one entry fewer than the grid has rows,
  // and a comparison with it checks the grid's length as well.
  QStringList Sources() {
    QStringList out;
    for (int row = 1; row < Grid().RowCount(); ++row) out << Source(row);
    return out;
  }
  // Messages pile up in this list during a test, so a test that goes through several cases must
  // clear it between them.
  QStringList Messages() const { return Entries(TMainSyncForm::ReportMessages); }
  QString s1, d1, s2, d2;
};

TEST_F(BatchEditorTest, CapturedOptionsComeBackWhenTheRowIsSelected) {
  // Every captured option away from the defaults.
  form->CheckArchive.SetChecked(false);
  form->CheckHidden.SetChecked(false);
  form->CheckSystem.SetChecked(true);
  form->UseDatesFromTo.SetChecked(true);
  form->UseDateFrom.SetText("01/02/03");
  form->UseDateTo.SetText("04/05/06");
  form->IncludeString.SetText("*.txt;*.doc;");
  form->ExcludeString.SetText("*.tmp;");
  form->MaxFileSize.SetText("5000");
  form->MinFileSize.SetText("10");
  form->LogFileName.SetText("Night.Log");
  form->ReportLogOverwrite.SetChecked(true);
  form->IncludeSubFolderOption.SetChecked(false);
  form->UpdateFilesOption.SetChecked(false);
  form->CreateSubFolder.SetChecked(false);
  form->UseLogFileCheck.SetChecked(false);
  form->SetDeleteUnmatchedQuietly(true);
  form->UseCompression.SetChecked(true);
  form->CompressExpand.SetItemIndex(1);
  form->CompressionSpeed.SetItemIndex(2);
  form->PassWordName.SetText("secret");
  // Past days are kept by the from-to mode only as the control holds them.
  form->PastDaysCount.SetText("7");
  // The text is taken from the page before the Add. The later comparison is thus against what the
  // user saw, not against what the grid stored.
  const std::string first = OptionStates(*form);
  AddPair(s1, d1);

  EXPECT_EQ(Source(1), s1);
  EXPECT_EQ(Grid().Cell(kTargetFolder, 1), d1);
  EXPECT_EQ(Grid().Cell(kItemNumber, 1), "1");
  EXPECT_EQ(Grid().Cell(kFileAttributes, 1), "5");  // read-only 1 + system 4
  // The column holds 1 for from-to dates, 2 for a number of past days and 3 for all dates; the
  // other two values are checked further down and in the update test.
  EXPECT_EQ(Grid().Cell(kDateMode, 1), "1");
  // A checked option is stored as "-1" and an unchecked one as an empty text, as the log file
  // check below shows. The overwrite option goes into two columns, which must agree.
  EXPECT_EQ(Grid().Cell(kReportLogOverwrite, 1), "-1");
  EXPECT_EQ(Grid().Cell(kReportLogOverwrite2, 1), "-1");
  EXPECT_EQ(Grid().Cell(kDeleteUnmatched, 1), "-1");
  EXPECT_EQ(Grid().Cell(kUseLogFileCheck, 1), "");
  EXPECT_EQ(Grid().Cell(kCompressExpand, 1), "1");
  // The password does not stand in the grid as typed. The next check reads it back, so a change to
  // the scrambling must keep both directions in step.
  EXPECT_EQ(Grid().Cell(kPassWordName, 1), ScramblePassword("secret"));
  EXPECT_EQ(UnscramblePassword(Grid().Cell(kPassWordName, 1)), "secret");
  // Right after an Add the row equals the page, so there is nothing for Update to write and the
  // button is off.
  EXPECT_FALSE(form->UpdateBatchItem.Enabled());

  // A second row with every option the other way.
  form->CheckArchive.SetChecked(true);
  form->CheckSystem.SetChecked(false);
  form->UseDatesNoDays.SetChecked(true);
  form->PastDaysCount.SetText("7");
  form->IncludeString.SetText("*.*");
  form->ExcludeString.SetText("");
  form->MaxFileSize.SetText("0");
  form->LogFileName.SetText("Quorvane.Log");
  form->ReportLogOverwrite.SetChecked(false);
  form->IncludeSubFolderOption.SetChecked(true);
  form->UpdateFilesOption.SetChecked(true);
  form->UseLogFileCheck.SetChecked(true);
  form->DeleteUnmatched.SetChecked(false);
  form->CompressExpand.SetItemIndex(0);
  form->UseCompression.SetChecked(false);
  form->PassWordName.SetText("other");
  const std::string second = OptionStates(*form);
  // If both states were equal, selecting one row after the other would prove nothing about
  // loading.
  ASSERT_NE(first, second);
  AddPair(s2, d2);
  EXPECT_EQ(Source(2), s2);
  EXPECT_EQ(Grid().Cell(kDateMode, 2), "2");
  EXPECT_EQ(Grid().Cell(kPastDaysCount, 2), "7");

  // The page still shows the second set here, so the options of row 1 can come from nowhere but
  // the row. Going on to row 2 checks the way back, where options that row 1 turned on must be
  // turned off again.
  Grid().UserSelectRow(1);
  EXPECT_EQ(OptionStates(*form), first);
  EXPECT_EQ(form->BatchSDirectoryList.Directory(), s1);
  EXPECT_EQ(form->BatchTDirectoryList.Directory(), d1);
  EXPECT_TRUE(form->DeleteBatchItem.Enabled());
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
  Grid().UserSelectRow(2);
  EXPECT_EQ(OptionStates(*form), second);
  EXPECT_EQ(form->BatchSDirectoryList.Directory(), s2);
  // Nothing about the folders was wrong, and no replicate notice came up.
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_TRUE(services.boxes.shown.empty());
  // The editor never touches the main window's folder pair.
  EXPECT_NE(form->DirectoryListBox1.Directory(), s2);
}

TEST_F(BatchEditorTest, UpdateWritesTheChangedOptionsIntoTheSelectedRowOnly) {
  // Both rows are added in from-to mode, so both start with date mode 1 and the from date filled
  // in. That gives the checks below something that Update could wrongly clear or overwrite.
  form->UseDatesFromTo.SetChecked(true);
  form->UseDateFrom.SetText("01/02/03");
  AddPair(s1, d1);
  AddPair(s2, d2);
  // Selecting the row loads its options and folders into the page. The three changes must follow
  // it, since a selection made after them would replace them.
  Grid().UserSelectRow(1);
  form->UseDatesAll.SetChecked(true);
  form->IncludeString.SetText("*.new");
  form->BatchTDirectoryList.SetDirectory(d2);
  ASSERT_TRUE(form->UpdateBatchItem.Enabled());
  form->UpdateBatchItem.Click();
  EXPECT_FALSE(form->UpdateBatchItem.Enabled());
  EXPECT_EQ(Grid().Cell(kDateMode, 1), "3");
  // The from-to columns keep what the other mode wrote.
  EXPECT_EQ(Grid().Cell(kUseDateFrom, 1), "01/02/03");
  EXPECT_EQ(Grid().Cell(kIncludeString, 1), "*.new");
  EXPECT_EQ(Grid().Cell(kTargetFolder, 1), d2);
  // Row 2 was captured before the changes, so it still has the default pattern and date mode 1.
  EXPECT_EQ(Grid().Cell(kIncludeString, 2), "*.*");
  EXPECT_EQ(Grid().Cell(kDateMode, 2), "1");
}

TEST_F(BatchEditorTest, CaptureFollowsTheFieldRulesOfARow) {
  // The log name takes the extension ".Log"; the delay column is read into the delay in force.
  struct Case {
    QString log_name, log_column, delay_column;
    int delay;
  };
  // The text after the last dot gives way to ".Log", so "a.b.c" becomes "a.b.Log"; a name without
  // a dot gets it added, and an empty name stays empty. An empty delay column means a delay of 10,
  // while "0" is a real value and gives 0.
  const Case cases[] = {
      {"Night.txt", "Night.Log", "", 10},
      {"Plain", "Plain.Log", "25", 25},
      {"a.b.c", "a.b.Log", "0", 0},
      {"", "", "3", 3},
  };
  AddPair(s1, d1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_name.toStdString());
    form->LogFileName.SetText(c.log_name);
    Grid().SetCell(kDeleteWarningDelay, 1, c.delay_column);
    // The tag holds the delay in force. 99 is none of the expected delays, so a capture that
    // failed to set the tag would show.
    form->DeleteUnmatched.SetTag(99);
    form->UpdateBatchItem.Click();
    EXPECT_EQ(Grid().Cell(kLogFileName, 1), c.log_column);
    EXPECT_EQ(form->DeleteUnmatched.Tag(), c.delay);
    // The capture reads the delay column but does not write it: an empty cell stays empty even
    // though 10 is in force.
    EXPECT_EQ(Grid().Cell(kDeleteWarningDelay, 1), c.delay_column);
  }

  // A delay that is no number stops the capture with the invalid-number error: what came
  // before it is written, compression and password are not.
  Grid().SetCell(kDeleteWarningDelay, 1, "soon");
  form->IncludeString.SetText("*.late");
  form->UseCompression.SetChecked(true);
  form->UpdateBatchItem.Click();
  EXPECT_EQ(services.boxes.errors, std::vector<QString>({"'soon' is not a valid integer value"}));
  // What was written before the error is not taken back, so the row is left with the new pattern
  // next to its old compression and password columns.
  EXPECT_EQ(Grid().Cell(kIncludeString, 1), "*.late");
  EXPECT_EQ(Grid().Cell(kUseCompression, 1), "");
}

TEST_F(BatchEditorTest, AddPutsTheItemInTheRightRow) {
  struct Case {
    const char* what;
    int filled;   // rows 1..filled hold items before the Add
    int current;  // the current row when Add is pressed
    int row;      // where the new item lands
    int rows;     // the grid's row count afterwards
  };
  // An empty current row takes the item; otherwise it goes below the last filled row. In the third
  // case the item lands in row 5, the last of 6, and the grid grows to 7 rows. In the fourth, rows
  // 1 to 5 are all taken, so row 6 has to be made, which also gives 7.
  const Case cases[] = {
      {"current row empty", 2, 4, 4, 6},
      {"current row filled", 3, 1, 4, 6},
      {"current row is the last", 2, 5, 5, 7},
      {"after the last filled, which is the last", 5, 1, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset empties the grid and brings it back to 6 rows. Without it the rows and the size
    // left by one case would change where the next item lands.
    form->NewBatchFile.Click();
    FillRows(c.filled);
    Grid().SetRow(c.current);
    form->BatchSDirectoryList.SetDirectory(s2);
    form->BatchTDirectoryList.SetDirectory(d2);
    form->AddBatchItem.Click();
    EXPECT_EQ(Grid().Row(), c.row);
    EXPECT_EQ(Source(c.row), s2);
    EXPECT_EQ(Grid().Cell(kItemNumber, c.row), QString::number(c.row));
    EXPECT_EQ(Grid().RowCount(), c.rows);
    // The rows that held items keep them.
    for (int row = 1; row <= c.filled; ++row)
      if (row != c.row) {
        EXPECT_EQ(Source(row), data.path() + QString("/s%1").arg(row));
      }
  }
}

TEST_F(BatchEditorTest, TwoAddsWithoutChangesGiveTwoEqualRowsAndKeepTheOptions) {
  form->IncludeString.SetText("*.keep");
  form->BatchSDirectoryList.SetDirectory(s1);
  form->BatchTDirectoryList.SetDirectory(d1);
  // Row 1 is empty and current, so the first Add fills it. The second finds it filled and goes on
  // to row 2, which then becomes the current row.
  Grid().SetRow(1);
  form->AddBatchItem.Click();
  // Add never loads a row over the options it is about to capture.
  form->IncludeString.SetText("*.second");
  form->AddBatchItem.Click();
  EXPECT_EQ(Grid().Row(), 2);
  QStringList one = Grid().RowTexts(1), two = Grid().RowTexts(2);
  EXPECT_EQ(one[kIncludeString], "*.keep");
  EXPECT_EQ(two[kIncludeString], "*.second");
  form->AddBatchItem.Click();
  QStringList three = Grid().RowTexts(3);
  EXPECT_EQ(three[kItemNumber], "3");
  // The item number is the one column in which two Adds without a change between them may differ,
  // so it is made equal before the rows are compared.
  two[kItemNumber] = three[kItemNumber];
  EXPECT_EQ(two, three);
  EXPECT_EQ(form->IncludeString.Text(), "*.second");
}

TEST_F(BatchEditorTest, DeleteButtonMovesTheRowsUpAndShrinksALongGrid) {
  FillRows(7);  // 8 rows, all filled
  Grid().SetRow(2);
  form->DeleteBatchItem.Click();
  // The button takes a row away from a grid of more than 6 rows, here 8 to 7. The current row also
  // moves up to 1, although row 2 now holds the item that was in row 3.
  EXPECT_EQ(Grid().RowCount(), 7);
  EXPECT_EQ(Grid().Row(), 1);
  const QString p = data.path();
  EXPECT_EQ(Sources(),
            QStringList({p + "/s1", p + "/s3", p + "/s4", p + "/s5", p + "/s6", p + "/s7"}));
  // The numbering stays where it was.
  for (int row = 1; row < 7; ++row) EXPECT_EQ(Grid().Cell(kItemNumber, row), QString::number(row));

  // A reset-sized grid keeps its rows; a current row left empty gives way to the one above.
  form->NewBatchFile.Click();
  FillRows(3);
  Grid().SetRow(3);
  form->DeleteBatchItem.Click();
  EXPECT_EQ(Grid().RowCount(), 6);
  EXPECT_EQ(Grid().Row(), 2);
  EXPECT_EQ(Sources(), QStringList({p + "/s1", p + "/s2", "", "", ""}));
  // On an empty grid the button changes nothing and does not fail.
  form->NewBatchFile.Click();
  Grid().SetRow(1);
  form->DeleteBatchItem.Click();
  EXPECT_EQ(Grid().RowCount(), 6);
  EXPECT_EQ(Sources(), QStringList({"", "", "", "", ""}));
}

TEST_F(BatchEditorTest, DeleteKeyAsksFirstAndKeepsTheRowCount) {
  FillRows(7);
  const QStringList before = Sources();
  Grid().SetRow(2);
  // The answer is queued before the key is pressed, because the question is put and answered while
  // the key is being handled.
  services.boxes.Answer(form::ModalResult::No);
  int key = form::kKeyDelete;
  Grid().UserKeyUp(key);
  ASSERT_EQ(services.boxes.Texts(),
            std::vector<QString>({"Are you sure you want to delete Row: 2?"}));
  EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Warning);
  EXPECT_EQ(Sources(), before);

  services.boxes.Answer(form::ModalResult::Yes);
  key = form::kKeyDelete;
  Grid().UserKeyUp(key);
  // Unlike the button, the key leaves both the row count and the current row alone: the rows below
  // move up and the last one becomes empty.
  EXPECT_EQ(Grid().RowCount(), 8);
  EXPECT_EQ(Grid().Row(), 2);
  QStringList after = before;
  // Index 1 of the list is grid row 2, since the list starts at row 1. The empty text added at the
  // end stands for the row freed at the bottom.
  after.removeAt(1);
  after.append("");
  EXPECT_EQ(Sources(), after);

  // The last row has nothing below it: it is emptied.
  Grid().SetRow(7);
  services.boxes.Answer(form::ModalResult::Yes);
  key = form::kKeyDelete;
  Grid().UserKeyUp(key);
  EXPECT_EQ(Source(7), "");
  EXPECT_EQ(Grid().RowCount(), 8);
}

TEST_F(BatchEditorTest, CellModeEditsCellsAndTheDeleteKeyOnlyEditsThere) {
  FillRows(2);
  // A left click leaves whole-row selection on; the right button is what switches the grid to
  // typing into single cells.
  Grid().UserMouseUp(form::MouseButton::Left);
  EXPECT_TRUE(Grid().RowSelect());
  Grid().UserMouseUp(form::MouseButton::Right);
  EXPECT_FALSE(Grid().RowSelect());
  EXPECT_TRUE(Grid().Editing());

  // The button is turned off by hand so that the check after the typing shows that an edit in a
  // cell does not mark the row as changed.
  form->UpdateBatchItem.SetEnabled(false);
  Grid().UserEditCell(kSourceFolder, 1, "/typed");
  EXPECT_EQ(Source(1), "/typed");
  EXPECT_FALSE(form->UpdateBatchItem.Enabled());
  int key = form::kKeyDelete;
  Grid().UserKeyUp(key);
  EXPECT_TRUE(services.boxes.shown.empty());

  // Leaving the grid brings back row mode: no more typing into cells.
  Grid().UserFocus(true);
  // The grid must get the focus before it can lose it, and it is the loss that ends cell mode.
  Grid().UserFocus(false);
  EXPECT_TRUE(Grid().RowSelect());
  EXPECT_FALSE(Grid().Editing());
  Grid().UserEditCell(kSourceFolder, 1, "/again");
  EXPECT_EQ(Source(1), "/typed");
}

TEST_F(BatchEditorTest, DraggedRowsAreNumberedFromTheTopAgain) {
  FillRows(5);
  form->UpdateBatchItem.SetEnabled(false);
  // Row 4 goes to the top and the rows it passes move down one, giving s4, s1, s2, s3, s5. The
  // items bring along the numbers 4, 1, 2, 3, 5, which must be written again as 1 to 5.
  Grid().UserMoveRow(4, 1);
  EXPECT_EQ(Source(1), data.path() + "/s4");
  EXPECT_EQ(Source(2), data.path() + "/s1");
  for (int row = 1; row < Grid().RowCount(); ++row)
    EXPECT_EQ(Grid().Cell(kItemNumber, row), QString::number(row));
  EXPECT_TRUE(form->UpdateBatchItem.Enabled());
}

TEST_F(BatchEditorTest, SelectingARowWithAMissingFolderReportsItAndStillShowsTheOptions) {
  const QString gone = data.path() + "/gone";
  struct Case {
    QString source, target, reported;
  };
  const Case cases[] = {
      {gone, d1, gone},
      {s1, gone, gone},
      {gone, gone, gone},  // the source is reported, the target is not tested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.toStdString() + " " + c.target.toStdString());
    form->ReportForm1->List(TMainSyncForm::ReportMessages).Clear();
    form->NewBatchFile.Click();
    // The lists start on folders that no case uses, so it shows whether a selection moved either
    // of them. In the first case the target does exist, yet its list must stay on d2: one missing
    // folder keeps both lists in place.
    form->BatchSDirectoryList.SetDirectory(s2);
    form->BatchTDirectoryList.SetDirectory(d2);
    const BatchRow row = DefaultRow(1, c.source, c.target, {{kIncludeString, "*.shown"}});
    Grid().SetRowTexts(2, QStringList(row.begin(), row.end()));
    // The current row is put elsewhere first, so that selecting row 2 is a real change of row.
    Grid().SetRow(1);
    Grid().UserSelectRow(2);
    EXPECT_EQ(Messages(), QStringList({"Directory: \"" + c.reported + "\" does not exist!"}));
    EXPECT_EQ(form->IncludeString.Text(), "*.shown");
    EXPECT_EQ(form->BatchSDirectoryList.Directory(), s2);
    EXPECT_EQ(form->BatchTDirectoryList.Directory(), d2);
  }
}

TEST_F(BatchEditorTest, SavedListLoadsBackIdentically) {
  form->IncludeString.SetText("*.one");
  form->PassWordName.SetText("pw");
  AddPair(s1, d1);
  form->IncludeString.SetText("*.two");
  form->UseDatesNoDays.SetChecked(true);
  AddPair(s2, d2);
  // Showing a row puts the delay in force into it, as loading does.
  Grid().UserSelectRow(1);
  form->DescriptionEdit.SetText("Editor list");
  // The heading row is compared too, so loading must leave it as it was.
  QStringList rows;
  for (int row = 0; row < Grid().RowCount(); ++row) rows << Grid().RowTexts(row).join('|');

  const QString path = data.path() + "/Editor.SNC";
  services.dialogs.save_answers.push_back(path);
  form->SaveBatchFile.Click();
  const QByteArray saved = ReadFile(path);
  EXPECT_TRUE(saved.startsWith("Editor list\r\n"));
  // The file has one line for the description and one for each of the two filled rows; the grid's
  // empty rows are not written.
  EXPECT_EQ(saved.count("\r\n"), 3);

  // Emptying the editor first makes sure that the rows compared below come from the file and are
  // not left over.
  form->NewBatchFile.Click();
  EXPECT_EQ(Source(1), "");
  services.dialogs.open_answers.push_back(path);
  form->OpenBatchFile.Click();
  QStringList loaded;
  for (int row = 0; row < Grid().RowCount(); ++row) loaded << Grid().RowTexts(row).join('|');
  EXPECT_EQ(loaded, rows);
  EXPECT_EQ(form->DescriptionEdit.Text(), "Editor list");
  EXPECT_EQ(form->OpenBatchFileEdit.Text(), "Editor.SNC");
  // Row 1 is shown again.
  EXPECT_EQ(form->IncludeString.Text(), "*.one");
  EXPECT_TRUE(form->DeleteBatchItem.Enabled());

  services.dialogs.save_answers.push_back(path);
  // Saving what was loaded must give the same bytes, so a load that silently altered a column
  // would show here even if the grid looked right.
  form->SaveBatchFile.Click();
  EXPECT_EQ(ReadFile(path), saved);
}

TEST_F(BatchEditorTest, EveryCapturedOptionMarksTheRowAsChanged) {
  struct Case {
    const char* option;
    std::function<void(TMainSyncForm&)> change;
  };
  const Case cases[] = {
      {"source folder click", [](TMainSyncForm& f) { f.BatchSDirectoryList.UserClick(0); }},
      {"target folder", [&](TMainSyncForm& f) { f.BatchTDirectoryList.SetDirectory(d2); }},
      {"attributes", [](TMainSyncForm& f) { f.CheckHidden.UserClick(); }},
      {"date mode", [](TMainSyncForm& f) { f.UseDatesFromTo.UserClick(); }},
      {"from date", [](TMainSyncForm& f) { f.UseDateFrom.UserSetText("02/03/04"); }},
      {"past days", [](TMainSyncForm& f) { f.PastDaysCount.SetText("9"); }},
      {"include", [](TMainSyncForm& f) { f.IncludeString.UserSetText("*.c"); }},
      {"exclude", [](TMainSyncForm& f) { f.ExcludeString.UserSetText("*.o;"); }},
      {"maximum size", [](TMainSyncForm& f) { f.MaxFileSize.UserSetText("100"); }},
      {"minimum size", [](TMainSyncForm& f) { f.MinFileSize.UserSetText("1"); }},
      {"sub-folders", [](TMainSyncForm& f) { f.IncludeSubFolderOption.UserClick(); }},
      {"add", [](TMainSyncForm& f) { f.AddFilesOption.UserClick(); }},
      {"update", [](TMainSyncForm& f) { f.UpdateFilesOption.UserClick(); }},
      {"create sub-folder", [](TMainSyncForm& f) { f.CreateSubFolder.UserClick(); }},
      {"log file", [](TMainSyncForm& f) { f.UseLogFileCheck.UserClick(); }},
      {"log name", [](TMainSyncForm& f) { f.LogFileName.SetText("Other.Log"); }},
      {"log overwrite",
       [](TMainSyncForm& f) { f.ReportLogOverwrite.SetChecked(!f.ReportLogOverwrite.Checked()); }},
      {"delete unmatched", [](TMainSyncForm& f) { f.SetDeleteUnmatchedQuietly(true); }},
      {"compression", [](TMainSyncForm& f) { f.UseCompression.UserClick(); }},
      {"compress or expand", [](TMainSyncForm& f) { f.CompressExpand.UserSelect(1); }},
      {"speed", [](TMainSyncForm& f) { f.CompressionSpeed.UserSelect(2); }},
      // The box takes no typing: the password dialog sets it.
      {"password", [](TMainSyncForm& f) { f.PassWordName.SetText("pw"); }},
  };
  // The Add leaves a filled current row and the Update button off, which is the state that the
  // loop needs for its first case.
  AddPair(s1, d1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // If the button were still on from the case before, a change that fails to mark the row would
    // pass unnoticed. The Update at the end of the loop turns it off again, and the changes add up
    // from case to case.
    ASSERT_FALSE(form->UpdateBatchItem.Enabled());
    c.change(*form);
    EXPECT_TRUE(form->UpdateBatchItem.Enabled());
    form->UpdateBatchItem.Click();
  }
}

TEST_F(BatchEditorTest, FolderListsOfThePageFollowTheirDriveBoxes) {
  ASSERT_FALSE(form->BatchSDriveCombo.Items().isEmpty());
  EXPECT_EQ(form->BatchSDriveCombo.Items(), form->SourceDriveBox.Items());
  form->BatchSDirectoryList.SetDirectory(s1);
  // The mount point is looked up at run time because it depends on where the temporary folder lies
  // on the machine.
  const QString mount =
      QString::fromStdString(platform::DefaultPlatform().MountPointOf(s1.toStdString()));
  EXPECT_EQ(form->BatchSDriveCombo.Drive(), mount);
  // Choosing the drive the list is already on leaves the list where it is.
  form->BatchSDriveCombo.UserChoose(form->BatchSDriveCombo.Items().indexOf(mount));
  EXPECT_EQ(form->BatchSDirectoryList.Directory(), s1);
  // Choosing the root drive moves the list there.
  form->BatchTDirectoryList.SetDirectory(d1);
  // With the temporary folder on the root file system the list is already on "/", and choosing
  // that drive would leave it at d1, so the check applies just to a separate mount.
  if (mount != "/") {
    form->BatchTDriveCombo.UserChoose(form->BatchTDriveCombo.Items().indexOf("/"));
    EXPECT_EQ(form->BatchTDirectoryList.Directory(), "/");
  }
}

TEST_F(BatchEditorTest, EditBringsTheRunningBatchIntoTheEditor) {
  const QString path = data.path() + "/Running.SNC";
  WriteBatch(path, "Running",
             {DefaultRow(1, s1, d1, {{kIncludeString, "*.first"}}), DefaultRow(2, s2, d2)});
  form->TabSet1.SetTabIndex(0);
  services.dialogs.open_answers.push_back(path);
  form->OpenBatchForSync.Click();
  // These conditions make the later checks meaningful: batch mode must be on and the options
  // locked before Edit can be seen to undo both.
  ASSERT_TRUE(form->RunBatchList.Checked());
  ASSERT_FALSE(form->IncludeString.Enabled());
  ASSERT_TRUE(form->EditBatch.Enabled());

  form->EditBatch.Click();
  EXPECT_EQ(form->TabSet1.TabIndex(), 2);
  EXPECT_EQ(Source(1), s1);
  EXPECT_EQ(Source(2), s2);
  EXPECT_EQ(form->DescriptionEdit.Text(), "Running");
  EXPECT_EQ(form->OpenBatchFileEdit.Text(), "Running.SNC");
  // The run grid is cleared and batch mode is over; the options of row 1 stay, editable.
  EXPECT_EQ(form->BatchSyncGrid.Cell(kSourceFolder, 1), "");
  EXPECT_EQ(form->CurrentBatchFile.Caption(), "None");
  EXPECT_FALSE(form->RunBatchList.Checked());
  EXPECT_FALSE(form->EditBatch.Enabled());
  EXPECT_EQ(form->IncludeString.Text(), "*.first");
  EXPECT_TRUE(form->IncludeString.Enabled());
  EXPECT_TRUE(form->DeleteUnmatched.Enabled());
  EXPECT_TRUE(form->ReplicateFolders.Enabled());
  EXPECT_EQ(form->SyncButton.Caption(), "Synchronize &Source to Target");
}

TEST_F(BatchEditorTest, EditWithReplicationOnRunsItsHandlingAnew) {
  const QString path = data.path() + "/Replicating.SNC";
  WriteBatch(path, "Replicating",
             {DefaultRow(1, s1, d1, {{kReplicateFolders, "-1"}, {kDeleteUnmatched, "-1"}})});
  services.dialogs.open_answers.push_back(path);
  form->OpenBatchForSync.Click();
  // Opening the list has already loaded row 1 and turned replication on. Edit therefore has to end
  // batch mode, which unlocks the options, and then apply the locks of replication again.
  ASSERT_TRUE(form->ReplicateFolders.Checked());
  form->EditBatch.Click();
  EXPECT_TRUE(form->ReplicateFolders.Checked());
  EXPECT_TRUE(form->DeleteUnmatched.Checked());
  EXPECT_TRUE(form->ReplicateFolders.Enabled());
  // Replication locks the file options again, as a user's check of it does.
  EXPECT_FALSE(form->IncludeString.Enabled());
  EXPECT_TRUE(form->IncludeSubFolderOption.Enabled());
  EXPECT_EQ(form->SyncButton.Caption(), "Replicate &Source to Target");
  EXPECT_TRUE(services.boxes.shown.empty());
}

}  // namespace
}  // namespace qv::test
