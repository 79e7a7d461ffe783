// What the main window does over its life: its creation sequence, the first showing, expand
// and collapse, page selection, hints, the pointer while busy, exit and closing, minimize and
// restore, and the toggles of the Options menu.
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "batch/DelTimer.h"
#include "form/Services.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "settings/SmallTextFile.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using form::Services;

namespace {

const QString kWindowCaption = QStringLiteral("Quorvane Version 3.4 for Win95/NT");
using texts::kReady;
const QString kTempFolderName = QStringLiteral("QVTEMP00");
const QString kCustomTextFile = QStringLiteral("Custom1.TXT");
using texts::kHelpFileName;
const QString kHelpCaption = QStringLiteral("Quorvane Help");
const QString kHelpNoManual = QStringLiteral("The manual of Quorvane is not installed.");
const QString kHelpReadme =
    QStringLiteral("The README describes the window, the options, batch lists and the files:");
const QString kHelpReadmeUnknown = QStringLiteral("README.md, in the program's source folder");
const QString kHelpCommandLine =
    QStringLiteral("The command line (AUTORUN, MIN, batch lists) is described by:");
const QString kHelpCommandLineHow = QStringLiteral("    quorvane --help");
using texts::kOptionTabs;
using texts::kUpperTabs;

// Heights of the stacked parts of the window and the width of the run panel, in pixels.
constexpr int kNotebook1Height = 181;
constexpr int kTabSet1Height = 19;
constexpr int kNotebook2Height = 142;
constexpr int kTabSet2Height = 19;
constexpr int kMsgPanelHeight = 24;
constexpr int kMasterControlPanelWidth = 514;
constexpr int kBottomMargin = 25;

// The frame of each platform kind: the border added to the run panel's width and the factor
// that turns the message panel's height into the frame's share of the collapsed height.
struct PlatformFrame {
  int kind;
  int width_extra;
  double msg_panel_factor;
};
constexpr PlatformFrame kFrames[] = {{1, 18, 2.84}, {2, 15, 2.65}};
// Linux counts as platform kind 2.
constexpr int kPlatformKind = 2;

const PlatformFrame& FrameOf(int kind) {
  for (const PlatformFrame& frame : kFrames)
    if (frame.kind == kind) return frame;
  return kFrames[1];
}

// The batch grids: the two folder columns share half the editor grid's width (its width in
// the window's layout, so both headings show whole).
constexpr int kBatchGridWidth = 371;
constexpr int kBatchSourceCol = 1;
constexpr int kBatchSpacerCol = 2;
constexpr int kBatchTargetCol = 3;
constexpr int kBatchFirstOptionCol = 4;

// Help contexts of the upper and the option pages, by tab index.
constexpr int kUpperHelp[] = {4, 5, 6};
constexpr int kOptionHelp[] = {7, 10, 8, 9};

}  // namespace

void TMainSyncForm::FormCreate() {
  Services::App().SetTitle(kWindowCaption);

  // 2. Geometry; the height is applied by the first expand or collapse.
  const PlatformFrame& frame = FrameOf(kPlatformKind);
  WindowWidth = kMasterControlPanelWidth + frame.width_extra;
  CollapsedHeight = int(std::lround(kMsgPanelHeight * frame.msg_panel_factor)) + kNotebook1Height +
                    kTabSet1Height;
  ExpandedHeight = kNotebook2Height + CollapsedHeight + kTabSet2Height + 2;
  SetWidth(WindowWidth);
  // The design's size is the smallest the window may be; the user may make it larger, and
  // the dividers start where the design's parts meet.
  SetMinSize(WindowWidth, CollapsedHeight);
  PageSplitter.SetSizes({kNotebook1Height + kTabSet1Height, kNotebook2Height});
  PaneSplitter.SetSizes({WindowWidth / 2, WindowWidth - WindowWidth / 2});

  // 3. The batch grids' folder columns, then a reset editor.
  const int folder_width = int(std::lround(kBatchGridWidth * 0.5)) - BuildBatchGrid.ColWidth(0) -
                           BuildBatchGrid.ColWidth(kBatchSpacerCol) - 2;
  for (form::StringGrid* grid : {&BuildBatchGrid, &BatchSyncGrid}) {
    grid->SetColWidth(kBatchSourceCol, folder_width);
    grid->SetColWidth(kBatchTargetCol, folder_width);
  }
  NewBatchFileClick(this);
  for (int col = kBatchFirstOptionCol; col < BuildBatchGrid.ColCount(); ++col)
    BuildBatchGrid.SetColWidth(col, -1);

  // 4. Run state and frame.
  Run.TargetFreeSpace = 0;
  SetResizable(true);
  ExcludeList.clear();

  // 5. The log controls follow "Use Log File".
  if (UseLogFileCheck.OnClick) UseLogFileCheck.OnClick();

  // 6. Application-wide hints are off; the status line shows them when asked.
  Services::App().SetShowHint(false);
  Services::App().SetHelpFile(Q(Fs->ProgramFolder()) + kHelpFileName);

  // 7. Caption, gauges, tabs and menu items.
  SetCaption(kWindowCaption);
  FileGauge.SetProgress(0);
  DirGauge.SetProgress(0);
  if (TabSet1.Tabs().isEmpty()) TabSet1.SetTabs(kUpperTabs);
  if (TabSet2.Tabs().isEmpty()) TabSet2.SetTabs(kOptionTabs);
  BuildBatchList1.SetVisible(true);
  RunBatchLists1.SetVisible(true);

  // 8. The settings, with the listing refresh held back; errors leave the design state.
  ListingHold = 1;
  try {
    LoadSettings(this);
  } catch (...) {
  }
  NewBatchFileClick(&ClearCurrentBatch);
  ListingHold = 0;
  ShowHomeInEmptyPanes();

  // 9.
  FolderGauge.SetProgress(0);
  UpdateBatchItem.SetEnabled(false);

  // 10-12. The zip component's work folder, emptied or made.
  PrepareTempFolder();

  // 13-14.
  FitOnScreen();
  HelpContext = 0;
  StatusMsg(kReady);
}

void TMainSyncForm::PrepareTempFolder() {
  TempFolder = Q(Fs->ProgramFolder()) + kTempFolderName;
  const std::string path = Std(TempFolder);
  if (Fs->IsRealFolder(path)) {
    // Leftovers of an earlier run; no box may interrupt the start.
    const bool show_errors = DisplayMessages.Checked();
    if (show_errors) DisplayMessages.SetChecked(false);
    Run.RunInProgress = true;
    DeleteFolderContents(TempFolder);
    Run.RunInProgress = false;
    if (show_errors) DisplayMessages.SetChecked(true);
  } else {
    Fs->CreateFolder(path);
  }
}

void TMainSyncForm::FitOnScreen() {
  const form::Application& app = Services::App();
  if (Top() + Height() > app.ScreenHeight()) {
    SetTop(app.ScreenHeight() - Height() - kBottomMargin);
  } else if (Top() < 0) {
    SetTop(0);
  }
  if (Left() + Width() > app.ScreenWidth()) {
    SetLeft(app.ScreenWidth() - Width());
  } else if (Left() < 0) {
    SetLeft(0);
  }
}

void TMainSyncForm::FormShow() {
  if (first_shown_) return;
  first_shown_ = true;
  const QString path = Q(Fs->ProgramFolder()) + kCustomTextFile;
  if (!Fs->FileExists(Std(path)) || !frmCustomText) return;
  const std::optional<QByteArray> data = settings::ReadSmallFile(*Fs, path);
  if (!data) return;
  const QStringList lines = settings::TextLines(*data);
  // A file without a line has nothing to caption the menu item with: it stays hidden.
  if (lines.isEmpty()) return;
  frmCustomText->ListBox1.SetItems(lines);
  mnuCustom0.SetVisible(true);
  mnuCustom1.SetVisible(true);
  mnuCustom1.SetCaption(lines.first());
}

void TMainSyncForm::mnuCustom1Click() {
  if (frmCustomText) frmCustomText->ShowModal();
}

void TMainSyncForm::ShowInTextWindow(const QString& caption, const QStringList& lines) {
  if (!frmCustomText) return;
  TfrmCustomText& window = *frmCustomText;
  const QString old_caption = window.Caption();
  const QStringList old_lines = window.ListBox1.Texts();
  window.SetCaption(caption);
  window.ListBox1.SetItems(lines);
  window.ShowModal();
  window.SetCaption(old_caption);
  window.ListBox1.SetItems(old_lines);
}

void TMainSyncForm::QVHelpMnu2Click() {
  const std::string exe_folder = Fs->ExecutableFolder();
  // An installed copy keeps its documents under share/doc; a build tree has the manual in
  // its manual folder and the README in the sources above it.
  const std::string doc_folders[] = {exe_folder + "../share/doc/quorvane/",
                                     "/usr/share/doc/quorvane/", exe_folder + "../manual/",
                                     exe_folder + "../../", exe_folder + "../"};
  std::string found;
  for (const std::string& folder : doc_folders) {
    const std::string manual = folder + "quorvane.html";
    if (!Fs->FileExists(manual)) continue;
    if (Fs->OpenDocument(manual) == platform::kOk) return;
    if (found.empty()) found = manual;
  }
  // No opener took it: the program's own browsing window shows it, where there is one.
  if (!found.empty() && Services::App().ShowDocument(kHelpCaption, Q(found))) return;
  QString readme = kHelpReadmeUnknown;
  for (const std::string& folder : doc_folders) {
    if (Fs->FileExists(folder + "README.md")) {
      readme = DisplayText(QDir::cleanPath(Q(folder + "README.md")));
      break;
    }
  }
  ShowInTextWindow(kHelpCaption, {kHelpNoManual, QString(), kHelpReadme, QStringLiteral("    ") + readme,
                                  QString(), kHelpCommandLine, kHelpCommandLineHow});
}

void TMainSyncForm::AboutQuorvane1Click() {
  if (!AboutBox) return;
  if (AboutBox->Visible()) {
    AboutBox->BringToFront();
  } else {
    AboutBox->Show();
  }
}

void TMainSyncForm::ShowOptionsButtonClick() {
  ExpandOptions1.SetChecked(!ExpandOptions1.Checked());
  const bool expanded = ExpandOptions1.Checked();
  for (form::MenuItem* item :
       {&FileOptions1, &Compression1, &ReportingOptions1, &RunBatchLists1, &Replicate1})
    item->SetEnabled(expanded);
  for (form::Control* c :
       std::initializer_list<form::Control*>{&Notebook2, &TabSet2, &SeparatorPanel})
    c->SetVisible(expanded);
  // The upper part keeps the height the user gave it; the option area adds its own below.
  const int option_area = OptionAreaHeight();
  const int upper =
      std::max(CollapsedHeight, Height() > 0 ? Height() - (expanded ? 0 : option_area) : 0);
  SetMinSize(WindowWidth, expanded ? ExpandedHeight : CollapsedHeight);
  SetHeight(expanded ? upper + option_area : upper);
  if (TabSet1.TabIndex() < 0) TabSet1.SetTabIndex(0);
  BuildBatchList1.SetEnabled(expanded);
  ShowOptionsButton.SetDown(expanded);
  if (expanded) {
    const form::Application& app = Services::App();
    if (Top() + Height() > app.ScreenHeight())
      SetTop(app.ScreenHeight() - Height() - kBottomMargin);
    if (Top() < 0) SetTop(0);
  }
}

int TMainSyncForm::OptionAreaHeight() const {
  // The option pages as tall as the divider above them makes them, never below the design's.
  const int pages = std::max(kNotebook2Height, PageSplitter.Sizes().value(1, kNotebook2Height));
  return ExpandedHeight - CollapsedHeight + pages - kNotebook2Height;
}

void TMainSyncForm::TabSet1Change(int new_tab, bool& allow) {
  allow = true;
  if (new_tab >= 0 && new_tab < int(std::size(kUpperHelp))) HelpContext = kUpperHelp[new_tab];
  switch (new_tab) {
    case 0:
      SortFileLists1.SetEnabled(true);
      break;
    case 1:
      SortFileLists1.SetEnabled(false);
      break;
    case 2: {
      SortFileLists1.SetEnabled(false);
      RunBatchList.SetChecked(false);
      // Batch folder lists still on the program folder start from the chosen pair.
      QString home = Q(Fs->ProgramFolder());
      while (home.size() > 1 && home.endsWith('/')) home.chop(1);
      if (BatchSDirectoryList.Directory() == home && BatchTDirectoryList.Directory() == home) {
        BatchSDirectoryList.SetDirectory(DirectoryListBox1.Directory());
        BatchTDirectoryList.SetDirectory(DirectoryListBox2.Directory());
      }
      break;
    }
    default:
      break;
  }
}

void TMainSyncForm::TabSet2Change(int new_tab, bool& allow) {
  allow = true;
  if (new_tab >= 0 && new_tab < int(std::size(kOptionHelp))) HelpContext = kOptionHelp[new_tab];
}

void TMainSyncForm::SetTabs1AndMenus(int n) {
  form::MenuItem* items[] = {&DirectorySelections1, &Synchronization1, &BuildBatchList1};
  for (form::MenuItem* item : items) item->SetChecked(false);
  if (n < 0 || n >= int(std::size(items))) {
    TabSet1.SetTabIndex(0);
    for (form::MenuItem* item : items) item->SetChecked(false);
    return;
  }
  items[n]->SetChecked(true);
  TabSet1.SetTabIndex(n);
  // A tab the set does not hold (during a run it has two) falls back to the first.
  if (TabSet1.TabIndex() != n) TabSet1.SetTabIndex(0);
}

void TMainSyncForm::SetTabs2AndMenus(int n) {
  form::MenuItem* items[] = {&FileOptions1, &Compression1, &ReportingOptions1, &RunBatchLists1,
                             &Replicate1};
  for (form::MenuItem* item : items) item->SetChecked(false);
  if (n < 0 || n >= TabSet2.Tabs().size()) {
    TabSet2.SetTabIndex(0);
    for (form::MenuItem* item : items) item->SetChecked(false);
    return;
  }
  if (n < int(std::size(items))) items[n]->SetChecked(true);
  TabSet2.SetTabIndex(n);
  if (TabSet2.TabIndex() != n) TabSet2.SetTabIndex(0);
}

void TMainSyncForm::ShowHints1Click() {
  ShowHints1.SetChecked(!ShowHints1.Checked());
  Services::App().SetShowHint(ShowHints1.Checked());
  if (!ShowHints1.Checked()) StatusMsg(kReady);
}

void TMainSyncForm::ShowHintInStatus(const std::vector<form::Control*>& under_pointer) {
  if (!ShowHints1.Checked()) return;
  // The innermost control that has a hint speaks for the point.
  for (const form::Control* c : under_pointer) {
    if (c && !c->Hint().isEmpty()) {
      StatusPanel.SetCaption(c->Hint());
      return;
    }
  }
  StatusPanel.SetCaption(QString());
}

void TMainSyncForm::UseArrowCursor() {
  if (Run.BusyDepth > 0) Services::App().SetScreenCursor(form::Cursor::Arrow);
}

void TMainSyncForm::CheckCursor() {
  Services::App().SetScreenCursor(Run.BusyDepth > 0 ? form::Cursor::HourGlass
                                                    : form::Cursor::Default);
}

void TMainSyncForm::FormCloseQuery(bool& can_close) {
  can_close = true;
  if (!StopButton.Enabled()) return;
  // Closing during an operation is a stop request that the user must confirm.
  Run.StopState = 1;
  if (CheckStop() <= 0) {
    Run.StopState = 0;
    can_close = false;
  }
}

void TMainSyncForm::Exit1Click() { Close(); }

void TMainSyncForm::FormClose() {
  // While a batch is active the controls hold a batch row's options, never the defaults.
  if (SaveSettingsOnExit1.Checked() && !RunBatchList.Checked()) SaveSettings();
  Services::App().Terminate(0);
}

void TMainSyncForm::FormDestroy() {
  SourceFileList.Clear();
  TargetFileList.Clear();
  ExcludeList.clear();
  if (ZipAbortRequest) ZipAbortRequest();
}

void TMainSyncForm::FormMinimized() { Run.Minimized = true; }

void TMainSyncForm::FormRestored() {
  Run.Minimized = false;
  SetState(form::WindowState::Normal);
  Services::App().SetTitle(kWindowCaption);
}

void TMainSyncForm::WatchWindowState() {
  const form::WindowState now = State();
  if (now == last_state_) return;
  last_state_ = now;
  if (now == form::WindowState::Minimized) {
    FormMinimized();
  } else {
    FormRestored();
  }
}

void TMainSyncForm::EnablePopUpMenus1Click() {
  EnablePopUpMenus1.SetChecked(!EnablePopUpMenus1.Checked());
  FilePopUpMenu1.SetAutoPopup(EnablePopUpMenus1.Checked());
  DirPopUpMenu1.SetAutoPopup(EnablePopUpMenus1.Checked());
}

void TMainSyncForm::SortFileLists1Click() {
  SortFileLists1.SetChecked(!SortFileLists1.Checked());
  SourceFileList.SetSorted(SortFileLists1.Checked());
  TargetFileList.SetSorted(SortFileLists1.Checked());
}

}  // namespace qv::ui
