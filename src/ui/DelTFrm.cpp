/*
 * Asks whether unmatched target items may go, in one of two modal forms that share the same labels
 * and buttons. Execute lets a timer answer for the user when the count runs out, while
 * ExecuteMassDeletion keeps the timer off and waits for a button. Both reduce the modal result to
 * kDelete or kKeep, and a caller tells a plain cancel from the manual choice by asking
 * ManualDeleteChosen afterwards.
 */
#include "ui/DelTFrm.h"

#include "ui/Texts.h"

namespace qv::engine {

namespace {
const QString kCaption = QStringLiteral("File/Folder Deletion Warning");
const QString kItemsIn = QStringLiteral("UnMatched file(s) and/or folder(s) in");
const QString kDeletedIn = QStringLiteral("target will be deleted in");
const QString kMovedToVersionsIn = QStringLiteral("target will be moved to versions in");
const QString kMovedToTrashIn = QStringLiteral("target will be moved to the trash in");
const QString kSeconds = QStringLiteral("seconds!");
const QString kContinue = QStringLiteral("&Continue");
using ui::texts::kCancelButtonA;
const QString kManual = QStringLiteral("Manually Delete From List");
const QString kMassFiles = QStringLiteral("%1 of the target's %2 files");
const QString kMassWouldGo = QStringLiteral("would be deleted, more than the share allowed:");
const QString kMassWouldMoveToVersions =
    QStringLiteral("would be moved to versions, more than the share allowed:");
const QString kMassWouldMoveToTrash =
    QStringLiteral("would be moved to the trash, more than the share allowed:");
const QString kMassShare = QStringLiteral("share of the target deleted");
const QString kMassShareMoved = QStringLiteral("share of the target moved away");
const QString kMassPercent = QStringLiteral("%1 %");
const QString kMassMoreThanPercent = QStringLiteral("more than %1 %");
const QString kMassConfirm = QStringLiteral("No countdown: only Continue deletes them.");
constexpr int kTickMs = 1000;
}  // namespace

TFileDelTimer::TFileDelTimer() : form::Form(QStringLiteral("FileDelTimer")) {
  SetCaption(kCaption);
  SetResizable(false);
  SetStayOnTop(true);
  Label1.SetCaption(kItemsIn);
  Label2.SetCaption(kDeletedIn);
  Label3.SetCaption(kSeconds);
  Label4.SetFontColor(form::Color::Red);
  Button1.SetCaption(kContinue);
  Button1.SetModalResult(form::ModalResult::Ok);
  Button2.SetCaption(kCancelButtonA);
  Button2.SetCancel(true);
  Button2.SetModalResult(form::ModalResult::Cancel);
  ManualDeleteUnMatched.SetCaption(kManual);
  // The default button is one that keeps the items, so Enter does not confirm the deletion by
  // default.
  ManualDeleteUnMatched.SetDefault(true);
  ManualDeleteUnMatched.SetModalResult(form::ModalResult::Cancel);
  // Manual and Cancel close the window with the same modal result; this flag is what tells them
  // apart.
  ManualDeleteUnMatched.OnClick = [this] { manual_chosen_ = true; };
  Timer1.SetInterval(kTickMs);
  Timer1.OnTimer = [this] { Timer1Timer(); };
}

// Blocks until a button or the countdown closes the window. With `seconds` 3, the ticks show 2, 1
// and 0, and the third one continues; a start of 0 or less continues at the first tick.
int TFileDelTimer::Execute(int seconds, int item_count, bool manual_allowed, Fate fate) {
  // Cleared so that the choice from an earlier showing is not reported for this one.
  manual_chosen_ = false;
  Label2.SetCaption(fate == Fate::kMovedToVersions ? kMovedToVersionsIn
                    : fate == Fate::kMovedToTrash  ? kMovedToTrashIn
                                                   : kDeletedIn);
  ManualDeleteUnMatched.SetEnabled(manual_allowed);
  seconds_left_ = seconds;
  Label4.SetCaption(QString::number(seconds_left_));
  Label5.SetCaption(QString::number(item_count));
  Timer1.SetTimerEnabled(true);
  const form::ModalResult result = ShowModal();
  // A button can close the window in mid-count, which leaves the timer running until here.
  Timer1.SetTimerEnabled(false);
  // Anything but Ok keeps the items, however the window was closed.
  return result == form::ModalResult::Ok ? kDelete : kKeep;
}

// Reuses the countdown's labels for the share. `percent` comes from the caller and is only
// displayed; the file counts decide just how it is worded.
int TFileDelTimer::ExecuteMassDeletion(int64_t files, int64_t target_files, int percent,
                                       bool manual_allowed, Fate fate) {
  manual_chosen_ = false;
  ManualDeleteUnMatched.SetEnabled(manual_allowed);
  Label5.SetCaption(kMassFiles.arg(files).arg(target_files));
  Label5.SetFontColor(form::Color::Red);
  Label1.SetCaption(fate == Fate::kMovedToVersions ? kMassWouldMoveToVersions
                    : fate == Fate::kMovedToTrash  ? kMassWouldMoveToTrash
                                                   : kMassWouldGo);
  Label2.SetCaption(fate == Fate::kDeleted ? kMassShare : kMassShareMoved);
  // A share that is no whole percent is said as more than the whole below it: 100 of 199
  // files is more than the 50 % the guard lets go unasked, not "50 %".
  const bool whole = target_files > 0 && files * 100 % target_files == 0;
  seconds_left_ = 0;
  // 60 of 80 files leaves no remainder (6000 % 80 is 0) and reads "75 %"; 1 of 3 leaves 1 and
  // reads "more than 33 %", given a `percent` of 33. An empty target skips the division and takes
  // the "more than" wording.
  Label4.SetCaption((whole ? kMassPercent : kMassMoreThanPercent).arg(percent));
  Label3.SetCaption(kMassConfirm);
  // The countdown never starts: a deletion of this size waits for the user's word.
  Timer1.SetTimerEnabled(false);
  const form::ModalResult result = ShowModal();
  return result == form::ModalResult::Ok ? kDelete : kKeep;
}

void TFileDelTimer::Timer1Timer() {
  Label4.SetCaption(QString::number(--seconds_left_));
  if (seconds_left_ >= 1) return;
  Timer1.SetTimerEnabled(false);
  // Gives the same result as the Continue button, so ShowModal returns and Execute answers
  // kDelete.
  SetModalResult(form::ModalResult::Ok);
}

}  // namespace qv::engine
