// Unmatched target items and their deletion: the target folders collected before a walk,
// the deletion warning, and the recursive delete that never follows a link and never
// leaves the tree it was given.
#include <cstdio>

#include "ui/DelTFrm.h"
#include "engine/KeptVersions.h"
#include "ui/run/SyncSettings.h"
#include "engine/WalkedFolders.h"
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

const QString kCollecting = QStringLiteral("Collecting target data: ");
using texts::kCouldNotDeleteFolder;
using texts::kDeletingFolder;
const QString kCouldNotDeleteFile = QStringLiteral("Could Not Delete File:");
const QString kUnmatchedFolder = QStringLiteral("UnMatched Folder");
using report::texts::kFileDeleted;
using report::texts::kUnmatchedFolderTime;
const QString kFolderDeleted = QStringLiteral("Folder Deleted");
using report::texts::kFolderMark;
using texts::kDisplayReports;
const QString kMassDeletionRefused = QStringLiteral(
    "Mass Deletion Refused: %1 of the %2 files in %3 would be deleted, more than %4 % of them; "
    "nothing was deleted (an unattended run deletes that many only when the settings allow it)");
constexpr int kLabelWidth = 26;


QDateTime FromDosTime(uint32_t dos_time) {
  const platform::DosDateTime f = platform::UnpackDosTime(dos_time);
  return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second));
}

}  // namespace

void TMainSyncForm::CollectUnmatchedFolders(const QString& target) {
  // Each tree of the run: its versions folder stays out of every deletion.
  RememberRunTarget(target);
  if (!UseReportForm.Checked() || !ListUnMatchedFiles.Checked() ||
      !IncludeSubFolderOption.Checked())
    return;
  if (!platform::IsAbsolutePath(Std(target))) return;
  StatusMsg(kCollecting + ReportForm1->ItemCountLabel(ReportUnMatched).Caption());
  // Depth first, so the entries are made in pre-order; returns false once stopped. The
  // entries go into the list together at the end (also after a stop), as if one by one.
  std::vector<std::pair<QString, QString>> entries;
  // Exactly the folders the source walk enters: one it leaves out (a hidden folder with
  // hidden items not taken) is never visited, so its target copy must not be collected as
  // unmatched either.
  const bool hidden_folders = engine::SyncSettings(*this).CheckHidden();
  // The source tree the walk pairs with this one (the queue's first pair), so that the
  // counterpart of a source folder the walk leaves out is left out here too.
  const engine::FolderQueue& queue = RunWalk.Queue();
  const QString source_root = queue.StartsWithPair() && queue.Front().target == target
                                  ? WithSeparator(queue.Front().source)
                                  : QString();
  const qsizetype target_prefix = WithSeparator(target).size();
  const auto program_temp = [&](const QString& folder) {
    if (engine::IsProgramTempFolder(*Fs, folder, TempFolder) || IsProgramOwnFolder(folder))
      return true;
    if (source_root.isEmpty()) return false;
    const QString counterpart = source_root + folder.mid(target_prefix);
    return engine::IsProgramTempFolder(*Fs, counterpart, TempFolder) ||
           IsProgramOwnFolder(counterpart);
  };
  std::function<bool(const QString&)> collect = [&](const QString& folder) {
    auto listed = Fs->ListSubFolders(Std(folder));
    if (!listed.ok()) return true;
    const QString parent = WithSeparator(folder);
    for (const std::string& entry : listed.value) {
      if (CheckStop() > 0) return false;
      if (!engine::RunWalksSubFolder(entry, hidden_folders)) continue;
      const QString name = Q(entry);
      if (program_temp(parent + name)) continue;
      // The root's versions folder is never unmatched (nor anything in it).
      if (parent == WithSeparator(target) && entry == engine::kVersionsFolderName) continue;
      entries.emplace_back(name, parent);
      if (!collect(parent + name)) return false;
    }
    return true;
  };
  const bool complete = collect(target);
  AddUnmatchedFolderEntries(entries, QStringLiteral("0"), kUnmatchedFolderTime, kUnmatchedFolder);
  if (complete) IndexUnmatchedBlock();
}

bool TMainSyncForm::ProcessUnmatched(form::Control* sender) {
  // What lies in a protected tree is not known to be unmatched.
  TakeProtectedOffUnmatched();
  // An item the guard refused before it was walked: nothing of it is deleted (and a batch
  // the user declined one of ends here).
  if (RunWalk.Plan().refused) return !RunWalk.Plan().declined;
  form::ListBox& unmatched = ReportForm1->List(ReportUnMatched);
  if (unmatched.Count() == 0 || !DeleteUnmatched.Checked() || IsPreReport(sender)) return true;
  // In a batch run the list also holds what earlier items left there (with Delete Unmatched
  // off, or declined): only this item's own entries are its to delete.
  const auto own = [&](int i) {
    const report::EntryRecord* record = report::RecordOf(unmatched.Item(i));
    return record == nullptr || record->batch_item == report_batch_item_;
  };
  int candidates = 0;
  for (int i = 0; i < unmatched.Count(); ++i) candidates += own(i) ? 1 : 0;
  if (candidates == 0) return true;
  const auto select_own = [&] {
    for (int i = 0; i < unmatched.Count(); ++i) unmatched.SetSelected(i, own(i));
  };

  // A deletion that would take a large share of the target's files (a wrong target, or a
  // replicate from the wrong source) waits for the user's word, and an unattended run
  // refuses it unless the settings allow it.
  const engine::SyncSettings settings(*this);
  const int64_t doomed = UnmatchedFileCount(own);
  // Where the files go: the warnings say so.
  using Fate = engine::TFileDelTimer::Fate;
  const Fate fate = !settings.KeepVersions() ? Fate::kDeleted
                    : settings.KeepVersionsIn() == int(engine::KeptPlace::kTrash)
                        ? Fate::kMovedToTrash
                        : Fate::kMovedToVersions;
  bool mass_confirmed = RunWalk.Plan().confirmed;
  if (RunWalk.Plan().manual && !IsPreReport(sender)) {
    // Chosen in the question before the walk: the user deletes by hand.
    ReportForm1->TabbedNotebook1.SetTabIndex(ReportUnMatched);
    select_own();
    if (DisplayReportFormButton.Caption() == kDisplayReports) DisplayReportFormButtonClick();
    return false;
  }
  // The share is that of the target as it stood before the run (counted before its first
  // copy); without that count, the whole tree is counted now, and only when the files the
  // walk saw there do not already show that the deletion takes less than the share.
  const bool planned = RunWalk.Plan().known;
  if (!mass_confirmed && doomed >= settings.MassDeletionMinFiles() && !run_root_target_.isEmpty() &&
      (planned || doomed * 100 > int64_t(settings.MassDeletionPercent()) * TargetFilesAtLeast())) {
    const int64_t target_files = planned ? std::max(RunWalk.Plan().files, doomed)
                                         : CountTreeFiles(WithSeparator(run_root_target_));
    const int percent = target_files > 0 ? int(doomed * 100 / target_files) : 100;
    if (target_files > 0 && doomed * 100 > int64_t(settings.MassDeletionPercent()) * target_files) {
      if (UnattendedRun && !settings.MassDeletionUnattended()) {
        // The batch goes on with its other items; this one keeps its unmatched files.
        const QString text = kMassDeletionRefused.arg(doomed)
                                 .arg(target_files)
                                 .arg(run_root_target_)
                                 .arg(settings.MassDeletionPercent());
        ReportError(text, ErrorKind::Notice);
        LogEvent(text, LogAppError);
        std::fprintf(stderr, "%s\n", DisplayText(text).toLocal8Bit().constData());
        Run.OperationFailed = true;
        return true;
      }
      if (!UnattendedRun) {
        engine::TFileDelTimer warning;
        if (warning.ExecuteMassDeletion(doomed, target_files, percent, !RunBatchList.Checked(),
                                        fate) != engine::TFileDelTimer::kDelete) {
          if (warning.ManualDeleteChosen()) {
            ReportForm1->TabbedNotebook1.SetTabIndex(ReportUnMatched);
            select_own();
            if (DisplayReportFormButton.Caption() == kDisplayReports)
              DisplayReportFormButtonClick();
          }
          return false;
        }
        mass_confirmed = true;
      }
    }
  }

  const int delay = settings.DeleteUnmatchedWarningDelay();
  if (delay > 0 && !mass_confirmed) {
    engine::TFileDelTimer warning;
    const int outcome = warning.Execute(delay, candidates, !RunBatchList.Checked(), fate);
    if (outcome != engine::TFileDelTimer::kDelete) {
      if (warning.ManualDeleteChosen()) {
        // The user deletes by hand: the report window on its UnMatched page, all selected.
        ReportForm1->TabbedNotebook1.SetTabIndex(ReportUnMatched);
        select_own();
        if (DisplayReportFormButton.Caption() == kDisplayReports) DisplayReportFormButtonClick();
      }
      return false;
    }
  }

  ReportForm1->TabbedNotebook1.SetTabIndex(ReportUnMatched);
  select_own();
  Delete1Click(nullptr);
  SelectFolder(DirectoryListBox2, Q(Fs->MountPointOf(Std(DirectoryListBox2.Directory()))));
  DirectoryListBox2.Update();
  return true;
}

bool TMainSyncForm::DeleteFolderContents(const QString& path) {
  const QString folder = WithSeparator(path);
  // A link or a file at the path has no contents of ours to delete.
  if (IsProtectedFromDeletion(folder) || !Fs->IsRealFolder(Std(folder))) return true;
  auto listed = Fs->ListFolder(Std(folder));
  if (!listed.ok()) return true;
  for (const platform::DirEntry& entry : listed.value) {
    if (!Run.RunInProgress) return true;
    CheckStop();  // keeps the window responsive; a stop does not interrupt the deletion
    const QString name = Q(entry.name);
    const QString item = folder + name;
    if (IsProtectedFromDeletion(item)) continue;
    if (entry.kind == platform::EntryKind::kFolder) {
      StatusMsg(kDeletingFolder + name);
      // Another file system mounted inside the tree is never entered.
      const bool same_tree = Fs->SameFileSystem(Std(folder), Std(item));
      if (same_tree) DeleteFolderContents(item);
      if (!Run.RunInProgress) return true;
      // A protected tree inside it keeps the folder too.
      if (same_tree && HoldsProtectedFolder(item)) continue;
      int error = 0;
      if (!same_tree || !RemoveFolder(item, &error)) {
        const QString text = kCouldNotDeleteFolder.leftJustified(kLabelWidth) + item;
        ReportError(text, ErrorKind::Notice);
        RecordFailure(text + Reason(error), true);
        Run.RunInProgress = false;
        return false;
      }
      continue;
    }
    // Files, and links or special files, which are removed themselves, or with kept
    // versions moved aside as they are (attributes and all). One that cannot be moved aside
    // ends the deletion, as one that cannot be deleted does.
    const int64_t size = entry.kind == platform::EntryKind::kFile ? entry.size : 0;
    QString action = kFileDeleted;
    QString kept_at;
    const KeepOutcome kept = KeepVersionOf(item, &action, &kept_at);
    if (kept == KeepOutcome::kFailed) {
      Run.RunInProgress = false;
      return false;
    }
    if (kept == KeepOutcome::kNotKept) {
      if (entry.kind == platform::EntryKind::kFile) Fs->SetAttrLetters(Std(item), "");
      if (const int error = Fs->DeleteFile(Std(item)); error != platform::kOk) {
        const QString text = kCouldNotDeleteFile.leftJustified(kLabelWidth) + item;
        ReportError(text, ErrorKind::Notice);
        RecordFailure(text + Reason(error), true);
        Run.RunInProgress = false;
        return false;
      }
      LogDeletion(item);
    }
    // A file moved aside is listed where it went, so that the list tells where to find it.
    const QString listed_name = kept_at.isEmpty() ? name : Q(platform::FileNameOf(Std(kept_at)));
    const QString listed_folder = kept_at.isEmpty() ? folder : Q(platform::FolderOf(Std(kept_at)));
    AddReportEntry(listed_name, listed_folder, QString::number(size),
                   DateTimeText(FromDosTime(entry.dos_time)), action, ReportDeletions);
  }
  return true;
}

bool TMainSyncForm::RemoveFolder(const QString& path, int* error) {
  const QString folder = Q(platform::WithoutTrailingSeparator(Std(path)));
  if (IsProtectedFromDeletion(folder) || HoldsProtectedFolder(folder)) return false;
  if (const int failed = Fs->RemoveFolder(Std(folder)); failed != platform::kOk) {
    if (error) *error = failed;
    return false;
  }
  LogDeletion(WithSeparator(folder));
  AddReportEntry(Q(platform::FileNameOf(Std(folder))), folder, QStringLiteral("0"), kFolderMark,
                 kFolderDeleted, ReportDeletions);
  return true;
}

void TMainSyncForm::SetDeleteUnmatchedQuietly(bool on) {
  delete_unmatched_quiet_ = true;
  DeleteUnmatched.SetChecked(on);
  delete_unmatched_quiet_ = false;
}

}  // namespace qv::ui
