// Ties the run commands (Synchronize, Create Pre-Sync Report, Stop) and the option page
// controls to their handlers.
#include <initializer_list>

#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

// Connects the controls of the main window and two buttons of the report window to methods of this
// form. Each handler is a lambda that captures the form, so the form must outlive any event these
// controls can still raise. ReportForm1 is dereferenced here, so it must exist before this is
// called.
void TMainSyncForm::WireRunHandlers() {
  // The button passed along tells a run from a report: PreReportButtonClick calls the same
  // SyncButtonClick with its own button, after switching the log on for that pass. A press during
  // a run returns at once.
  SyncButton.OnClick = [this] { SyncButtonClick(&SyncButton); };
  PreReportButton.OnClick = [this] { PreReportButtonClick(); };
  // Only sets Run.StopState to 1 and counts the press; SyncButtonClick puts the state back to 0
  // when the run ends.
  StopButton.OnClick = [this] { StopButtonClick(); };
  ReportForm1->Delete1.OnClick = [this] { Delete1Click(&ReportForm1->Delete1); };
  ReportForm1->Delete2.OnClick = [this] { Delete1Click(&ReportForm1->Delete2); };

  // File Options page: attributes, patterns, size limits.
  for (form::CheckBox* box : {&CheckArchive, &CheckReadOnly, &CheckSystem, &CheckHidden})
    box->OnClick = [this] { CheckArchiveClick(); };
  // The key stays a reference through the lambda, so a change made by the handler reaches the
  // caller.
  auto key_up = [this](int& key, form::ShiftState shift) { IncludeString1KeyUp(key, shift); };
  // The element type is spelled out because pointers to different control classes give a braced
  // list no common type to deduce.
  for (form::Control* c : std::initializer_list<form::Control*>{
           &CheckArchive, &CheckReadOnly, &CheckSystem, &CheckHidden, &IncludeString,
           &ExcludeString, &MinFileSize, &MaxFileSize, &UseDatesFromTo, &UseDatesNoDays,
           &UseDatesAll, &UseDateFrom, &UseDateTo, &PastDaysCount})
    c->OnKeyUp = key_up;
  IncludeString.OnClick = [this] { RefreshFileListings(&IncludeString); };
  IncludeString.OnKeyDown = [this](int& key, form::ShiftState s) { IncludeStringKeyDown(key, s); };
  ExcludeString.OnKeyDown = [this](int& key, form::ShiftState s) { ExcludeStringKeyDown(key, s); };
  ExcludeString.OnDropDown = [this] { ExcludeStringDropDown(); };
  ExcludeString.OnChange = [this] { ExcludeStringChange(); };
  // Both size boxes share one handler, which is told which box changed.
  MinFileSize.OnChange = [this] { MaxFileSizeChange(MinFileSize); };
  MaxFileSize.OnChange = [this] { MaxFileSizeChange(MaxFileSize); };

  // Date range.
  UseDatesFromTo.OnClick = [this] { UseDatesFromToClick(); };
  UseDatesNoDays.OnClick = [this] { UseDatesNoDaysClick(); };
  UseDatesAll.OnClick = [this] { UseDatesAllClick(); };
  UseDateFrom.OnChange = [this] { UseDateFromChange(); };
  UseDateTo.OnChange = [this] { UseDateToChange(); };
  PastDaysCount.OnChange = [this] { PastDaysCountChange(); };
  TodayFrom.OnClick = [this] { TodayFromClick(); };

  // Sub-folder, add, update and replication switches with their mirrors.
  CreateSubFolder.OnClick = [this] { CreateSubFolderClick(); };
  IncludeSubFolderOption.OnClick = [this] { IncludeSubFolderOptionClick(); };
  SyncOptIncludeSub.OnClick = [this] { SyncOptIncludeSubClick(); };
  // SwitchRunControls enables the run buttons only while this or UpdateFilesOption is checked.
  AddFilesOption.OnClick = [this] { AddFilesOptionClick(); };
  UpdateFilesOption.OnClick = [this] { UpdateFilesOptionClick(); };
  SyncOptAdd.OnClick = [this] { SyncOptAddClick(); };
  SyncOptUpdate.OnClick = [this] { SyncOptUpdateClick(); };
  SyncOptReplicate.OnClick = [this] { SyncOptReplicateClick(); };
  ReplicateFolders.OnClick = [this] { ReplicateFoldersClick(); };
  // The Tag of this box also carries the deletion warning's countdown in seconds, 10 by default.
  DeleteUnmatched.OnClick = [this] { DeleteUnmatchedClick(); };
  CopyLinksAsLinks.OnClick = [this] { CopyLinksAsLinksClick(); };

  // Reporting page.
  UseLogFileCheck.OnClick = [this] { UseLogFileCheckClick(); };
  UseLogFileCheck.OnKeyUp = [this](int& key, form::ShiftState s) { UseLogFileCheckKeyUp(key, s); };
  LogFileName.OnChange = [this] { LogFileNameChange(); };
  ReportLogOverwrite.OnClick = [this] { BatchUpdateMark(); };
  ReportPreLogOverwrite.OnClick = [this] { BatchUpdateMark(); };
  ViewLog.OnClick = [this] { ViewLogClick(); };
  ViewPreLog.OnClick = [this] { ViewPreLogClick(); };
  UseReportForm.OnClick = [this] { UseReportFormClick(); };
  DisplayReportFormButton.OnClick = [this] { DisplayReportFormButtonClick(); };
  DisplayReportingForm1.OnClick = [this] { DisplayReportFormButtonClick(); };
}

}  // namespace qv::ui
