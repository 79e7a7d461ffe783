// The zip component's events: progress of a job on the Synchronize page, archive entries
// into a file pane, status texts, stop polls, and the wrong-password question.
#include <QFileInfo>
#include <cmath>

#include "form/Buttons.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

// What each per-file event shows: the notice above the file and the status line's lead.
struct FileEventText {
  const char* notice;
  const char* status;
};
constexpr FileEventText kAddingText{"Compressing", "Compressing file: "};
constexpr FileEventText kUpdatingText{"Updating", "Updating files: "};
constexpr FileEventText kExtractingText{"Expanding", "Expanding file: "};

using texts::kNone;
const QString kWriting = QStringLiteral("Writing");
const QString kDeletingEntry = QStringLiteral("Deleting compressed file: ");
const QString kVerifyingEntry = QStringLiteral("Verifying compressed file: ");
const QString kPasswordLead = QStringLiteral("File (");
const QString kPasswordTail = QStringLiteral(") cannot be accessed.  Password is incorrect!");
const QString kPasswordLogLabel = QStringLiteral("Password Incorrect:");
constexpr int kLabelWidth = 26;
constexpr int kFileGaugeWriting = 50;
constexpr int kStopWithoutAsking = 25;

// The attribute letters a listed entry keeps: archive, system, hidden, read-only.
QString EntryLetters(int attributes) {
  QString letters;
  if (attributes & zip::kAttrArchive) letters += u'a';
  if (attributes & zip::kAttrSystem) letters += u's';
  if (attributes & zip::kAttrHidden) letters += u'h';
  if (attributes & zip::kAttrReadOnly) letters += u'r';
  return letters;
}

}  // namespace

void TMainSyncForm::WireZipComponent() {
  // The component reaches files through the window's platform, so that during a run the
  // archives and the files going in or out are reached the way the run's trees are.
  ZipControl.SetPlatform(Fs);
  ZipControl.OnAdding = [this](const zip::ZipEntryInfo& e) { ZipControlAdding(e); };
  ZipControl.OnUpdating = [this](const zip::ZipEntryInfo& e) { ZipControlUpdating(e); };
  ZipControl.OnExtracting = [this](const zip::ZipEntryInfo& e) { ZipControlExtracting(e); };
  ZipControl.OnStatus = [this](const QString& name, int percent, int) {
    ZipControlStatus(name, percent);
  };
  ZipControl.OnListing = [this](const zip::ZipEntryInfo& e) { ZipControlListing(e); };
  ZipControl.OnDeleting = [this](const zip::ZipEntryInfo& e) { ZipControlDeleting(e); };
  ZipControl.OnFixing = [this](const zip::ZipEntryInfo& e) { ZipControlFixing(e); };
  ZipControl.OnTesting = [this](const zip::ZipEntryInfo& e) { ZipControlTesting(e); };
  ZipControl.OnPwdQuery = [this](const QString& name, QString& password, bool& retry) {
    ZipControlPwdQuery(name, password, retry);
  };
  ZipControl.OnSkippingFile = [this](const QString& name, zip::SkipReason reason,
                                     const QString& message) {
    ZipControlSkippingFile(name, reason, message);
  };
  // A run that keeps what it replaces keeps the files an expansion replaces too (the panes'
  // own Expand command replaces as it always did).
  ZipControl.OnKeepReplaced = [this](const std::string& path) {
    return !Run.RunInProgress || KeepReplacedFile(path);
  };
  ZipControl.OnReplaceFailed = [this](const std::string& path) {
    if (Run.RunInProgress) RestoreReplacedFile(path);
  };
  // A confirmed stop ends the running zip operation too.
  ZipAbortRequest = [this] { ZipControl.RequestAbort(); };
}

namespace {

void ShowFileEvent(TMainSyncForm& f, const zip::ZipEntryInfo& entry, const FileEventText& text,
                   int64_t& job_bytes) {
  const QString name = entry.BareName();
  f.SetCurrentFileNo(f.CurrentFileNumber() + 1);
  f.CompressionMessage.SetCaption(QString::fromUtf8(text.notice));
  f.CurrentFileName.SetCaption(name);
  f.StatusMsg(QString::fromUtf8(text.status) + name);
  f.SetFileGauge(0);
  f.ActiveFileSize.SetCaption(f.FormatSize(entry.Size));
  job_bytes += entry.Size;
  f.CheckStop();
}

}  // namespace

void TMainSyncForm::ZipControlAdding(const zip::ZipEntryInfo& entry) {
  ShowFileEvent(*this, entry, kAddingText, zip_job_bytes_);
}

void TMainSyncForm::ZipControlUpdating(const zip::ZipEntryInfo& entry) {
  ShowFileEvent(*this, entry, kUpdatingText, zip_job_bytes_);
}

void TMainSyncForm::ZipControlExtracting(const zip::ZipEntryInfo& entry) {
  ShowFileEvent(*this, entry, kExtractingText, zip_job_bytes_);
}

void TMainSyncForm::ZipControlStatus(const QString& /*file_name*/, int percent) {
  if (CurrentFileName.Caption() != kNone) SetFileGauge(percent);
  if (Run.DeltaBytesTotal > 0) {
    const double share = double(zip_job_bytes_) / double(Run.DeltaBytesTotal) * 100.0;
    if (std::isfinite(share)) SetDirGauge(int(std::lround(std::min(share, 100.0))));
  }
  if (percent >= 100) {
    CompressionMessage.SetCaption(kWriting);
    CurrentFileName.SetCaption(QFileInfo(ZipControl.ZipFileName()).fileName());
    ActiveFileSize.SetCaption(QString());
    SetFileGauge(kFileGaugeWriting);
  }
  CheckStop();
}

void TMainSyncForm::ZipControlListing(const zip::ZipEntryInfo& entry) {
  const int side = ZipControl.Tag() == 1 ? 1 : 2;
  const QString folder = PaneFolder(PaneOfSide(side));
  const int64_t mtime_ns =
      entry.Modified.isValid() ? entry.Modified.toMSecsSinceEpoch() * 1000000 : 0;
  if (PassesFilters(entry.BareName(), folder, side, entry.Size, entry.DosDateTime,
                    EntryLetters(entry.Attributes), entry.CompressedSize, mtime_ns)) {
    zip_listed_bytes_ += entry.Size;
  }
  CheckStop();
}

void TMainSyncForm::ZipControlDeleting(const zip::ZipEntryInfo& entry) {
  archive_entries_deleting_.append(entry.FileName);
  StatusMsg(kDeletingEntry + entry.FileName);
}

void TMainSyncForm::ZipControlFixing(const zip::ZipEntryInfo& entry) {
  StatusMsg(kVerifyingEntry + entry.FileName);
  CheckStop();
}

void TMainSyncForm::ZipControlTesting(const zip::ZipEntryInfo& /*entry*/) { CheckStop(); }

void TMainSyncForm::ZipControlPwdQuery(const QString& file_name, QString& /*new_password*/,
                                       bool& retry) {
  // Another password is never offered: the user may only stop or pass the entry over.
  retry = false;
  const QString bare = QFileInfo(file_name).fileName();
  // The log and the error log name the archive, whether a box asks or not.
  LogEvent(
      kPasswordLogLabel.leftJustified(kLabelWidth, u' ') + ZipControl.ZipFileName() + ": " + bare,
      LogAppError);
  const form::ModalResult answer =
      ReportError(kPasswordLead + bare + kPasswordTail, ErrorKind::AbortOrIgnore);
  if (answer == form::ModalResult::Abort) {
    Run.StopState = kStopWithoutAsking;
    zip_password_abort_ = true;
  }
}

void TMainSyncForm::ZipControlSkippingFile(const QString& /*file_name*/, zip::SkipReason reason,
                                           const QString& message) {
  // A wrong password has been reported by the password question already.
  if (reason == zip::SkipReason::kWrongPassword) return;
  AddReportEntry({}, {}, {}, {}, message, ReportMessages);
  LogEvent(message, LogFileError);
  // What was meant to be packed or unpacked and was not is a failure of the run; a file left
  // out by the options or by the user's choice is none.
  switch (reason) {
    case zip::SkipReason::kUnreadable:
    case zip::SkipReason::kNotWritable:
    case zip::SkipReason::kDamaged:
    case zip::SkipReason::kUnsupported:
    case zip::SkipReason::kUnsafeName:
      RecordFailure(message);
      break;
    default:
      break;
  }
}

}  // namespace qv::ui
