// What a pair's deletion of unmatched items will take, counted before anything of the pair
// is copied: the mass-deletion guard judges the target as it stood before the run, and a
// pair it refuses in an unattended run is not run at all.
#include <cstdio>

#include <algorithm>

#include "ui/DelTFrm.h"
#include "engine/DeletionCount.h"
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
const QString kMassDeletionRefused = QStringLiteral(
    "Mass Deletion Refused: %1 of the %2 files in %3 would be deleted, more than %4 % of them; "
    "nothing was copied or deleted there (an unattended run deletes that many only when the "
    "settings allow it)");
const QString kMassDeletionWouldRefuse = QStringLiteral(
    "Mass Deletion Would Be Refused: %1 of the %2 files in %3 would be deleted, more than %4 % "
    "of them; a run would copy and delete nothing there (an unattended run deletes that many "
    "only when the settings allow it)");


}  // namespace

engine::DeletionCountRules TMainSyncForm::DeletionCountRulesNow() {
  engine::DeletionCountRules rules;
  rules.protected_folder = [this](const QString& folder) {
    return IsProtectedFromDeletion(folder);
  };
  rules.kept_out_of_tree = [this](const QString& folder) { return IsProgramOwnFolder(folder); };
  rules.temp_folder = TempFolder;
  return rules;
}

int64_t TMainSyncForm::CountTreeFiles(const QString& folder) {
  return engine::CountTreeFiles(*Fs, folder, DeletionCountRulesNow());
}

TMainSyncForm::DeletionPlan TMainSyncForm::PlanDeletion() {
  DeletionPlan plan;
  const engine::SyncSettings settings(*this);
  // Only a deletion the run will do is counted; an archive's entries are another matter.
  if (!settings.DeleteUnmatched() || !UnmatchedListed() || settings.UseCompression() ||
      !RunWalk.Queue().StartsWithPair())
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

  engine::DeletionCountRules rules = DeletionCountRulesNow();
  rules.replicate = replicate;
  rules.hidden_folders = hidden_folders;
  rules.with_sub_folders = with_subs;
  rules.takes_part = takes_part;
  // The folders of the next pairs are listed ahead while one is counted, when the walk may
  // have them listed ahead too (the trees do not overlap).
  if (list_ahead_) {
    rules.list_ahead = [this](const std::vector<std::string>& folders) {
      Fs->PrefetchListings(folders);
    };
  }
  const engine::DeletionCount count = engine::CountDeletion(*Fs, RunWalk.Queue(), rules);
  plan.doomed = count.doomed;
  plan.files = count.files;
  const QString root = WithSeparator(RunWalk.Queue().Front().target);
  plan.known = true;
  plan.root = root;
  return plan;
}

bool TMainSyncForm::PassesDeletionGuard(form::Control* sender) {
  DeletionPlan& plan = RunWalk.Plan();
  plan = PlanDeletion();
  if (!plan.known) return true;
  const engine::SyncSettings settings(*this);
  const int64_t doomed = plan.doomed;
  const int64_t files = plan.files;
  if (doomed < settings.MassDeletionMinFiles() || files <= 0 ||
      doomed * 100 <= int64_t(settings.MassDeletionPercent()) * files)
    return true;
  const bool pre_report = IsPreReport(sender);
  // Not even its old kept versions are pruned: a refused item changes nothing.
  const auto refuse = [&] {
    plan.refused = true;
    keeper_.RemoveRoot(plan.root);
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
      plan.confirmed = true;
      return true;
    }
    if (warning.ManualDeleteChosen()) {
      plan.manual = true;
      return true;
    }
    plan.declined = true;
    return refuse();
  }
  if (settings.MassDeletionUnattended()) return true;
  const QString folder = Q(platform::WithoutTrailingSeparator(Std(plan.root)));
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
  const int64_t dropped = static_cast<int64_t>(RunWalk.Queue().DropItemPairs());
  Run.FoldersRemaining = std::max<int64_t>(0, Run.FoldersRemaining - dropped);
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
