// The main window over its life: creation, expand and collapse, pages, hints, the pointer
// while busy, exit and closing with the save on exit, minimize and restore, the Options menu
// toggles, the custom text item and the about window's start-up display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "batch/StartedWindow.h"
#include "settings/ProfileFile.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"

namespace qv::test {
namespace {

using form::Services;

// Drives the main window through simulated clicks, shortcuts and pointer moves, then reads the
// results back from its controls and from the shared application object behind Services::App(),
// which holds the title, the screen cursor and the exit state. The form may be touched only after
// Start or Restart has built it, so files that it should find are written, and a replacement
// application installed, before that call. Handlers for modal windows and answers to message boxes
// are likewise set before the click that needs them. No real operation runs here: the cursor call
// alone puts the form into its busy state.
class LifeCycleTest : public StartedWindowTest {
 protected:
  // Tests use this in place of a run: besides the hourglass, the exit test relies on the Stop
  // button being enabled afterwards.
  void Busy() { form->SetCursor(engine::CursorKind::Busy); }
  void Idle() { form->SetCursor(engine::CursorKind::Idle); }
};

TEST_F(LifeCycleTest, CreationSizesTheWindowAndPreparesTheTemporaryFolder) {
  // Must come before Start, so that the empty folder checked below proves that start-up cleared an
  // earlier leftover, subfolder included.
  WriteFile(home.Path() + "QVTEMP00/left/over.tmp", "x");
  Start();
  EXPECT_EQ(form->WindowWidth, 529);
  EXPECT_EQ(form->CollapsedHeight, 264);
  EXPECT_EQ(form->ExpandedHeight, 427);
  EXPECT_EQ(form->Width(), 529);
  EXPECT_EQ(form->Height(), 264);
  EXPECT_EQ(form->Caption(), "Quorvane Version 3.4 for Win95/NT");
  EXPECT_EQ(Services::App().Title(), "Quorvane Version 3.4 for Win95/NT");
  EXPECT_FALSE(form->UpdateBatchItem.Enabled());
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
  EXPECT_EQ(form->HelpContext, 0);
  EXPECT_EQ(form->TempFolder, home.Path() + "QVTEMP00");
  EXPECT_TRUE(QDir(home.Path() + "QVTEMP00").exists());
  EXPECT_TRUE(QDir(home.Path() + "QVTEMP00").isEmpty());
  EXPECT_TRUE(form->DisplayMessages.Checked());
  EXPECT_EQ(form->BuildBatchGrid.ColWidth(4), -1);
  EXPECT_EQ(form->BuildBatchGrid.ColWidth(1), form->BatchSyncGrid.ColWidth(1));
  EXPECT_EQ(form->BatchSyncGrid.RowCount(), 6);
}

TEST_F(LifeCycleTest, ExpandAndCollapse) {
  Start();
  EXPECT_TRUE(form->MainMenu1.UserShortCut("Ctrl+E"));
  EXPECT_TRUE(form->ExpandOptions1.Checked());
  EXPECT_TRUE(form->DisplayMessages.Checked());  // Ctrl+E never reaches it
  EXPECT_EQ(form->Height(), 427);
  for (form::Control* c : std::initializer_list<form::Control*>{&form->Notebook2, &form->TabSet2,
                                                                &form->SeparatorPanel})
    EXPECT_TRUE(c->Visible()) << c->Name().toStdString();
  for (form::MenuItem* item : {&form->FileOptions1, &form->Compression1, &form->ReportingOptions1,
                               &form->RunBatchLists1, &form->Replicate1, &form->BuildBatchList1})
    EXPECT_TRUE(item->Enabled()) << item->Name().toStdString();
  EXPECT_TRUE(form->ShowOptionsButton.Down());

  form->ShowOptionsButton.UserClick();
  EXPECT_EQ(form->Height(), 264);
  EXPECT_FALSE(form->Notebook2.Visible());
  EXPECT_FALSE(form->BuildBatchList1.Enabled());
  EXPECT_FALSE(form->ShowOptionsButton.Down());
  // The "Build Batch Lists" tab still works while its menu item does not.
  form->TabSet1.UserClickTab(2);
  EXPECT_EQ(form->TabSet1.TabIndex(), 2);
  EXPECT_EQ(form->Notebook1.PageIndex(), 2);

  // Expanding low on the screen moves the window up.
  form->SetTop(400);
  form->ShowOptionsButton.UserClick();
  EXPECT_EQ(form->Top(), 768 - 427 - 25);
}

// The design's size is the smallest; a size the user gives the window stays through expand and
// collapse, and the divider above the option pages sets how much the option area adds.
TEST_F(LifeCycleTest, AResizedWindowKeepsItsSizeThroughExpandAndCollapse) {
  Start();
  EXPECT_TRUE(form->Resizable());
  EXPECT_EQ(form->MinWidth(), 529);
  EXPECT_EQ(form->MinHeight(), 264);
  form->SetBounds(form->Left(), form->Top(), 900, 500);  // the user made it larger
  form->ShowOptionsButton.UserClick();
  EXPECT_EQ(form->Width(), 900);
  EXPECT_EQ(form->Height(), 500 + 163);
  EXPECT_EQ(form->MinHeight(), 427);
  // Taller option pages: the window keeps its height; collapsing gives back what they take.
  form->PageSplitter.UserSetSizes({400, 192});
  form->ShowOptionsButton.UserClick();
  EXPECT_EQ(form->Height(), 500 - 50);
  EXPECT_EQ(form->MinHeight(), 264);
  form->ShowOptionsButton.UserClick();
  EXPECT_EQ(form->Height(), 500 + 163);
  // Never below the design's heights.
  form->ShowOptionsButton.UserClick();
  form->SetBounds(form->Left(), form->Top(), 529, 264);
  form->ShowOptionsButton.UserClick();
  EXPECT_EQ(form->Height(), 264 + 163 + 50);
}

// The window's place and size and where its dividers stand come back at the next start.
TEST_F(LifeCycleTest, SizePlaceAndDividersComeBack) {
  Start();
  form->SetBounds(120, 80, 800, 450);
  form->PaneSplitter.UserSetSizes({600, 300});
  form->ShowOptionsButton.UserClick();
  form->PageSplitter.UserSetSizes({300, 200});
  const int expanded_height = form->Height();
  form->SaveSettings();
  const settings::ProfileFile ini = Ini();
  EXPECT_EQ(ini.ReadInteger(u"Application Options", u"MainWidth", 0), 800);
  EXPECT_EQ(ini.ReadInteger(u"Application Options", u"MainHeight", 0), expanded_height);
  EXPECT_EQ(ini.ReadInteger(u"Application Options", u"OptionsHeight", 0), 200);
  EXPECT_EQ(ini.ReadInteger(u"Application Options", u"SourcePaneWidth", 0), 600);
  EXPECT_EQ(ini.ReadInteger(u"Application Options", u"TargetPaneWidth", 0), 300);
  for (bool expanded : {true, false}) {
    SCOPED_TRACE(expanded);
    Restart();
    EXPECT_EQ(form->ExpandOptions1.Checked(), expanded);
    EXPECT_EQ(form->Left(), 120);
    EXPECT_EQ(form->Top(), 80);
    EXPECT_EQ(form->Width(), 800);
    EXPECT_EQ(form->Height(), expanded ? expanded_height : expanded_height - 163 - 58);
    EXPECT_EQ(form->PaneSplitter.Sizes(), QList<int>({600, 300}));
    EXPECT_EQ(form->PageSplitter.Sizes().value(1), 200);
    if (expanded) {
      form->ShowOptionsButton.UserClick();  // collapsed, then saved
      form->SaveSettings();
    }
  }
  // Sizes below the design's, or past any screen, are not taken; one larger than this screen
  // (1024 x 768 here) is made to fit it.
  WriteIni("[Application Options]\r\nMainWidth=100\r\nMainHeight=999999999\r\n");
  Restart();
  EXPECT_EQ(form->Width(), 529);
  EXPECT_EQ(form->Height(), 264);
  WriteIni("[Application Options]\r\nMainWidth=3000\r\nMainHeight=2000\r\n");
  Restart();
  EXPECT_EQ(form->Width(), 1024);
  EXPECT_EQ(form->Height(), 768 - 64);  // room for the frame and the desktop's panels
  EXPECT_GE(form->Top(), 0);
}

TEST_F(LifeCycleTest, PagesCarryTheirMenuChecksAndHelpContexts) {
  Start();
  form->ShowOptionsButton.UserClick();
  struct Upper {
    int tab;
    form::MenuItem* item;
    int help;
    bool sort_enabled;
  };
  for (const Upper& u :
       {Upper{1, &form->Synchronization1, 5, false}, Upper{2, &form->BuildBatchList1, 6, false},
        Upper{0, &form->DirectorySelections1, 4, true}}) {
    SCOPED_TRACE(u.tab);
    form->TabSet1.UserClickTab(u.tab);
    EXPECT_TRUE(u.item->Checked());
    EXPECT_EQ(form->Notebook1.PageIndex(), u.tab);
    EXPECT_EQ(form->HelpContext, u.help);
    EXPECT_EQ(form->SortFileLists1.Enabled(), u.sort_enabled);
  }
  struct Lower {
    form::MenuItem* item;
    int tab;
    const char* page;
    int help;
  };
  for (const Lower& l : {Lower{&form->RunBatchLists1, 3, "Run Batch Lists", 9},
                         Lower{&form->Compression1, 1, "Compression", 10},
                         Lower{&form->ReportingOptions1, 2, "Reporting", 8},
                         Lower{&form->FileOptions1, 0, "File Options", 7}}) {
    SCOPED_TRACE(l.page);
    l.item->UserClick();
    EXPECT_EQ(form->TabSet2.TabIndex(), l.tab);
    EXPECT_EQ(form->Notebook2.ActivePage(), l.page);
    EXPECT_TRUE(l.item->Checked());
    EXPECT_EQ(form->HelpContext, l.help);
  }
  // Every option page has its View menu item, the Replicate page too.
  ASSERT_EQ(form->TabSet2.Tabs().size(), 5);
  form->Replicate1.UserClick();
  EXPECT_EQ(form->TabSet2.TabIndex(), 4);
  EXPECT_EQ(form->Notebook2.ActivePage(), "Replicate");
  EXPECT_TRUE(form->Replicate1.Checked());
  EXPECT_FALSE(form->FileOptions1.Checked());
  form->FileOptions1.UserClick();
  EXPECT_FALSE(form->Replicate1.Checked());
  // A page that does not exist falls back to the first, with no menu item checked.
  form->SetTabs1AndMenus(1);
  form->SetTabs1AndMenus(7);
  EXPECT_EQ(form->TabSet1.TabIndex(), 0);
  EXPECT_FALSE(form->DirectorySelections1.Checked());
  // The picture on the Folder Selection page leads to the Synchronize page.
  form->Image1.UserMouseUp(form::MouseButton::Left);
  EXPECT_EQ(form->TabSet1.TabIndex(), 1);
}

TEST_F(LifeCycleTest, BatchPageStartsFromThePairWhenItsListsAreOnTheProgramFolder) {
  Start();
  const QString s = Folder("s"), d = Folder("d");
  QString program = home.Path();
  // home.Path() ends in a separator, since file names are appended to it directly; the lists are
  // given the folder without it.
  program.chop(1);
  form->BatchSDirectoryList.SetDirectory(program);
  form->BatchTDirectoryList.SetDirectory(program);
  form->DirectoryListBox1.SetDirectory(s);
  form->DirectoryListBox2.SetDirectory(d);
  form->RunBatchList.SetEnabled(true);
  // Checked beforehand, so that finding it unchecked at the end shows that opening the page
  // cleared it.
  form->RunBatchList.SetChecked(true);
  form->TabSet1.UserClickTab(2);
  EXPECT_EQ(form->BatchSDirectoryList.Directory(), s);
  EXPECT_EQ(form->BatchTDirectoryList.Directory(), d);
  EXPECT_FALSE(form->RunBatchList.Checked());
}

TEST_F(LifeCycleTest, HintsGoToTheStatusLine) {
  Start();
  form->ShowHints1.UserClick();
  EXPECT_TRUE(form->ShowHints1.Checked());
  // The controls are passed from the innermost outwards, and the first hint found on the way is
  // shown.
  form->ShowHintInStatus({&form->Label9, &form->SourceFileCount});
  EXPECT_EQ(form->StatusPanel.Caption(), "Current source folder file count");
  // No hint on the control or around it empties the line.
  form->ShowHintInStatus({&form->DataHoldingArea});
  EXPECT_EQ(form->StatusPanel.Caption(), "");
  // The innermost control without a hint gives way to the one around it.
  form->Label33.SetHint("");
  form->ShowHintInStatus({&form->Label33, &form->FileDatesGroup, &form->TabSet1});
  EXPECT_EQ(form->StatusPanel.Caption(), "Main function tabs");
  form->ShowHints1.UserClick();
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
  // With hints switched off the same control that gave a text above must leave "Ready" alone.
  form->ShowHintInStatus({&form->TabSet1});
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(LifeCycleTest, PointerIsTheArrowOverTheRunsOwnButtonsWhileBusy) {
  Start();
  Busy();
  EXPECT_EQ(Services::App().ScreenCursor(), form::Cursor::HourGlass);
  form->StopButton.UserMouseMove();
  EXPECT_EQ(Services::App().ScreenCursor(), form::Cursor::Arrow);
  // This panel is not one of the excepted buttons, so moving onto it has to bring the hourglass
  // back.
  form->MsgPanel.UserMouseMove();
  EXPECT_EQ(Services::App().ScreenCursor(), form::Cursor::HourGlass);
  Idle();
  form->CloseButton.UserMouseMove();
  EXPECT_NE(Services::App().ScreenCursor(), form::Cursor::Arrow);
  form->BatchSyncGrid.UserMouseMove();
  EXPECT_EQ(Services::App().ScreenCursor(), form::Cursor::Default);
}

TEST_F(LifeCycleTest, ClosingSavesOnlyWhenAskedAndNeverWhileABatchIsActive) {
  struct Case {
    bool save_on_exit;
    bool batch_active;
    bool saved;
  };
  // The third case is the one that matters most: saving is asked for, yet the checked batch list
  // suppresses it.
  for (const Case c :
       {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(c.saved);
    // A file saved by an earlier case would otherwise make the cases that expect none fail.
    QFile::remove(home.Path() + "QV30.INI");
    // Exit1 leaves the application terminated, so each case needs a fresh one, installed before
    // the window is rebuilt.
    Services::Install(std::make_unique<form::HeadlessApplication>());
    Restart();
    form->SaveSettingsOnExit1.SetChecked(c.save_on_exit);
    form->RunBatchList.SetChecked(c.batch_active);
    form->Exit1.UserClick();
    EXPECT_EQ(QFile::exists(home.Path() + "QV30.INI"), c.saved);
    EXPECT_TRUE(Services::App().Terminated());
    EXPECT_EQ(Services::App().ExitCode(), 0);
  }
}

TEST_F(LifeCycleTest, ExitDuringARunAsksToStopFirst) {
  Start();
  Busy();
  ASSERT_TRUE(form->StopButton.Enabled());
  services.boxes.Answer(form::ModalResult::No);
  form->CloseButton.UserClick();
  EXPECT_EQ(form->Run.StopState, 0);
  EXPECT_FALSE(Services::App().Terminated());
  // Comparing the whole list also proves that the question was asked exactly once.
  EXPECT_EQ(services.boxes.Texts(),
            std::vector<QString>({"Are you sure you want to terminate the current operation?"}));

  services.boxes.Answer(form::ModalResult::Yes);
  form->Exit1.UserClick();
  // Answering No left StopState at 0 and the program running; Yes both requests the stop and lets
  // the exit go through.
  EXPECT_EQ(form->Run.StopState, 2);
  EXPECT_TRUE(Services::App().Terminated());
}

TEST_F(LifeCycleTest, MinimizeAndRestoreSwitchWhereProgressIsShown) {
  Start();
  Services::App().Minimize(*form);
  EXPECT_TRUE(form->Run.Minimized);
  // Imitates progress written into the title while minimized; restoring must replace it with the
  // full caption.
  Services::App().SetTitle("12: Quorvane");
  Services::App().Restore(*form);
  EXPECT_FALSE(form->Run.Minimized);
  EXPECT_EQ(form->State(), form::WindowState::Normal);
  EXPECT_EQ(Services::App().Title(), "Quorvane Version 3.4 for Win95/NT");
}

TEST_F(LifeCycleTest, OptionsMenuToggles) {
  Start();
  form->DisplayMessages.UserClick();
  EXPECT_FALSE(form->DisplayMessages.Checked());
  form->SaveSettingsOnExit1.UserClick();
  EXPECT_FALSE(form->SaveSettingsOnExit1.Checked());
  form->EnablePopUpMenus1.UserClick();
  EXPECT_FALSE(form->FilePopUpMenu1.AutoPopup());
  EXPECT_FALSE(form->DirPopUpMenu1.AutoPopup());
  // The toggle covers the file and folder menus only; the drive menu keeps opening by itself.
  EXPECT_TRUE(form->DrivePopupMenu1.AutoPopup());
  form->SortFileLists1.UserClick();
  EXPECT_TRUE(form->SourceFileList.Sorted());
  EXPECT_TRUE(form->TargetFileList.Sorted());
}

TEST_F(LifeCycleTest, CustomTextItemFollowsItsFile) {
  struct Case {
    QByteArray text;  // empty: no file
    bool shown;
  };
  // The case without a file has to come first, because the file written for the second one stays
  // in place.
  for (const Case& c : {Case{"", false}, Case{"Our Helpdesk\r\nCall 123\r\n", true}}) {
    SCOPED_TRACE(c.shown);
    if (!c.text.isEmpty()) WriteFile(home.Path() + "Custom1.TXT", c.text);
    Restart();
    form->frmCustomText = std::make_shared<ui::TfrmCustomText>();
    form->Show();
    EXPECT_EQ(form->mnuCustom0.Visible(), c.shown);
    EXPECT_EQ(form->mnuCustom1.Visible(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(form->mnuCustom1.Caption(), "Our Helpdesk");
    // The first line becomes the menu caption and also stays in the list. The final line break
    // adds no empty third entry.
    EXPECT_EQ(form->frmCustomText->ListBox1.Texts(), QStringList({"Our Helpdesk", "Call 123"}));
    // Set before the click, since it runs once the modal window is up; pressing Button1 there
    // closes the window again.
    Services::App().OnModalStarted = [&](form::Form& shown) {
      EXPECT_EQ(shown.Caption(), "User Form");
      form->frmCustomText->Button1.UserClick();
    };
    form->mnuCustom1.UserClick();
    EXPECT_FALSE(form->frmCustomText->Visible());
  }
}

TEST_F(LifeCycleTest, AboutWindowHandsOverToTheCommandLineAfterTwoSeconds) {
  Services::Install(std::make_unique<DisplayApplication>());
  Start();
  form->AppArguments = {"quorvane"};
  ui::TAboutBox about(*form);
  // The window lives on the stack, so the shared pointer gets a deleter that does nothing; an
  // ordinary one would delete an object it does not own.
  form->AboutBox = std::shared_ptr<ui::TAboutBox>(&about, [](ui::TAboutBox*) {});
  about.Show();
  EXPECT_FALSE(about.CloseAboutDB.Visible());
  EXPECT_TRUE(about.Timer1.TimerEnabled());
  EXPECT_EQ(about.Caption(), "About QUORVANE.EXE");
  // Centred over the main window with integer halves: 264 - 225 puts it 39 to the right of the
  // form's left edge.
  EXPECT_EQ(about.Left(), form->Left() + 529 / 2 - 451 / 2);
  // The first tick changes nothing visible; the second one closes this window and hands over.
  about.Timer1.Fire();
  EXPECT_TRUE(about.Visible());
  EXPECT_FALSE(form->Visible());
  about.Timer1.Fire();
  // The command line without arguments shows the main window.
  EXPECT_FALSE(about.Visible());
  EXPECT_FALSE(about.Timer1.TimerEnabled());
  EXPECT_TRUE(form->Visible());

  // From the Help menu: with its button and without a countdown.
  form->AboutQuorvane1.UserClick();
  EXPECT_TRUE(about.Visible());
  EXPECT_TRUE(about.CloseAboutDB.Visible());
  EXPECT_FALSE(about.Timer1.TimerEnabled());
  about.CloseAboutDB.UserClick();
  EXPECT_FALSE(about.Visible());
  // The form outlives the local window, so the pointer is dropped here before it would be left
  // dangling.
  form->AboutBox.reset();
}

}  // namespace
}  // namespace qv::test
