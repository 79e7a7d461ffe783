// What a pair's deletion of unmatched items will take, counted before anything of the pair
// is copied: the mass-deletion guard judges the target as it stood before the run, and a
// pair it refuses in an unattended run is not run at all.
#include <cstdio>

#include "ui/DelTFrm.h"
#include "engine/FileFilter.h"
#include "engine/KeptVersions.h"
#include "engine/Texts.h"
#include "ui/run/SyncSettings.h"
#include "engine/WalkedFolders.h"
#include "platform/DosTime.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

using engine::texts::kAllFiles;
using texts::kNext;
// Pairs of folders listed ahead while the deletion is counted.
constexpr int kPlanAheadPairs = 8;
const QString kMassDeletionRefused = QStringLiteral(
    "Mass Deletion Refused: %1 of the %2 files in %3 would be deleted, more than %4 % of them; "
    "nothing was copied or deleted there (an unattended run deletes that many only when the "
    "settings allow it)");
const QString kMassDeletionWouldRefuse = QStringLiteral(
    "Mass Deletion Would Be Refused: %1 of the %2 files in %3 would be deleted, more than %4 % "
    "of them; a run would copy and delete nothing there (an unattended run deletes that many "
    "only when the settings allow it)");

QString WithSeparator(const QString& p) { return Q(platform::WithTrailingSeparator(Std(p))); }

bool IsListedFile(const platform::DirEntry& e) {
  return (e.kind == platform::EntryKind::kFile || e.link) && !e.name.empty() &&
         !platform::IsTempName(e.name);
}

}  // namespace

int64_t TMainSyncForm::CountTreeFiles(const QString& folder) {
  auto listed = Fs->ListFolder(Std(folder));
  if (!listed.ok()) return 0;
  int64_t count = 0;
  for (const platform::DirEntry& entry : listed.value) {
    if (entry.kind != platform::EntryKind::kFolder) {
      ++count;
      continue;
    }
    const QString sub = WithSeparator(folder) + Q(entry.name) + QLatin1Char('/');
    // What no deletion takes (the program's own folders, a kept tree) holds nothing doomed.
    if (IsProtectedFromDeletion(sub) || engine::IsProgramTempFolder(*Fs, sub, TempFolder) ||
        IsProgramOwnFolder(sub))
      continue;
    if (Fs->SameFileSystem(Std(folder), Std(sub))) count += CountTreeFiles(sub);
  }
  return count;
}

TMainSyncForm::DeletionPlan TMainSyncForm::PlanDeletion() {
  DeletionPlan plan;
  const engine::SyncSettings settings(*this);
  // Only a deletion the run will do is counted; an archive's entries are another matter.
  if (!settings.DeleteUnmatched() || !UnmatchedListed() || settings.UseCompression() ||
      TargetDirList.Count() == 0 || TargetDirList.Text(0) == kNext)
    return plan;
  PrepareFilters();
  const bool replicate = settings.ReplicateFolders();
  const bool hidden_folders = settings.CheckHidden();
  const bool with_subs = settings.IncludeSubFolderOption();
  const std::vector<engine::IncludePattern> patterns =
      engine::ParseIncludePatterns(replicate ? kAllFiles : NormalizeIncludeString());
  const bool fold = !(patterns.size() == 1 && patterns.front().MatchesAll());
  // The listing's rules, without its side effects: whether the file takes part in the run.
  const auto takes_part = [&](const platform::DirEntry& e) {
    // Times outside the DOS range take part as the listing takes them (a plain copy keeps
    // them; only a file with no time at all is left out).
    uint32_t time = e.dos_time;
    if (e.dos_status == platform::DosTimeStatus::kNotValid) {
      if (e.mtime_ns <= 0) return false;
      time = platform::kLastDosTime;
    } else if (e.dos_status == platform::DosTimeStatus::kClampedTo1980) {
      time = platform::kDosTime1980;
    }
    const QString name = Q(e.name);
    if (fold) {
      const QString folded = name.toCaseFolded();
      bool matched = false;
      for (const engine::IncludePattern& p : patterns) matched = matched || p.Matches(folded);
      if (!matched) return false;
    }
    return PassesFiltersQuietly(name, e.size, time, Q(e.attr_letters), e.link);
  };

  // The pairs of this item, in the order the walk takes them (a folder before the folders
  // below it). A target sub-folder that is no pair's goes as a whole, with all in it.
  int pairs = 0;
  while (pairs < TargetDirList.Count() && SourceDirList.Text(pairs) != kNext) ++pairs;
  QSet<QString> queued;
  for (int i = 0; i < pairs; ++i) queued.insert(WithSeparator(TargetDirList.Text(i)));
  // The folders of the next pairs are listed ahead while one is counted, when the walk may
  // have them listed ahead too (the trees do not overlap).
  const auto list_ahead = [&](int from) {
    if (!list_ahead_) return;
    std::vector<std::string> folders;
    for (int i = from; i < pairs && i < from + kPlanAheadPairs; ++i) {
      folders.push_back(Std(SourceDirList.Text(i)));
      folders.push_back(Std(TargetDirList.Text(i)));
    }
    Fs->PrefetchListings(folders);
  };
  for (int i = 0; i < pairs; ++i) {
    if (i % kPlanAheadPairs == 0) list_ahead(i);
    const QString source = WithSeparator(SourceDirList.Text(i));
    const QString target = WithSeparator(TargetDirList.Text(i));
    if (IsProtectedFromDeletion(target)) continue;
    auto source_listing = Fs->ListFolder(Std(source));
    auto target_listing = Fs->ListFolder(Std(target));
    // A source folder that cannot be listed keeps its target copy whole (and the walk leaves
    // out what lies below it); a target folder that is not there holds nothing to delete.
    if (!source_listing.ok() || !target_listing.ok()) continue;
    // Names match as the comparison matches them: exactly, unless the target folder's file
    // system is blind to letter case.
    const bool fold_case = Fs->NamesIgnoreCase(Std(target));
    QSet<QString> names;
    QSet<QString> folded;
    for (const platform::DirEntry& e : source_listing.value) {
      if (!IsListedFile(e) || !takes_part(e)) continue;
      names.insert(Q(e.name));
      if (fold_case) folded.insert(Q(e.name).toCaseFolded());
    }
    // A source folder with nothing that takes part leaves its target folder's files alone,
    // unless replication compares it all the same.
    if (!names.isEmpty() || replicate) {
      for (const platform::DirEntry& e : target_listing.value) {
        if (!IsListedFile(e) || !takes_part(e)) continue;
        ++plan.files;
        const QString name = Q(e.name);
        if (!names.contains(name) && (!fold_case || !folded.contains(name.toCaseFolded())))
          ++plan.doomed;
      }
    }
    if (!with_subs) continue;
    for (const platform::DirEntry& e : target_listing.value) {
      if (e.kind != platform::EntryKind::kFolder || e.link) continue;
      if (!engine::WalksSubFolder(e.name, hidden_folders)) continue;
      const QString sub = target + Q(e.name) + QLatin1Char('/');
      if (queued.contains(sub) || IsProtectedFromDeletion(sub)) continue;
      if (engine::IsProgramTempFolder(*Fs, sub, TempFolder)) continue;
      // The root's versions folder is never unmatched; one further down is data.
      if (i == 0 && e.name == engine::kVersionsFolderName) continue;
      const int64_t n = CountTreeFiles(sub);
      plan.files += n;
      plan.doomed += n;
    }
  }
  const QString root = WithSeparator(TargetDirList.Text(0));
  plan.known = true;
  plan.root = root;
  return plan;
}

bool TMainSyncForm::PassesDeletionGuard(form::Control* sender) {
  deletion_plan_ = PlanDeletion();
  if (!deletion_plan_.known) return true;
  const engine::SyncSettings settings(*this);
  const int64_t doomed = deletion_plan_.doomed;
  const int64_t files = deletion_plan_.files;
  if (doomed < settings.MassDeletionMinFiles() || files <= 0 ||
      doomed * 100 <= int64_t(settings.MassDeletionPercent()) * files)
    return true;
  const bool pre_report = IsPreReport(sender);
  // Not even its old kept versions are pruned: a refused item changes nothing.
  const auto refuse = [&] {
    deletion_plan_.refused = true;
    kept_roots_.removeAll(deletion_plan_.root);
    return false;
  };
  if (!UnattendedRun) {
    // The window asks now, before anything of the pair is copied. Continue: the deletion
    // follows the walk without another question; Manually Delete: the walk runs and the
    // report window then shows what the user may delete; Cancel: the pair is not run (and a
    // batch ends after it, as after a Cancel in the warning).
    if (pre_report) return true;
    using Fate = engine::TFileDelTimer::Fate;
    const Fate fate = !settings.KeepVersions() ? Fate::kDeleted
                      : settings.KeepVersionsIn() == int(engine::KeptPlace::kTrash)
                          ? Fate::kMovedToTrash
                          : Fate::kMovedToVersions;
    engine::TFileDelTimer warning;
    const int percent = int(doomed * 100 / files);
    if (warning.ExecuteMassDeletion(doomed, files, percent, !RunBatchList.Checked(), fate) ==
        engine::TFileDelTimer::kDelete) {
      deletion_plan_.confirmed = true;
      return true;
    }
    if (warning.ManualDeleteChosen()) {
      deletion_plan_.manual = true;
      return true;
    }
    deletion_plan_.declined = true;
    return refuse();
  }
  if (settings.MassDeletionUnattended()) return true;
  const QString folder = Q(platform::WithoutTrailingSeparator(Std(deletion_plan_.root)));
  const QString text = (pre_report ? kMassDeletionWouldRefuse : kMassDeletionRefused)
                           .arg(doomed)
                           .arg(files)
                           .arg(folder)
                           .arg(settings.MassDeletionPercent());
  ReportError(text, ErrorKind::Notice);
  LogEvent(text, LogAppError);
  std::fprintf(stderr, "%s\n", DisplayText(text).toLocal8Bit().constData());
  Run.OperationFailed = true;
  // A pre-report goes on: it changes nothing, and its lists show what the run would do.
  if (pre_report) return true;
  if (RunBatchList.Checked()) SayBatchItemNotRun(BatchSyncGrid.Row());
  return refuse();
}

void TMainSyncForm::SkipQueuedItem() {
  while (SourceDirList.Count() > 0 && SourceDirList.Text(0) != kNext) {
    SourceDirList.Delete(0);
    TargetDirList.Delete(0);
    if (Run.FoldersRemaining > 0) --Run.FoldersRemaining;
  }
}

int64_t TMainSyncForm::UnmatchedFileCount(const std::function<bool(int)>& counts) {
  form::ListBox& unmatched = ReportForm1->List(ReportUnMatched);
  int64_t files = 0;
  QStringList folders;
  for (int i = 0; i < unmatched.Count(); ++i) {
    if (counts && !counts(i)) continue;
    const report::EntryRecord* record = report::RecordOf(unmatched.Item(i));
    if (record == nullptr) continue;
    if (record->is_folder) {
      folders.append(WithSeparator(record->folder + record->name));
    } else {
      ++files;
    }
  }
  // A folder listed inside another listed folder goes with it: counted once, with the outer.
  folders.sort();
  QString counted;
  for (const QString& folder : folders) {
    if (!counted.isEmpty() && folder.startsWith(counted)) continue;
    counted = folder;
    files += CountTreeFiles(folder);
  }
  return files;
}

}  // namespace qv::ui
