/*
 * Drives the form controls from code, through setters as the program would and through User...
 * calls as the user would, and checks the state they end in. Counters captured by the handlers
 * show the rule behind most of the cases: a handler runs when a value really changes, and setting
 * the value already held is silent. The modal and message box cases put ScriptedServices in place
 * first, and then look at how a modal loop ends and which answer a box gives.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Form.h"
#include "form/Lists.h"
#include "form/Menus.h"
#include "form/Pages.h"
#include "form/Timer.h"
#include "support/Scripted.h"

using namespace qv::form;

TEST(CheckBoxTest, ProgramSetRunsHandlerOnceAndOnlyOnChange) {
  Form form("F");
  CheckBox box("Box", &form);
  int clicks = 0;
  box.OnClick = [&] { ++clicks; };
  box.SetChecked(true);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  box.SetChecked(false);
  EXPECT_EQ(clicks, 2);
  box.SetEnabled(false);
  box.UserClick();  // the user cannot toggle a disabled box...
  EXPECT_FALSE(box.Checked());
  box.SetChecked(true);  // ...but the program can
  // Three changes in all: on, off, on. The repeated set, the disabling and the refused user click
  // add nothing.
  EXPECT_EQ(clicks, 3);
}

// Each handler sets the other box, so they would call each other without end if an unchanged value
// ran a handler. The click turns b on, b's handler turns a on, a's handler sets b to the value it
// already has, and the chain stops there.
TEST(CheckBoxTest, MirrorsStopAfterOneRound) {
  Form form("F");
  CheckBox a("A", &form), b("B", &form);
  int a_runs = 0, b_runs = 0;
  a.OnClick = [&] { ++a_runs; b.SetChecked(a.Checked()); };
  b.OnClick = [&] { ++b_runs; a.SetChecked(b.Checked()); };
  b.UserClick();
  EXPECT_TRUE(a.Checked());
  EXPECT_EQ(a_runs, 1);
  EXPECT_EQ(b_runs, 1);
}

TEST(RadioButtonTest, GroupIsExclusiveAndOnlyTheNewButtonsHandlerRuns) {
  Form form("F");
  RadioButtonGroup group;
  RadioButton r1("R1", &form, &group), r2("R2", &form, &group), r3("R3", &form, &group);
  std::vector<QString> ran;
  // r is captured by value because the loop variable is gone when the handlers run; ran is shared,
  // so it keeps the order across the three buttons.
  for (RadioButton* r : {&r1, &r2, &r3}) r->OnClick = [&ran, r] { ran.push_back(r->Name()); };
  r1.SetChecked(true);
  r3.UserClick();
  r3.SetChecked(true);  // already on: nothing runs
  EXPECT_FALSE(r1.Checked());
  EXPECT_FALSE(r2.Checked());
  EXPECT_TRUE(r3.Checked());
  // R1 is listed once: being switched off by R3 does not run its handler.
  EXPECT_EQ(ran, (std::vector<QString>{"R1", "R3"}));
}

TEST(RadioGroupTest, ItemIndexChangeRunsClick) {
  Form form("F");
  RadioGroup g("G", &form);
  g.SetItems({"Normal", "Maximum Compression", "Maximum Speed"});
  int clicks = 0;
  g.OnClick = [&] { ++clicks; };
  g.SetItemIndex(0);
  g.SetItemIndex(0);
  g.SetItemIndex(2);
  g.SetItemIndex(7);  // out of range means no selection
  // The changes are to 0, to 2 and to -1; the second 0 is no change.
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(g.ItemIndex(), -1);
}

TEST(EditTest, TextChangeRunsChangeHandler) {
  Form form("F");
  Edit e("E", &form);
  ComboBox c("C", &form);
  int edits = 0, combos = 0;
  e.OnChange = [&] { ++edits; };
  c.OnChange = [&] { ++combos; };
  e.SetText("abc");
  e.SetText("abc");
  c.SetItems({"*.*", "*.DOC;*.WKS;"});
  c.UserChoose(1);
  // The user's choice already put this text in the box, so setting it again is no change and the
  // chosen index stays.
  c.SetText("*.DOC;*.WKS;");
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(combos, 1);
  EXPECT_EQ(c.ItemIndex(), 1);
}

TEST(MaskEditTest, BlankTextKeepsLiterals) {
  MaskEdit m("UseDateFrom");
  m.SetEditMask("!99/99/00;1; ");
  EXPECT_EQ(m.BlankText(), "  /  /  ");
  m.SetText("12/01/96");
  EXPECT_TRUE(m.IsComplete());
  // One digit place is still blank, which is enough to make the text incomplete.
  m.SetText("12/0 /96");
  EXPECT_FALSE(m.IsComplete());
}

TEST(MenuTest, CheckByProgramRunsNothingAndShortcutTakesFirstItemInOrder) {
  Form form("F");
  Menu menu("MainMenu1", &form);
  MenuItem view("View1", &form), expand("ExpandOptions1", &form), options("Options1", &form),
      display("DisplayMessages", &form);
  view.AddItem(&expand);
  options.AddItem(&display);
  // View1 goes in first, so its item is found before DisplayMessages when both hold Ctrl+E.
  menu.AddItem(&view);
  menu.AddItem(&options);
  expand.SetShortCut("Ctrl+E");
  display.SetShortCut("Ctrl+E");
  int expand_runs = 0, display_runs = 0;
  expand.OnClick = [&] { ++expand_runs; };
  display.OnClick = [&] { ++display_runs; };
  display.SetChecked(true);
  // Unlike a CheckBox, a menu item checked by the program does not run OnClick.
  EXPECT_EQ(display_runs, 0);
  EXPECT_TRUE(menu.UserShortCut("Ctrl+E"));
  EXPECT_EQ(expand_runs, 1);
  EXPECT_EQ(display_runs, 0);
  expand.SetEnabled(false);
  menu.UserShortCut("Ctrl+E");  // a disabled item gives way to the next one
  EXPECT_EQ(display_runs, 1);
}

TEST(TabSetTest, ChangeCanBeRefusedAndProgramSetClicks) {
  Form form("F");
  TabSet tabs("TabSet2", &form);
  tabs.SetTabs({"File Options", "Compression", "Reporting", "Run Batch Lists"});
  int clicks = 0;
  tabs.OnClick = [&] { ++clicks; };
  tabs.OnChange = [](int new_tab, bool& allow) { allow = new_tab != 2; };
  tabs.SetTabIndex(1);
  tabs.SetTabIndex(2);
  // The refused change to 2 leaves tab 1 in place and runs no click.
  EXPECT_EQ(tabs.TabIndex(), 1);
  EXPECT_EQ(clicks, 1);
  Notebook book("Notebook2", &form);
  book.SetPages({"File Options", "Compression", "Reporting", "Run Batch Lists", "Target Delta"});
  book.SetActivePage("Reporting");
  EXPECT_EQ(book.PageIndex(), 2);
  book.SetActivePage("No Such Page");
  EXPECT_EQ(book.PageIndex(), 2);
}

TEST(ListBoxTest, EntriesCarryDataSelectionAndSignals) {
  Form form("F");
  ListBox list("SourceFileList", &form);
  list.SetMultiSelect(true);
  int inserted = 0, removed = 0, resets = 0;
  QObject::connect(&list, &ListBox::itemsInserted, [&](int, int) { ++inserted; });
  QObject::connect(&list, &ListBox::itemsRemoved, [&](int, int) { ++removed; });
  QObject::connect(&list, &ListBox::itemsReset, [&] { ++resets; });
  list.Add("b.txt", 42);
  list.Insert(0, "a.txt", 7);
  list.Add("c.txt");
  EXPECT_EQ(list.Texts(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  // Inserting a.txt at the front moved b.txt to index 1, and its data moved with it.
  EXPECT_EQ(std::any_cast<int>(list.Data(1)), 42);
  list.UserClick(0);
  list.UserClick(2, kCtrl);
  EXPECT_EQ(list.SelCount(), 2);
  EXPECT_EQ(list.ItemIndex(), 2);
  list.Delete(0);
  EXPECT_EQ(list.ItemIndex(), 1);  // the focused entry follows its text
  list.SetFontColor(Color::Red);
  EXPECT_EQ(list.FontColor(), Color::Red);
  // Inside the update the 100 additions send no itemsInserted, so that count stays at 3 and
  // EndUpdate sends the single reset. Two entries were left after the deletion, which makes 102.
  list.BeginUpdate();
  for (int i = 0; i < 100; ++i) list.Add(QString::number(i));
  list.EndUpdate();
  EXPECT_EQ(inserted, 3);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(resets, 1);  // a whole update is announced once
  EXPECT_EQ(list.Count(), 102);
}

TEST(StringGridTest, CellsRowsWidthsAndCurrentRow) {
  Form form("F");
  StringGrid grid("TargetDeltaGrid", &form);
  grid.SetColCount(10);
  grid.SetRowCount(3);
  // Cells are addressed column first, then row; with ten columns the last valid column is 9.
  grid.SetCell(0, 1, "a.txt");
  grid.SetCell(9, 2, "last");
  grid.SetCell(10, 2, "beyond");  // outside the grid: ignored
  EXPECT_EQ(grid.Cell(0, 1), "a.txt");
  EXPECT_EQ(grid.Cell(9, 2), "last");
  EXPECT_EQ(grid.Cell(10, 2), "");
  int clicks = 0;
  grid.OnClick = [&] { ++clicks; };
  grid.SetRow(2);
  grid.SetRow(2);
  EXPECT_EQ(clicks, 1);
  grid.SetRowCount(2);
  // Two rows leave only 0 and 1, so the current row 2 is pulled back to the last one.
  EXPECT_EQ(grid.Row(), 1);
  grid.SetColWidth(3, -1);
  EXPECT_EQ(grid.ColWidth(3), -1);
  EXPECT_EQ(grid.ColWidth(2), grid.DefaultColWidth());
  std::pair<int, int> moved{-1, -1};
  grid.OnRowMoved = [&](int from, int to) { moved = {from, to}; };
  // Row 3 must exist before row 1 can be moved there.
  grid.SetRowCount(4);
  grid.SetRowMoving(true);
  grid.UserMoveRow(1, 3);
  EXPECT_EQ(moved, std::make_pair(1, 3));
  EXPECT_EQ(grid.Cell(0, 3), "a.txt");
}

TEST(DirectoryListBoxTest, PathFromRootThenSubFolders) {
  DirectoryListBox dirs("DirectoryListBox1");
  // Stands in for the disk, so the folders named here need not exist.
  dirs.SubFolderProvider = [](const QString&) { return QStringList{"x", "y"}; };
  int changes = 0;
  dirs.OnChange = [&] { ++changes; };
  dirs.SetDirectory("/home/user/");
  // The trailing slash is dropped, so this is the same folder and OnChange stays quiet.
  dirs.SetDirectory("/home/user");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dirs.Directory(), "/home/user");
  EXPECT_EQ(dirs.Items(), (QStringList{"/", "home", "user", "x", "y"}));
  // The path itself takes entries 0 to 2, so the sub folders start at 3 and entry 4 is y.
  EXPECT_EQ(dirs.SubFolderStart(), 3);
  dirs.UserOpen(4);
  EXPECT_EQ(dirs.Directory(), "/home/user/y");
}

TEST(FormTest, ModalLoopEndsByButtonTimerOrClose) {
  qv::test::ScriptedServices services;
  Form dialog("TFileDelTimer");
  Button ok("OKBtn", &dialog), cancel("CancelBtn", &dialog);
  ok.SetModalResult(ModalResult::Ok);
  cancel.SetModalResult(ModalResult::Cancel);
  Timer timer("Timer1", &dialog);
  timer.SetInterval(10);
  int ticks = 0;
  timer.OnTimer = [&] {
    // The test is for exactly 3, so if OnShow starts the timer again in the later loops, further
    // ticks cannot press OK and spoil their result.
    if (++ticks == 3) ok.Click();
  };
  dialog.OnShow = [&] { timer.SetTimerEnabled(true); };
  EXPECT_EQ(dialog.ShowModal(), ModalResult::Ok);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(dialog.Visible());
  timer.SetTimerEnabled(false);

  // Queued beforehand because ShowModal does not return until the dialog ends; the close runs once
  // the loop handles events.
  QTimer::singleShot(0, [&] { dialog.UserClose(); });
  EXPECT_EQ(dialog.ShowModal(), ModalResult::Cancel);

  qv::form::Services::App().OnModalStarted = [&](Form&) { cancel.UserClick(); };
  EXPECT_EQ(dialog.ShowModal(), ModalResult::Cancel);
  // The hook refers to cancel, which is destroyed before services, so it must not stay installed.
  qv::form::Services::App().OnModalStarted = nullptr;
}

TEST(FormTest, ControlsAreKnownByName) {
  Form form("TMainSyncForm");
  CheckBox a("CheckHidden", &form);
  Label l("StatusPanel", &form);
  EXPECT_EQ(form.FindControl("CheckHidden"), &a);
  EXPECT_EQ(form.FindControl("Nope"), nullptr);
  EXPECT_EQ(form.Controls().size(), 2u);
}

TEST(ServicesTest, ScriptedBoxesRecordAndAnswer) {
  qv::test::ScriptedServices services;
  // One answer serves one box: the first takes No, and the later two find none waiting.
  services.boxes.Answer(ModalResult::No);
  auto& boxes = Services::Messages();
  EXPECT_EQ(boxes.MessageDlg("first?", MsgType::Confirmation, kMbYes | kMbNo), ModalResult::No);
  // With no scripted answer the headless answer is taken: the fallback, else the first button.
  EXPECT_EQ(boxes.MessageDlg("second", MsgType::Information, kMbAbort | kMbIgnore,
                             ModalResult::Ignore),
            ModalResult::Ignore);
  EXPECT_EQ(boxes.MessageDlg("third", MsgType::Information, kMbAbort | kMbRetry | kMbIgnore),
            ModalResult::Abort);
  // An assertion that ends the test, since the lines below index into shown.
  ASSERT_EQ(services.boxes.shown.size(), 3u);
  EXPECT_EQ(services.boxes.shown[0].text, "first?");
  EXPECT_EQ(services.boxes.shown[1].buttons, kMbAbort | kMbIgnore);
}
