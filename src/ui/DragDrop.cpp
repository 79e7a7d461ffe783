// Drag and drop from the source pane onto the target file list: a dragged folder is
// synchronized into the target folder by the Synchronize command, dragged files are
// transferred on their own. Which lists show archive entries and the compression options
// decide whether the drop compresses, expands or copies; the options are put back after it.
#include "form/Services.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using texts::kReady;
const QString kExpand = QStringLiteral("EXPAND");
const QString kCompress = QStringLiteral("COMPRESS");
const QString kSynchronize = QStringLiteral("Synchronize");
const QString kDisableDeleteUnmatched =
    QStringLiteral("Please disable the \"Delete Unmatched\" feature prior to drag-drop operation");
const QString kArchiveToArchive = QStringLiteral(
    "You cannot synchronize compressed data to compressed data.\n\nUncheck \"View Compressed\" "
    "for source or target files then try again.");
using texts::kAskPrefix;
const QString kFolderWord = QStringLiteral(" folder ");
const QString kToWord = QStringLiteral(" To ");
using texts::kQuestionMark;
const QString kOneFile = QStringLiteral(" Source file: ");
const QString kTheWord = QStringLiteral(" the ");
const QString kSelectedFiles = QStringLiteral(" selected Source files?");
const QString kRule = QString(55, u'-');
using texts::kFilesAdded;
using texts::kFilesChecked;
using texts::kFilesUpdated;
const QString kZero = QStringLiteral("0");
constexpr int kQuestionLength = 255;
constexpr int kCountWidth = 6;
constexpr int kBatchSourceCol = 1;
constexpr int kBatchTargetCol = 3;
constexpr int kCompressTarget = 0;
constexpr int kExpandSource = 1;

// What the panes and the compression options show when a drop arrives.
struct DropView {
  bool s_archive;  // the source list shows archive entries (red)
  bool t_archive;
  bool sv_checked, sv_enabled;
  bool tv_checked, tv_enabled;
  bool uc;  // Use Compression
  int ce;   // Compress/Expand: 0 compress target, 1 expand source
};

// One rule of the drop's meaning: when it applies, its action word and what it changes.
struct DropRule {
  bool (*when)(const DropView& v);
  const QString* word;
  void (*then)(TMainSyncForm& f);
};

void Compression(TMainSyncForm& f, bool on, int ce = -1) {
  f.UseCompression.SetChecked(on);
  if (ce >= 0) f.CompressExpand.SetItemIndex(ce);
}

// The first rule that applies decides; the last one always does.
const DropRule kDropRules[] = {
    {[](const DropView& v) { return v.s_archive && !v.t_archive; }, &kExpand,
     [](TMainSyncForm& f) {
       Compression(f, true, kExpandSource);
       f.SourceViewCompressed.SetChecked(true);
     }},
    {[](const DropView& v) { return !v.s_archive && v.t_archive; }, &kCompress,
     [](TMainSyncForm& f) {
       Compression(f, true, kCompressTarget);
       f.TargetViewCompressed.SetChecked(true);
     }},
    {[](const DropView& v) { return v.sv_checked && v.sv_enabled; }, &kExpand,
     [](TMainSyncForm& f) {
       Compression(f, true, kExpandSource);
       f.TargetViewCompressed.SetChecked(false);
     }},
    {[](const DropView& v) { return v.tv_checked && v.tv_enabled; }, &kCompress,
     [](TMainSyncForm& f) {
       Compression(f, true, kCompressTarget);
       f.SourceViewCompressed.SetChecked(false);
     }},
    {[](const DropView& v) { return v.uc && v.ce == kCompressTarget && !v.tv_enabled; }, &kCompress,
     [](TMainSyncForm& f) { f.TargetViewCompressed.SetChecked(true); }},
    {[](const DropView& v) { return !v.tv_checked && v.tv_enabled && v.uc; }, &kSynchronize,
     [](TMainSyncForm& f) { Compression(f, false); }},
    {[](const DropView& v) { return !v.sv_checked && v.sv_enabled && v.uc; }, &kSynchronize,
     [](TMainSyncForm& f) { Compression(f, false); }},
    {[](const DropView& v) { return v.uc && v.ce == kExpandSource; }, &kExpand,
     [](TMainSyncForm& f) { f.SourceViewCompressed.SetChecked(true); }},
    {[](const DropView& v) { return v.uc && v.ce == kCompressTarget; }, &kCompress,
     [](TMainSyncForm& f) {
       f.TargetViewCompressed.SetChecked(true);
       f.SetPaneArchiveMark(TMainSyncForm::Pane::Target, true);
     }},
    {[](const DropView&) { return true; }, &kSynchronize,
     [](TMainSyncForm& f) { Compression(f, false); }},
};

bool InArchiveView(const form::ListBox& list) { return list.FontColor() == form::Color::Red; }

bool AskYesNo(const QString& text) {
  return form::Services::Messages().MessageDlg(text, form::MsgType::Confirmation,
                                               form::kMbYes | form::kMbNo) ==
         form::ModalResult::Yes;
}

// The entry a one-file question names: the one selected entry, else the focused one.
QString SingleEntryText(const form::ListBox& list) {
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Selected(i)) return list.Text(i);
  }
  return list.ItemIndex() >= 0 && list.ItemIndex() < list.Count() ? list.Text(list.ItemIndex())
                                                                  : QString();
}

}  // namespace

bool TMainSyncForm::FileListDragOver(const form::Control* source) const {
  return dynamic_cast<const form::ListBox*>(source) != nullptr ||
         dynamic_cast<const form::DirectoryListBox*>(source) != nullptr;
}

void TMainSyncForm::SourceFileListMouseDown() { source_auto_drag_ = false; }

void TMainSyncForm::TargetFileListDragDrop(form::Control* source) {
  const bool from_folders = source == &DirectoryListBox1;
  const bool from_files = source == &SourceFileList;
  // Only the source pane's lists are drag sources; neither adding nor updating: no transfer.
  if ((!from_folders && !from_files) || !SyncButton.Enabled()) return;
  if (DeleteUnmatched.Checked()) {
    form::Services::Messages().MessageDlg(kDisableDeleteUnmatched, form::MsgType::Custom,
                                          form::kMbOk);
    return;
  }
  const bool saved_uc = UseCompression.Checked();
  const int saved_ce = CompressExpand.ItemIndex();
  const DropView view{InArchiveView(SourceFileList),
                      InArchiveView(TargetFileList),
                      SourceViewCompressed.Checked(),
                      SourceViewCompressed.Enabled(),
                      TargetViewCompressed.Checked(),
                      TargetViewCompressed.Enabled(),
                      saved_uc,
                      saved_ce};
  if (view.s_archive && view.t_archive) {
    form::Services::Messages().MessageDlg(kArchiveToArchive, form::MsgType::Information,
                                          form::kMbOk);
    return;
  }

  const DropRule* rule = &kDropRules[0];
  while (!rule->when(view)) ++rule;
  const QString& word = *rule->word;
  rule->then(*this);
  if (UseCompression.Checked()) ZipControl.FilesToProcess().clear();

  if (from_folders) {
    const int focused = DirectoryListBox1.ItemIndex();
    const QString folder =
        focused >= 0 ? DirectoryListBox1.ItemPath(focused) : DirectoryListBox1.Directory();
    if (AskYesNo(kAskPrefix + word + kFolderWord + folder + kToWord +
                 DirectoryListBox2.Directory() + kQuestionMark)) {
      DirectoryListBox1.SetDirectory(folder);
      // The run compresses or expands exactly as the lists now show.
      if (InArchiveView(TargetFileList)) {
        Compression(*this, true, kCompressTarget);
      } else if (InArchiveView(SourceFileList)) {
        Compression(*this, true, kExpandSource);
      } else {
        Compression(*this, false);
      }
      SyncButtonClick(this);
    }
  } else {
    const int selected = SourceFileList.SelCount();
    const QString what = selected == 1
                             ? word + kOneFile + SingleEntryText(SourceFileList) + kQuestionMark
                             : word + kTheWord + QString::number(selected) + kSelectedFiles;
    if (AskYesNo((kAskPrefix + what).left(kQuestionLength))) TransferSelectedFiles();
  }

  UseCompression.SetChecked(saved_uc);
  CompressExpand.SetItemIndex(saved_ce);
  StatusMsg(kReady);
}

void TMainSyncForm::TransferSelectedFiles() {
  SetCursor(engine::CursorKind::Busy);
  SwitchRunControls(false);
  StartTimingEvent();
  LogEvent({}, LogOpenSync);

  // The transfer stays in the one folder pair, whatever the sub-folder options say.
  const bool include_sub = IncludeSubFolderOption.Checked();
  const bool create_sub = CreateSubFolder.Checked();
  IncludeSubFolderOption.SetChecked(false);
  CreateSubFolder.SetChecked(false);
  SyncFolder(&TargetFileList);
  IncludeSubFolderOption.SetChecked(include_sub);
  CreateSubFolder.SetChecked(create_sub);

  FolderGauge.SetProgress(0);
  ActiveFileSize.SetCaption(kZero);
  DirFileCount.SetCaption(kZero);
  if (BatchSyncGrid.Cell(kBatchSourceCol, 1).isEmpty() ||
      BatchSyncGrid.Cell(kBatchTargetCol, 1).isEmpty())
    RunBatchList.SetEnabled(false);

  LogEvent(kRule, LogLine);
  LogEvent(TotFilesUpdated.Caption().rightJustified(kCountWidth) + kFilesUpdated, LogLine);
  LogEvent(TotFilesAdded.Caption().rightJustified(kCountWidth) + kFilesAdded, LogLine);
  LogEvent(TotalFilesCheckedValue.Caption().rightJustified(kCountWidth) + kFilesChecked, LogLine);
  LogEvent({}, LogCloseSync);
  form::Services::App().Beep();
  form::Services::App().Beep();
  Timer2.SetTimerEnabled(false);
  // A stop ends this transfer only.
  Run.StopState = 0;
  SwitchRunControls(true);
  SetCursor(engine::CursorKind::Idle);
}

}  // namespace qv::ui
