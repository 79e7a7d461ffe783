// The report window's Delete command: deletes the files and folders that the selected
// entries of the active list name. Replication runs through it with the whole UnMatched
// list selected.
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

namespace {

const QString kConfirm =
    QStringLiteral("Are you sure you want to delete %1 file(s) and/or folder(s)?");
const QString kDeletingFolder = QStringLiteral("Deleting Folder");
const QString kDeletingFile = QStringLiteral("Deleting file: ");
const QString kCannotDelete = QStringLiteral("Cannot Delete File %1!");
const QString kFileDeleted = QStringLiteral("File Deleted");
const QString kFolderMark = QStringLiteral("---");
const QString kReady = QStringLiteral("Ready");

// Field n (from 1) of a report line: the text between tabs, blanks trimmed.
QString Field(const QString& line, int n) { return line.section('\t', n - 1, n - 1).trimmed(); }


}  // namespace

void TMainSyncForm::Delete1Click(form::Control* sender) {
  if (Run.RunInProgress) return;
  TReportForm1& report = *ReportForm1;
  const int category = report.TabbedNotebook1.TabIndex();
  if (category < 0 || category >= TReportForm1::kCategoryCount || category == ReportMessages)
    return;
  form::ListBox& list = report.List(category);
  if (list.SelCount() == 0) return;
  const bool archive = report.ArchiveMark[category];
  // Excluded lines carry the reason as their second field.
  const int skip = category == ReportExcluded ? 1 : 0;

  const bool from_menu = sender == &report.Delete1 || sender == &report.Delete2;
  if (from_menu) {
    const form::ModalResult answer = form::Services::Messages().MessageDlg(
        kConfirm.arg(list.SelCount()), form::MsgType::Warning, form::kMbYes | form::kMbNo);
    if (answer != form::ModalResult::Yes) return;
  }

  Run.RunInProgress = true;
  // After a run the last run's trees are anchored again for the deletions.
  const bool anchored_here = ReanchorRunTrees();
  QString archive_folder;
  QStringList archive_names;
  auto flush_archive = [&] {
    if (!archive_names.isEmpty() && ArchiveDeleteHook)
      ArchiveDeleteHook(archive_folder, archive_names);
    archive_names.clear();
  };

  for (int i = 0; i < list.Count(); ++i) {
    if (!list.Selected(i)) continue;
    const QString line = list.Text(i);
    const QString name = Field(line, 1);
    const QString size = Field(line, 2 + skip);
    const QString date_time = Field(line, 3 + skip);
    const QString folder = Field(line, 4 + skip);
    const QString path = folder + name;
    if (name.isEmpty()) continue;

    // A folder entry carries "---" in its date-time field (a file's name may hold it too).
    if (date_time.contains(kFolderMark)) {
      DeleteFolderContents(path);
      StatusMsg(kDeletingFolder);
      if (Fs->IsRealFolder(Std(path)) && !RemoveFolder(path)) {
        list.SetSelected(i, false);
        Run.OperationFailed = true;
      }
      continue;
    }
    if (archive) {
      if (folder != archive_folder) {
        flush_archive();
        archive_folder = folder;
      }
      archive_names.append(name);
      continue;
    }
    StatusMsg(kDeletingFile + name);
    if (CheckStop() == 1) break;
    Fs->SetAttrLetters(Std(path), "");
    // A link at the name is removed itself; a folder is never removed here.
    if (Fs->DeleteFile(Std(path)) == platform::kOk) {
      AddReportEntry(name, folder, size, date_time, kFileDeleted, ReportDeletions);
    } else {
      ReportError(kCannotDelete.arg(path), 0);
      list.SetSelected(i, false);
      Run.OperationFailed = true;
    }
  }
  if (archive) flush_archive();

  // What was dealt with leaves the list; the rest stays for the user to see.
  form::Label& total = report.SizeTotalLabel(category);
  int64_t size_total = total.Caption().toLongLong();
  QStringList kept;
  for (int i = 0; i < list.Count(); ++i) {
    if (!list.Selected(i)) {
      kept.append(list.Text(i));
      continue;
    }
    bool numeric = false;
    const int64_t size = Field(list.Text(i), 2 + skip).toLongLong(&numeric);
    if (numeric) size_total -= size;
  }
  // One rebuild instead of one removal per entry: a replication may remove many thousands.
  list.SetItems(kept);
  total.SetCaption(QString::number(size_total));
  report.ItemCountLabel(category).SetCaption(QString::number(list.Count()));

  Run.RunInProgress = false;
  if (anchored_here) ReleaseRunTrees();
  DirectoryListBox1.Update();
  if (!Run.SavedTargetFolder.isEmpty()) SelectFolder(DirectoryListBox2, Run.SavedTargetFolder);
  DirectoryListBox2.Update();
  StatusMsg(kReady);
}

}  // namespace qv::ui
