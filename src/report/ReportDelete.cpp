// The report window's Delete command: deletes the files and folders that the selected
// entries of the active list name. Replication runs through it with the whole UnMatched
// list selected.
#include <QHash>
#include <algorithm>
#include <optional>

#include "ui/run/SyncSettings.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "report/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

const QString kConfirm =
    QStringLiteral("Are you sure you want to delete %1 file(s) and/or folder(s)?");
const QString kDeletingFolder = QStringLiteral("Deleting Folder");
using texts::kDeletingFile;
const QString kCannotDelete = QStringLiteral("Cannot Delete File %1!");
using texts::kCouldNotDeleteFolder;
constexpr int kFailureLabelWidth = 26;
using report::texts::kFileDeleted;
using report::texts::kFolderMark;
using texts::kReady;
const QString kRootChanged = QStringLiteral("Not Deleted, Folder Changed:");
constexpr int kLabelWidth = 26;

// Field n (from 1) of a report line: the text between tabs, blanks trimmed.
QString Field(const QString& line, int n) { return line.section('\t', n - 1, n - 1).trimmed(); }

constexpr int kNameColumn = 28;  // the width a report line pads its name to

// The names of a folder's entries, listed once per folder for the unrecorded entries.
class FolderNames {
 public:
  explicit FolderNames(platform::Platform& fs) : fs_(fs) {}
  const QStringList& Of(const QString& folder) {
    auto it = names_.find(folder);
    if (it != names_.end()) return it.value();
    QStringList names;
    if (auto listed = fs_.ListFolder(Std(folder)); listed.ok()) {
      for (const platform::DirEntry& e : listed.value) names << Q(e.name);
    }
    return names_.insert(folder, names).value();
  }

 private:
  platform::Platform& fs_;
  QHash<QString, QStringList> names_;
};

// What an entry without a record (a line read from a report file) names, when its line
// says so unambiguously. The folder is the last field, kept whole. The name keeps its
// leading blanks; the blanks that pad it to its column could hide blanks of its own, so a
// padded name is taken only when no more than one name on disk fits it (none: the name as
// it reads, which then is simply not found).
std::optional<report::EntryRecord> ParseEntry(const QString& line, int skip, bool archive,
                                              FolderNames& names) {
  const QStringList fields = line.split(u'\t');
  if (fields.size() != 4 + skip) return std::nullopt;
  report::EntryRecord record;
  record.folder = fields[3 + skip];
  record.is_folder = fields[2 + skip].contains(kFolderMark);
  record.size = fields[1 + skip].trimmed().toLongLong();
  const QString& raw = fields[0];
  qsizetype end = raw.size();
  while (end > 0 && raw[end - 1] == u' ') --end;
  const QString stem = raw.left(end);
  if (stem.isEmpty() || record.folder.isEmpty()) return std::nullopt;
  if (raw.size() > kNameColumn || end == raw.size() || archive) {
    record.name = raw.size() > kNameColumn ? raw : stem;
    return record;
  }
  QStringList fitting;
  for (const QString& n : names.Of(record.folder)) {
    if (n.size() <= kNameColumn && n.startsWith(stem) &&
        std::all_of(n.begin() + stem.size(), n.end(), [](QChar c) { return c == u' '; })) {
      fitting << n;
    }
  }
  if (fitting.size() > 1) return std::nullopt;
  record.name = fitting.isEmpty() ? stem : fitting.front();
  return record;
}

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

  // After a run the last run's trees are anchored again for the deletions, only while they
  // are still the folders the run worked in.
  QString changed_root;
  const bool anchored_here = ReanchorRunTrees(&changed_root);
  if (!changed_root.isEmpty()) {
    if (anchored_here) ReleaseRunTrees();
    const QString text = kRootChanged.leftJustified(kLabelWidth) + changed_root;
    ReportError(text, ErrorKind::Notice);
    StatusMsg(text);
    return;
  }
  // Whatever the list names (a report file loaded from elsewhere too), the program's own
  // folders stay.
  ProtectProgramFolders();
  Run.RunInProgress = true;
  // Outside a run the log is opened for the deletions' lines.
  const bool log_here = OpenLogForDeletions();
  QString archive_folder;
  QStringList archive_names;
  auto flush_archive = [&] {
    if (!archive_names.isEmpty() && ArchiveDeleteHook)
      ArchiveDeleteHook(archive_folder, archive_names);
    archive_names.clear();
  };
  FolderNames folder_names(*Fs);

  for (int i = 0; i < list.Count(); ++i) {
    if (!list.Selected(i)) continue;
    const QString line = list.Text(i);
    // The entry's own record names the item; the line's text is for reading only.
    std::optional<report::EntryRecord> parsed;
    const report::EntryRecord* record = report::RecordOf(list.Item(i));
    if (record == nullptr) {
      parsed = ParseEntry(line, skip, archive, folder_names);
      if (!parsed) {
        list.SetSelected(i, false);
        continue;
      }
      record = &*parsed;
    }
    const QString name = record->name;
    const QString folder = record->folder;
    const QString size = QString::number(record->size);
    const QString date_time = Field(line, 3 + skip);
    const QString path = folder + name;
    if (name.isEmpty()) continue;

    // A tree whose source could not be listed keeps everything; on the UnMatched page its
    // items are no longer taken for unmatched ones.
    if (!archive && IsProtectedFromDeletion(path)) {
      if (category != ReportUnMatched) list.SetSelected(i, false);
      continue;
    }

    if (record->is_folder) {
      DeleteFolderContents(path);
      StatusMsg(kDeletingFolder);
      if (!Run.RunInProgress && engine::SyncSettings(*this).KeepVersions()) {
        // A file inside that could not be moved aside: nothing more is deleted unkept.
        for (int j = i; j < list.Count(); ++j) list.SetSelected(j, false);
        break;
      }
      if (HoldsProtectedFolder(path)) continue;
      int error = 0;
      if (Fs->IsRealFolder(Std(path)) && !RemoveFolder(path, &error)) {
        list.SetSelected(i, false);
        // One whose contents could not all go has been told already.
        if (error != 0)
          RecordFailure(
              kCouldNotDeleteFolder.leftJustified(kFailureLabelWidth) + path + Reason(error), true);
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
    // With kept versions the file is moved aside instead; one that cannot be (reported) ends
    // the deletion, so that nothing goes unkept.
    QString kept_action;
    QString kept_at;
    const KeepOutcome kept = KeepVersionOf(path, &kept_action, &kept_at);
    if (kept == KeepOutcome::kFailed) {
      list.SetSelected(i, false);
      for (int j = i + 1; j < list.Count(); ++j) list.SetSelected(j, false);
      break;
    }
    if (kept == KeepOutcome::kKept) {
      // Listed where it went, so that the list tells where to find it.
      AddReportEntry(Q(platform::FileNameOf(Std(kept_at))), Q(platform::FolderOf(Std(kept_at))),
                     size, date_time, kept_action, ReportDeletions);
      continue;
    }
    Fs->SetAttrLetters(Std(path), "");
    // A link at the name is removed itself; a folder is never removed here.
    if (const int error = Fs->DeleteFile(Std(path)); error == platform::kOk) {
      LogDeletion(path);
      AddReportEntry(name, folder, size, date_time, kFileDeleted, ReportDeletions);
    } else {
      ReportError(kCannotDelete.arg(path), ErrorKind::Notice);
      RecordFailure(kCannotDelete.arg(path) + Reason(error), true);
      list.SetSelected(i, false);
    }
  }
  if (archive) flush_archive();
  if (log_here) CloseLogFile();

  // What was dealt with leaves the list; the rest stays for the user to see.
  int64_t size_total = report.SizeTotal(category);
  for (int i = 0; i < list.Count(); ++i) {
    if (!list.Selected(i)) continue;
    const form::ListItem& item = list.Item(i);
    if (const report::EntryRecord* record = report::RecordOf(item)) {
      size_total -= record->size;
      continue;
    }
    bool numeric = false;
    const int64_t size = Field(item.text, 2 + skip).toLongLong(&numeric);
    if (numeric) size_total -= size;
  }
  // One change instead of one removal per entry: a replication may remove many thousands.
  list.DeleteSelected();
  report.SetSizeTotal(category, size_total);
  report.SetItemCount(category, list.Count());

  Run.RunInProgress = false;
  if (anchored_here) ReleaseRunTrees();
  DirectoryListBox1.Update();
  if (!Run.SavedTargetFolder.isEmpty()) SelectFolder(DirectoryListBox2, Run.SavedTargetFolder);
  DirectoryListBox2.Update();
  StatusMsg(kReady);
}

}  // namespace qv::ui
