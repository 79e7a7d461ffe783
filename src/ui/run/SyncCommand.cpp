// The Synchronize command: the frame of a whole run (or pre-sync report) around the folder
// walk: the window locked, the counters reset, the log opened, the tree walked, the summary
// written, the log closed and the window given back as it was.
#include <initializer_list>

#include "engine/Texts.h"
#include "ui/run/SyncSettings.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using texts::kAddedLabel;
using texts::kAddLabel;
using texts::kCannotChangeFolder;
using texts::kUpdatedLabel;
using texts::kUpdateLabel;
const QString kCounting = QStringLiteral("Counting source folders....");
const QString kDone = QStringLiteral("Done!");
const QString kNoFolders = QStringLiteral("No source or target folder is chosen");
using texts::kDoneWithMessages;
const QString kDoneTitle = QStringLiteral("Done: Quorvane");
const QString kRule = QString(55, '-');
const QString kDatesLead = QStringLiteral("     ");
const QString kFiltersLead = QStringLiteral("   File Filters: ");
const QString kExclusionsLead = QStringLiteral("File Exclusions: ");
const QString kNoExclusions = QStringLiteral("File Exclusions: None");
const QString kMaxLead = QStringLiteral("Exclude Files >  ");
const QString kMinLead = QStringLiteral("Exclude Files <  ");
using texts::kFilesAdded;
using texts::kFilesChecked;
using texts::kFilesUpdated;
const QString kFilesVerified =
    QStringLiteral(" Files verified (read back from the target and compared with the source).");
const QString kNoLimit = QStringLiteral("0");
using texts::kPreLogDefault;
using texts::kSyncLogDefault;
using texts::kUpperTabs;
// A run shows the upper tabs without the batch list builder.
const QStringList kRunUpperTabs = {texts::kFolderSelectionTab, texts::kSynchronizeTab};
constexpr int kCountWidth = 6;
constexpr int kBatchSourceCol = 1;
constexpr int kBatchTargetCol = 3;
constexpr int kDefaultWarningDelay = 10;

QString LastComponent(const QString& path) { return Q(platform::FileNameOf(Std(path))); }

void EnableAll(std::initializer_list<form::Control*> controls, bool on) {
  for (form::Control* c : controls) c->SetEnabled(on);
}

}  // namespace

void TMainSyncForm::EnableFileOptionControls(bool on) {
  EnableAll({&Label12,        &Label13,           &UseDatesFromTo,
             &UseDatesNoDays, &UseDatesAll,       &CheckArchive,
             &CheckReadOnly,  &CheckSystem,       &CheckHidden,
             &IncludeString,  &ExcludeString,     &CreateSubFolder,
             &SyncOptUpdate,  &SyncOptAdd,        &UpdateFilesOption,
             &AddFilesOption, &SyncOptIncludeSub, &IncludeSubFolderOption,
             &MaxFileSize,    &MinFileSize,       &SyncOptUseCompression,
             &UseCompression, &CopyLinksAsLinks},
            on);
  EnableAll({&UseDateFrom, &UseDateTo, &TodayFrom}, on && UseDatesFromTo.Checked());
  PastDaysCount.SetEnabled(on && UseDatesNoDays.Checked());
  CompressExpand.SetEnabled(on && UseCompression.Checked());
  EnableAll({&CompressionSpeed, &PasswordEncrypt, &CompressedFileExt, &CompressedFileExtLabel,
             &ChgPassWordButton, &TraditionalEncryption},
            on && CompressExpand.Enabled());
}

void TMainSyncForm::SwitchRunControls(bool on) {
  const bool can_run = AddFilesOption.Checked() || UpdateFilesOption.Checked();
  SyncButton.SetEnabled(on && can_run);
  const bool batch_ready = !BatchSyncGrid.Cell(kBatchSourceCol, 1).isEmpty() &&
                           !BatchSyncGrid.Cell(kBatchTargetCol, 1).isEmpty();
  RunBatchList.SetEnabled(on && batch_ready);
  EnableAll({&SyncOptIncludeSub, &SwapSourceandTarget1, &SortFileLists1, &LoadDefaultSettings1,
             &SaveDefaultData1, &OpenBatchForSync, &ClearCurrentBatch, &BatchSyncGrid,
             &BatchFileLoadList, &EditBatch},
            on);
  if (!RunBatchList.Checked()) {
    EnableAll({&DeleteUnmatched, &ReplicateFolders, &SyncOptReplicate}, on);
    if (!ReplicateFolders.Checked()) {
      EnableFileOptionControls(on);
    } else {
      EnableAll({&IncludeSubFolderOption, &SyncOptIncludeSub, &CreateSubFolder, &CopyLinksAsLinks},
                on);
    }
  }
  EnableAll({&SourceDriveBox, &SourceFileList, &TargetDriveBox, &TargetFileList, &DirectoryListBox1,
             &DirectoryListBox2, &SourceFolderBox, &TargetFolderBox, &SourceFolderButton,
             &TargetFolderButton, &PreReportFileName, &LogFileName, &UseLogFileCheck,
             &ReportLogOverwrite, &ReportPreLogOverwrite, &LogIncludeGroup, &ViewLog, &ViewPreLog},
            on);
  PreReportButton.SetEnabled(on && can_run);
  if (!on) {
    EnableAll({&ListUnMatchedFiles, &UseReportForm}, false);
    return;
  }
  // The log controls follow "Use Log File" again.
  ApplyLogControls();
  if (DeleteUnmatched.Checked()) {
    EnableAll({&ListUnMatchedFiles, &DisplayReportingForm1}, false);
    DisplayReportFormButton.SetEnabled(true);
  } else {
    UseReportForm.SetEnabled(true);
    EnableAll({&ListUnMatchedFiles, &DisplayReportingForm1, &DisplayReportFormButton},
              UseReportForm.Checked());
  }
}

void TMainSyncForm::PreReportButtonClick() {
  const bool log_was_on = UseLogFileCheck.Checked();
  RunWalk.CreatedFolders().clear();
  UseLogFileCheck.SetChecked(true);
  SyncButtonClick(&PreReportButton);
  UseLogFileCheck.SetChecked(log_was_on);
}

void TMainSyncForm::StopButtonClick() {
  Run.StopState = 1;
  ++StopPressCount;
}

void TMainSyncForm::SyncButtonClick(form::Control* sender) {
  if (sync_command_active_) return;  // one run at a time
  const engine::SyncSettings settings(*this);
  // A pair without both folders has nothing to walk: say so rather than report a run.
  if (!settings.RunBatchList() &&
      (DirectoryListBox1.Directory().isEmpty() || DirectoryListBox2.Directory().isEmpty())) {
    ReportError(kNoFolders, ErrorKind::RunFailure);
    StatusMsg(kNoFolders);
    return;
  }
  sync_command_active_ = true;
  const bool pre_report = IsPreReport(sender);
  run_sender_ = sender;
  // Only a run that writes removes what an interrupted one left; a report changes nothing.
  run_removes_temporaries_ = !pre_report;

  // 1-2: lock the window. Sorted panes stay sorted: the run takes its rows in the order the
  // panes show, and logs and reports them in that order.
  SetCursor(engine::CursorKind::Busy);
  const QString first_source = DirectoryListBox1.Directory();
  const QString first_target = DirectoryListBox2.Directory();
  SwitchRunControls(false);
  StartTimingEvent();
  ClearDeltaButtonClick();

  // 3-5: the run's starting state and its log.
  Run.SavedTargetFolder = first_target != first_source ? first_target : QString();
  Run.FilesAdded = Run.FilesUpdated = Run.FilesChecked = Run.FilesSeen = 0;
  Run.FilesVerified = 0;
  Run.SourceBytesListed = 0;
  Run.OperationFailed = false;
  LastRunStopped = false;
  // Every run lists and compares afresh: nothing an earlier, stopped run left behind (rows
  // for the copy workers, a stop they met) carries over into this one.
  DropPendingRows();
  // The trees of the run are reached only from their roots' descriptors.
  ReleaseRunTrees();
  ClearDeletionProtection();
  compress_left_out_.clear();
  Run.AnchoredRoots.clear();
  if (!settings.RunBatchList()) {
    AnchorRunTree(first_source);
    AnchorRunTree(first_target);
  }
  SetFolderGauge(0, FolderGauge.MaxValue());
  ShowCounters();
  ClearReportLists();
  RunWalk.CreatedFolders().clear();
  SyncOptAdd.SetCaption(pre_report ? kAddLabel : kAddedLabel);
  SyncOptUpdate.SetCaption(pre_report ? kUpdateLabel : kUpdatedLabel);
  LogEvent({}, pre_report ? LogOpenPreSync : LogOpenSync);

  // 6: the target sub-folder named after the source folder.
  bool may_walk = true;
  run_root_target_ = first_target;
  const QString source_name = LastComponent(first_source);
  // A batch item's sub-folder is made as the item is queued, where a failure refuses that
  // item alone. A pair whose sub-folder cannot be made is not run: the folder above it is
  // not the pair's to replicate.
  if (!settings.RunBatchList() && settings.CreateSubFolder() && !source_name.isEmpty() &&
      LastComponent(first_target).compare(source_name, Qt::CaseInsensitive) != 0) {
    const QString sub = Q(platform::WithTrailingSeparator(Std(first_target))) + source_name;
    if (!MakeRunTargetFolder(sender, sub)) {
      may_walk = false;
    } else if (!SelectFolder(DirectoryListBox2, sub)) {
      ReportError(kCannotChangeFolder + sub, ErrorKind::RunFailure);
      RecordFailure(kCannotChangeFolder + sub, true);
      may_walk = false;
    }
  }
  // The trees of a single pair as they now stand (a batch item's are looked at as it is
  // queued): a target inside the source is left out of it, a source inside the target is
  // never deleted.
  if (may_walk && !settings.RunBatchList()) {
    may_walk = PrepareTreesOfWalk(DirectoryListBox1.Directory(), DirectoryListBox2.Directory());
  }

  // 7: the run itself.
  const int upper_tab = TabSet1.TabIndex();
  QString walk_source = first_source;
  if (may_walk) {
    if (TabSet1.TabIndex() == 2) TabSet1.SetTabIndex(1);
    TabSet1.SetTabs(kRunUpperTabs);
    if (settings.UseCompression() && PrepareArchiveRunHook) PrepareArchiveRunHook();
    StatusMsg(kCounting);
    const bool display_messages = DisplayMessages.Checked();
    DisplayMessages.SetChecked(false);
    BuildFolderQueue(sender);
    DisplayMessages.SetChecked(display_messages);
    if (settings.RunBatchList()) {
      if (InitiateBatchItemHook) InitiateBatchItemHook(1);
      Run.RunInProgress = false;
    }
    walk_source = DirectoryListBox1.Directory();
    run_root_target_ = DirectoryListBox2.Directory();
    try {
      SyncDirectories(sender);
    } catch (const std::exception& e) {
      Run.RunInProgress = false;
      ReportError(QString::fromUtf8(e.what()), ErrorKind::RunFailure);
      RecordFailure(QString::fromUtf8(e.what()), true);
    }
    StopListingAhead();
  }

  // 8-10: created folders that stayed empty go; the display is reset.
  try {
    RemoveCreatedFolders();
  } catch (const std::exception&) {
  }
  // The folders finished, their unmatched items dealt with: they take their sources' times.
  CarryFolderTimes();
  // Version folders past their retention go, while the run's trees are still anchored.
  PruneKeptVersions(sender);
  Run.FoldersRemaining = 0;
  SetFolderGauge(0, FolderGauge.MaxValue());
  ActiveFileSize.SetCaption(QStringLiteral("0"));
  DirFileCount.SetCaption(QStringLiteral("0"));
  ShowCounters();
  TabSet1.SetTabs(kUpperTabs);
  TabSet1.SetTabIndex(upper_tab);

  // 11: the summary and the closing line of the log.
  LogEvent(kRule, LogLine);
  LogEvent(kDatesLead + UseFileDatesLabel.Caption(), LogLine);
  LogEvent(kFiltersLead + settings.IncludeString(), LogLine);
  LogEvent(settings.ExcludeString().isEmpty() ? kNoExclusions
                                              : kExclusionsLead + settings.ExcludeString(),
           LogLine);
  if (settings.MaxFileSize() != kNoLimit) LogEvent(kMaxLead + settings.MaxFileSize(), LogLine);
  if (settings.MinFileSize() != kNoLimit) LogEvent(kMinLead + settings.MinFileSize(), LogLine);
  LogEvent(QString::number(Run.FilesUpdated).rightJustified(kCountWidth) + kFilesUpdated, LogLine);
  LogEvent(QString::number(Run.FilesAdded).rightJustified(kCountWidth) + kFilesAdded, LogLine);
  LogEvent(QString::number(Run.FilesChecked).rightJustified(kCountWidth) + kFilesChecked, LogLine);
  if (Run.FilesVerified > 0 || (VerifyCopies.Checked() && !pre_report)) {
    LogEvent(QString::number(Run.FilesVerified).rightJustified(kCountWidth) + kFilesVerified,
             LogLine);
  }
  LastRunStopped = Run.StopState > 0;
  LogEvent({}, pre_report ? LogClosePreSync : LogCloseSync);

  // 12-15: the panes return to the folders of the run.
  auto reselect = [this](form::DirectoryListBox& list, const QString& folder) {
    if (SelectFolder(list, folder)) return;
    if (Fs->FolderExists(Fs->MountPointOf(Std(folder)))) SelectFolder(list, folder);
  };
  if (Fs->FolderExists(Std(walk_source))) reselect(DirectoryListBox1, walk_source);
  reselect(DirectoryListBox2,
           Run.SavedTargetFolder.isEmpty() ? walk_source : Run.SavedTargetFolder);
  SyncTarget.SetCaption(DirectoryListBox2.Directory());
  SwitchRunControls(true);
  RunWalk.Queue().Clear();
  if (!Fs->FolderExists(Std(DirectoryListBox1.Directory())))
    SelectFolder(DirectoryListBox1, first_source);
  if (!Fs->FolderExists(Std(DirectoryListBox2.Directory())))
    SelectFolder(DirectoryListBox2, DirectoryListBox1.Directory());

  // 16-19: the end of the command.
  if (Run.Minimized) ShowTitleProgress(kDoneTitle);
  StopButton.SetEnabled(false);
  if (Run.StopState > 0) LastRunStopped = true;
  Run.StopState = 0;
  CheckStop();
  run_sender_ = nullptr;
  run_root_target_.clear();
  ReleaseRunTrees();
  RefreshFileListings(sender);
  // During the walk the folder lists showed only the path down to each folder.
  DirectoryListBox1.Update();
  DirectoryListBox2.Update();
  SetCursor(engine::CursorKind::Idle);
  form::Services::App().Beep();
  form::Services::App().Beep();
  Timer2.SetTimerEnabled(false);
  const bool messages = ReportForm1->List(ReportMessages).Count() > 0;
  StatusMsg(messages ? kDoneWithMessages : kDone);
  sync_command_active_ = false;
  run_removes_temporaries_ = false;
}

void TMainSyncForm::ApplySettingsDefaults() {
  ++ListingHold;
  ShowHints1.SetChecked(false);
  EnablePopUpMenus1.SetChecked(true);
  SaveSettingsOnExit1.SetChecked(true);
  DisplayMessages.SetChecked(true);
  SortFileLists1.SetChecked(false);

  UseCompression.SetChecked(false);
  CompressExpand.SetItemIndex(0);
  CompressionSpeed.SetItemIndex(0);
  CompressedFileExt.SetText(texts::kDefaultExt);
  TraditionalEncryption.SetChecked(false);

  UseLogFileCheck.SetChecked(true);
  for (form::CheckBox* box :
       {&ReportEmptyFoldersCheck, &ReportUpdateFilesCheck, &ReportAddedFilesCheck,
        &ReportFileDateCheck, &ReportFileTimeCheck, &ReportFileSizeCheck, &ReportFileErrorsCheck,
        &ReportAppErrorsCheck, &ReportDirectoryCreationCheck})
    box->SetChecked(true);
  ReportLogOverwrite.SetChecked(false);
  ReportPreLogOverwrite.SetChecked(false);
  LogFileName.SetText(kSyncLogDefault);
  PreReportFileName.SetText(kPreLogDefault);
  ListUnMatchedFiles.SetChecked(false);
  UseReportForm.SetChecked(true);

  const QDate today = Now().date();
  UseDateFrom.SetText(platform::FormatShortDate(Formats, QDate(1980, 1, 1)));
  UseDateTo.SetText(platform::FormatShortDate(Formats, today));
  PastDaysCount.SetText(QStringLiteral("3"));
  if (UseDatesAll.Checked()) {
    UseDatesAllClick();
  } else {
    UseDatesAll.SetChecked(true);
  }
  TodayFrom.SetEnabled(false);

  for (form::CheckBox* box :
       {&CheckArchive, &CheckReadOnly, &CheckSystem, &CheckHidden, &CreateSubFolder,
        &UpdateFilesOption, &AddFilesOption, &IncludeSubFolderOption, &CopyLinksAsLinks})
    box->SetChecked(true);
  IncludeString.SetText(engine::texts::kAllFiles);
  ExcludeString.SetText(QString());
  UpdateExcludeList(ExcludeString);
  MinFileSize.SetText(kNoLimit);
  MaxFileSize.SetText(kNoLimit);
  SetDeleteUnmatchedQuietly(false);
  DeleteUnmatched.SetTag(kDefaultWarningDelay);
  ReplicateFolders.SetChecked(false);
  --ListingHold;
  UpdateBatchItem.SetEnabled(false);
}

}  // namespace qv::ui
