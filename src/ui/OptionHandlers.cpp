// The handlers of the option pages: the rules by which the option controls keep each other
// consistent (mirrors on the Synchronize page, enable rules, the date range labels, the size
// limits, the replication switches, the log switch) and the refresh of the listings.
#include <cerrno>

#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "settings/SmallTextFile.h"
#include "ui/MainSyncForm.h"
#include "ui/ReplicateForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using texts::kNotInteger;
using texts::kReady;
using texts::kUpdateListings;
const QString kFileDates = QStringLiteral("File Dates: ");
const QString kDatesTo = QStringLiteral(" To: ");
using texts::kDisplayReports;
const QString kHideReports = QStringLiteral("Hide &Reports");
using texts::kCouldNotOpenFile;
constexpr int kLabelWidth = 26;

// Enter adds the typed text to the box's list; Delete removes it and shows the first entry.
void KeepDropDownList(form::ComboBox& box, int key) {
  if (key == form::kKeyReturn) {
    // Empty text and text already listed are not added, so pressing Enter twice leaves one entry.
    if (!box.Text().isEmpty() && box.IndexOf(box.Text()) < 0) box.AddItem(box.Text());
    return;
  }
  if (key != form::kKeyDelete) return;
  const int index = box.IndexOf(box.Text());
  // Text that is not in the list deletes nothing, yet the first entry is still selected below as
  // long as there is one.
  if (index >= 0) box.DeleteItem(index);
  if (!box.Items().isEmpty()) box.SetItemIndex(0);
}

}  // namespace

// Called after an option has changed, so that the batch item can take the change over. It only
// enables, so several calls for one change do no harm.
void TMainSyncForm::BatchUpdateMark() { UpdateBatchItem.SetEnabled(true); }

void TMainSyncForm::CheckArchiveClick() { BatchUpdateMark(); }

void TMainSyncForm::IncludeString1KeyUp(int& key, form::ShiftState) {
  // These are the keys KeepDropDownList acts on when they go down; the refresh waits for the
  // release, when the list has already changed.
  if (key == form::kKeyReturn || key == form::kKeyDelete) RefreshFileListings(nullptr);
}

void TMainSyncForm::IncludeStringKeyDown(int& key, form::ShiftState) {
  KeepDropDownList(IncludeString, key);
}

void TMainSyncForm::ExcludeStringKeyDown(int& key, form::ShiftState) {
  KeepDropDownList(ExcludeString, key);
}

// Remembered until the next ExcludeStringChange, which takes it as the sign of a choice from the
// list.
void TMainSyncForm::ExcludeStringDropDown() { exclude_dropped_down_ = true; }

void TMainSyncForm::ExcludeStringChange() {
  UpdateExcludeList(ExcludeString);
  // A choice from the list refreshes at once; typing waits for Enter or Delete.
  if (exclude_dropped_down_) RefreshFileListings(nullptr);
  // The flag counts for one change only; left set, it would make each later keystroke refresh the
  // listings.
  exclude_dropped_down_ = false;
}

void TMainSyncForm::MaxFileSizeChange(form::Edit& box) {
  // An emptied box is set to 0, so the limit is not left blank.
  if (box.Text().isEmpty()) box.SetText(QStringLiteral("0"));
  StatusMsg(kUpdateListings);
  BatchUpdateMark();
  StatusMsg(kReady);
}

// ---- Date range ----

void TMainSyncForm::SetSyncDateLabel() {
  // Reads the two date labels, not the input boxes, so a caller must set the labels first. With
  // labels A and B the caption reads "File Dates: A To: B".
  UseFileDatesLabel.SetCaption(kFileDates + DateFromLabel.Caption() + kDatesTo +
                               DateToLabel.Caption());
  BatchUpdateMark();
}

// The three date modes follow one pattern: switch the inputs the mode uses, write both date
// labels, then rebuild the caption and refresh the listings.
void TMainSyncForm::UseDatesFromToClick() {
  PastDaysCount.SetEnabled(false);
  for (form::Control* c :
       std::initializer_list<form::Control*>{&UseDateFrom, &UseDateTo, &TodayFrom})
    c->SetEnabled(true);
  DateFromLabel.SetCaption(UseDateFrom.Text());
  DateToLabel.SetCaption(UseDateTo.Text());
  SetSyncDateLabel();
  RefreshFileListings(&UseDatesFromTo);
}

void TMainSyncForm::UseDatesNoDaysClick() {
  for (form::Control* c :
       std::initializer_list<form::Control*>{&UseDateFrom, &UseDateTo, &TodayFrom})
    c->SetEnabled(false);
  PastDaysCount.SetEnabled(UseDatesNoDays.Enabled());
  Label13.SetEnabled(PastDaysCount.Enabled());
  bool ok = false;
  const int days = PastDaysCount.Text().toInt(&ok);
  // Empty text fails here too. The inputs have been switched by now, but the labels and listings
  // keep the former range.
  if (!ok) {
    form::Services::Messages().ShowError(kNotInteger.arg(PastDaysCount.Text()));
    return;
  }
  const QDate today = Now().date();
  // Counted back from today: 7 days on the 20th give the 13th to the 20th, and 0 gives today
  // alone.
  DateFromLabel.SetCaption(platform::FormatShortDate(Formats, today.addDays(-days)));
  DateToLabel.SetCaption(platform::FormatShortDate(Formats, today));
  SetSyncDateLabel();
  RefreshFileListings(&UseDatesNoDays);
}

void TMainSyncForm::UseDatesAllClick() {
  for (form::Control* c :
       std::initializer_list<form::Control*>{&PastDaysCount, &UseDateFrom, &UseDateTo, &TodayFrom})
    c->SetEnabled(false);
  // This mode is written as a range as well, from a fixed first day up to today, so
  // SetSyncDateLabel needs no special case.
  DateFromLabel.SetCaption(platform::FormatShortDate(Formats, QDate(1980, 1, 1)));
  DateToLabel.SetCaption(platform::FormatShortDate(Formats, Now().date()));
  SetSyncDateLabel();
  RefreshFileListings(&UseDatesAll);
}

// Runs while the number is being edited, so it updates the labels and the batch mark but does not
// refresh the listings.
void TMainSyncForm::PastDaysCountChange() {
  const QString text = PastDaysCount.Text();
  // An empty box brings no message here and leaves the date labels as they were.
  if (!text.isEmpty()) {
    bool ok = false;
    const int days = text.toInt(&ok);
    if (!ok) {
      form::Services::Messages().ShowError(kNotInteger.arg(text));
      return;
    }
    // A negative count leaves the labels unchanged, as it would put the start of the range after
    // today.
    if (days >= 0) {
      const QDate today = Now().date();
      DateFromLabel.SetCaption(platform::FormatShortDate(Formats, today.addDays(-days)));
      DateToLabel.SetCaption(platform::FormatShortDate(Formats, today));
    }
  }
  SetSyncDateLabel();
}

void TMainSyncForm::UseDateFromChange() {
  DateFromLabel.SetCaption(UseDateFrom.Text());
  SetSyncDateLabel();
}

void TMainSyncForm::UseDateToChange() {
  DateToLabel.SetCaption(UseDateTo.Text());
  SetSyncDateLabel();
}

void TMainSyncForm::TodayFromClick() {
  UseDateTo.SetText(platform::FormatMaskedDate(Formats, Now().date()));
  SetSyncDateLabel();
}

// ---- Add, update and sub-folder switches with their mirrors ----

void TMainSyncForm::CreateSubFolderClick() { BatchUpdateMark(); }

void TMainSyncForm::IncludeSubFolderOptionClick() {
  SyncOptIncludeSub.SetChecked(IncludeSubFolderOption.Checked());
  BatchUpdateMark();
}

void TMainSyncForm::SyncOptIncludeSubClick() {
  // Marking the batch item is left to IncludeSubFolderOptionClick, which handles the main switch.
  IncludeSubFolderOption.SetChecked(SyncOptIncludeSub.Checked());
}

void TMainSyncForm::AddFilesOptionClick() {
  // A batch item applied during a run must not give the run buttons back.
  if (!sync_command_active_) {
    // One kind of work is enough for a run: with adding off and updating on, both buttons stay
    // enabled.
    const bool can_run = AddFilesOption.Checked() || UpdateFilesOption.Checked();
    SyncButton.SetEnabled(can_run);
    PreReportButton.SetEnabled(can_run);
  }
  TotFilesAdded.SetEnabled(AddFilesOption.Checked());
  SyncOptAdd.SetChecked(AddFilesOption.Checked());
  BatchUpdateMark();
}

// The counterpart of AddFilesOptionClick. Both work out can_run from the two boxes together, so
// the order of the clicks does not matter.
void TMainSyncForm::UpdateFilesOptionClick() {
  if (!sync_command_active_) {
    const bool can_run = AddFilesOption.Checked() || UpdateFilesOption.Checked();
    SyncButton.SetEnabled(can_run);
    PreReportButton.SetEnabled(can_run);
  }
  TotFilesUpdated.SetEnabled(UpdateFilesOption.Checked());
  SyncOptUpdate.SetChecked(UpdateFilesOption.Checked());
  BatchUpdateMark();
}

void TMainSyncForm::SyncOptAddClick() { AddFilesOption.SetChecked(SyncOptAdd.Checked()); }

void TMainSyncForm::SyncOptUpdateClick() { UpdateFilesOption.SetChecked(SyncOptUpdate.Checked()); }

// ---- Replication switches ----

void TMainSyncForm::SyncOptReplicateClick() {
  // Only passes the change on: ReplicateFoldersClick applies the rules and writes the final state
  // back to this mirror.
  ReplicateFolders.SetChecked(SyncOptReplicate.Checked());
}

void TMainSyncForm::ReplicateFoldersClick() {
  if (ReplicateFolders.Checked()) {
    // Replication depends on deleting unmatched files, so that box goes on first. Its handler may
    // ask the user, and has finished before the next line looks at the outcome.
    DeleteUnmatched.SetChecked(true);
    // Cancel in the replicate notice has switched replication off again.
    if (!ReplicateFolders.Checked()) return;
    // Has to come before the loop below, which enables the few options that stay open during
    // replication; in the other order they could end up disabled.
    EnableFileOptionControls(false);
    UseReportForm.SetEnabled(false);
    ListUnMatchedFiles.SetEnabled(false);
    for (form::Control* c : std::initializer_list<form::Control*>{
             &IncludeSubFolderOption, &SyncOptIncludeSub, &CreateSubFolder, &SyncOptUseCompression,
             &UseCompression, &CopyLinksAsLinks})
      c->SetEnabled(true);
  } else {
    EnableFileOptionControls(true);
    UseReportForm.SetEnabled(true);
    // Listing unmatched files depends on reporting, so the box is given back only when
    // UseReportForm is checked.
    ListUnMatchedFiles.SetEnabled(UseReportForm.Checked());
  }
  RefreshFileListings(&ReplicateFolders);
  BatchUpdateMark();
  // Brings the mirror into line when the change did not start there.
  SyncOptReplicate.SetChecked(ReplicateFolders.Checked());
  if (RunBatchListClickHook) RunBatchListClickHook(&ReplicateFolders);
  // A batch item applied during a run changes the switches, not what the run has locked.
  if (sync_command_active_) SwitchRunControls(false);
}

// Switching on asks the user first, unless delete_unmatched_quiet_ is set, and then holds the
// reporting switches on. Switching off ends replication too and releases them.
void TMainSyncForm::DeleteUnmatchedClick() {
  if (DeleteUnmatched.Checked()) {
    if (!delete_unmatched_quiet_) {
      TReplicateForm notice(DeleteUnmatched);
      if (!notice.Execute()) {
        // Switching the box off runs this handler again for the "off" side.
        DeleteUnmatched.SetChecked(false);
        SyncOptReplicate.SetChecked(false);
        SyncOptReplicate.SetEnabled(false);
        ReplicateFolders.SetChecked(false);
        // Nothing is left to do here: the nested run for the "off" side has already refreshed the
        // listings and marked the batch item.
        return;
      }
    }
    // Replication deletes what the UnMatched list holds, so the list must be kept.
    UseReportForm.SetChecked(true);
    ListUnMatchedFiles.SetChecked(true);
    // Locking comes after checking, because UseReportFormClick enables ListUnMatchedFiles when
    // UseReportForm goes on. While deletion is on, the user cannot switch either box off.
    UseReportForm.SetEnabled(false);
    ListUnMatchedFiles.SetEnabled(false);
  } else {
    // Replication cannot stay on without deletion, so it goes off along with it.
    ReplicateFolders.SetChecked(false);
    UseReportForm.SetEnabled(true);
    ListUnMatchedFiles.SetEnabled(UseReportForm.Checked());
  }
  RefreshFileListings(&DeleteUnmatched);
  BatchUpdateMark();
  SyncOptReplicate.SetChecked(ReplicateFolders.Checked());
  if (RunBatchListClickHook) RunBatchListClickHook(&DeleteUnmatched);
  // The lines above may have enabled controls that a run keeps locked, so the lock is applied
  // again at the end.
  if (sync_command_active_) SwitchRunControls(false);
}

// Links are not a batch column: the switch holds for every item of a batch run alike.
void TMainSyncForm::CopyLinksAsLinksClick() { RefreshFileListings(&CopyLinksAsLinks); }

// ---- Log switch and log viewing ----

void TMainSyncForm::ApplyLogControls() {
  // Sets enabled states only, so it can bring the log controls into line without marking the batch
  // item as changed.
  const bool on = UseLogFileCheck.Checked();
  for (form::Control* c : std::initializer_list<form::Control*>{
           &LogFileName, &ViewLog, &ReportLogOverwrite, &ReportUpdateFilesCheck,
           &ReportAddedFilesCheck, &ReportFileErrorsCheck, &ReportAppErrorsCheck,
           &ReportFileTimeCheck, &ReportFileSizeCheck, &ReportFileDateCheck,
           &ReportEmptyFoldersCheck, &ReportDirectoryCreationCheck})
    c->SetEnabled(on);
}

void TMainSyncForm::UseLogFileCheckClick() {
  ApplyLogControls();
  BatchUpdateMark();
}

void TMainSyncForm::UseLogFileCheckKeyUp(int& key, form::ShiftState shift) {
  // Shift+V counts only while the check box has the focus, and with no further modifier, since the
  // shift state is compared as a whole.
  if (key != form::kKeyV || shift != form::kShift || !UseLogFileCheck.Focused()) return;
  // A hidden window is opened through the button's handler, which keeps the caption and the menu
  // check in step with it.
  if (DisplayReportFormButton.Caption() == kDisplayReports) DisplayReportFormButtonClick();
  ReportForm1->Show();
  ReportForm1->BringToFront();
}

void TMainSyncForm::LogFileNameChange() { BatchUpdateMark(); }

void TMainSyncForm::ViewLogFile(const QString& name) {
  // A log name is a bare file name in the program folder.
  const QString path = Q(Fs->ProgramFolder()) + Q(platform::FileNameOf(Std(name)));
  const int opened = Fs->OpenDocument(Std(path));
  if (opened == platform::kOk) return;
  // A desktop without an opener still shows an existing log, in the program's own window.
  if (opened == ENOENT && Fs->FileExists(Std(path))) {
    if (const std::optional<QByteArray> data = settings::ReadSmallFile(*Fs, path)) {
      ShowInTextWindow(DisplayText(path), settings::TextLines(*data));
      return;
    }
  }
  ReportError(kCouldNotOpenFile.leftJustified(kLabelWidth) + path, ErrorKind::Notice);
}

void TMainSyncForm::ViewLogClick() { ViewLogFile(LogFileName.Text()); }

void TMainSyncForm::ViewPreLogClick() { ViewLogFile(PreReportFileName.Text()); }

// ---- Reporting switches ----

void TMainSyncForm::UseReportFormClick() {
  // A visible window is hidden whichever way the box was switched, and before the button can be
  // disabled; otherwise it could stay open with no enabled button to hide it.
  if (DisplayReportFormButton.Caption() == kHideReports) DisplayReportFormButtonClick();
  const bool on = UseReportForm.Checked();
  ListUnMatchedFiles.SetEnabled(on);
  DisplayReportFormButton.SetEnabled(on);
  DisplayReportingForm1.SetEnabled(on);
}

void TMainSyncForm::DisplayReportFormButtonClick() {
  // The caption names what the next click will do, so "Display" means the window is hidden now.
  // Window, caption and menu check change together here, and code that shows or hides the window
  // should keep all three in step.
  if (DisplayReportFormButton.Caption() == kDisplayReports) {
    ReportForm1->Show();
    DisplayReportFormButton.SetCaption(kHideReports);
    DisplayReportingForm1.SetChecked(true);
    return;
  }
  ReportForm1->Hide();
  DisplayReportFormButton.SetCaption(kDisplayReports);
  DisplayReportingForm1.SetChecked(false);
}

}  // namespace qv::ui
