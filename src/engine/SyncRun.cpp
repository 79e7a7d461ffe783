#include "engine/SyncRun.h"

#include <cerrno>

#include "engine/DosDateTime.h"
#include "engine/WalkedFolders.h"
#include "platform/PathNames.h"
#include "platform/QtText.h"

namespace qv::engine {

namespace {

QString Join(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString WithoutSeparator(const QString& path) {
  return Q(platform::WithoutTrailingSeparator(Std(path)));
}

const QString kTitleSuffix = QStringLiteral(": Quorvane");

}  // namespace

int64_t CollectFolders(platform::Platform& fs, FolderQueue& queue, const QString& source,
                       const QString& target, const FolderRules& rules, const QString& root_in) {
  const QString& root = root_in.isEmpty() ? target : root_in;
  queue.AddPair(source, target);
  auto listed = fs.ListSubFolders(Std(source));
  if (!listed.ok()) {
    // Its sub-folders are unknown, not absent: the target stays (the window says why).
    if (rules.unlisted) rules.unlisted(source, target, listed.error);
    return 0;
  }
  int64_t count = 0;
  for (const std::string& entry : listed.value) {
    if (rules.stop && rules.stop()) return -1;
    // Only real folders are walked (links never are); hidden ones with hidden items taken.
    if (!RunWalksSubFolder(entry, rules.hidden_folders)) continue;
    const QString name = Q(entry);
    const QString sub_source = Join(source, name);
    // The target inside the source is never a part of the source, nor is the program's own
    // temporary folder.
    if (rules.left_out_of_source && rules.left_out_of_source(sub_source)) continue;
    const QString sub_target = Join(target, name);
    // The program's own folders, on either side, are never synchronized.
    if (rules.program_own && (rules.program_own(sub_source) || rules.program_own(sub_target)))
      continue;
    // The target's versions folder takes no source folder.
    if (rules.reserved && rules.reserved(sub_source, sub_target, root)) continue;
    const int64_t n = CollectFolders(fs, queue, sub_source, sub_target, rules, root);
    if (n < 0) return -1;
    count += n + 1;
    if (rules.queued) rules.queued();
  }
  if (rules.folder_done) rules.folder_done();
  return count;
}

int64_t SyncRun::LayOutTree(platform::Platform& fs, RunSteps& steps, RunContext& run,
                            ProgressView& view, const QString& source, const QString& target) {
  options_ = steps.ReadOptions();
  FolderRules rules = steps.SourceWalkRules(options_.check_hidden);
  rules.queued = [&run] { ++run.FoldersRemaining; };
  rules.folder_done = [&run, &view] {
    if (run.Minimized) view.ShowTitleProgress(QString::number(run.FoldersRemaining) + kTitleSuffix);
  };
  return CollectFolders(fs, queue_, source, target, rules);
}

void SyncRun::LayOutBatch(platform::Platform& fs, RunSteps& steps, RunContext& run,
                          ProgressView& view) {
  for (int row = 1; row < steps.BatchRowCount(); ++row) {
    if (steps.StopAsked()) break;
    if (!steps.BatchRowHasFolders(row)) continue;
    if (steps.ApplyBatchRow(row, true).value_or(-1) != 0) {
      // Said where it was found; the item keeps its end marker and the others run.
      steps.SayBatchItemNotRun(row);
      queue_.AddItemEnd();
      continue;
    }
    // The item is laid out under the options its row gave.
    options_ = steps.ReadOptions();
    const BatchItemFolders item = steps.PrepareBatchItem(row, options_);
    if (item.refused) {
      // Refused: the item keeps its end marker, so the walk stays in step with the rows.
      steps.SayBatchItemNotRun(row);
    } else if (options_.include_sub_folders) {
      if (LayOutTree(fs, steps, run, view, item.source, item.target) < 0) {
        run.FoldersRemaining = 0;
        queue_.Clear();
        return;
      }
      ++run.FoldersRemaining;
    } else {
      queue_.AddPair(item.source, item.target);
      ++run.FoldersRemaining;
    }
    queue_.AddItemEnd();
    view.ShowTitleProgress(QString::number(run.FoldersRemaining) + kTitleSuffix);
    if (steps.StopAsked()) break;
  }
}

void SyncRun::BeginItem(RunSteps& steps) {
  steps.BeginItem(queue_.Front());
  if (!steps.PassesGuard()) steps.SkipItem();
}

StepResult SyncRun::Walk(platform::Platform& fs, RunSteps& steps, RunContext& run,
                         ProgressView& view) {
  StepResult result = StepResult::kDone;
  folder_times_.clear();
  if (queue_.Empty()) return StepResult::kDone;
  options_ = steps.ReadOptions();
  run.RunInProgress = true;
  plan_ = {};
  // Only when the queue begins with a folder pair: a batch item that was not queued stands
  // as its end marker alone, and the next item's folders are collected at that marker,
  // under that item's own options (never deleted under the options of the one before).
  // The guard counts the item before its first copy: a refused item is not walked at all.
  if (queue_.StartsWithPair()) BeginItem(steps);
  int batch_row = steps.CurrentBatchRow();

  while (!queue_.Empty()) {
    // (Rows left to the copy workers may have stopped the run since the last folder.)
    if (steps.StopAsked() || steps.TakePendingStop()) {
      queue_.Clear();
      result = StepResult::kStopped;
      break;
    }
    steps.ListAhead();
    const QueuedFolder next = queue_.TakeFront();

    if (next.item_end) {
      // The item's last rows are done before its unmatched items are dealt with.
      const bool rows_stopped = steps.FinishPendingRows() == StepResult::kStopped;
      if (steps.TakePendingStop() || rows_stopped) {
        queue_.Clear();
        result = StepResult::kStopped;
        break;
      }
      // End of a batch item: its unmatched items and its empty created folders.
      run.RunInProgress = false;
      if (!steps.EndItem()) break;
      plan_ = {};
      RemoveCreatedFolders(fs, &steps);
      CarryFolderTimes(fs, run.StopState > 0);
      // The next item is the next row the queue was laid out for: rows without both
      // folders were passed over there and have no end marker.
      int next_row = batch_row + 1;
      while (next_row < steps.BatchRowCount() && !steps.BatchRowHasFolders(next_row)) ++next_row;
      const bool next_has_target = next_row < steps.BatchRowCount();
      if (next_has_target && steps.ApplyBatchRow(next_row, false)) batch_row = next_row;
      // The next item runs under the options its row gave.
      options_ = steps.ReadOptions();
      run.RunInProgress = true;
      if (queue_.Size() >= 2 && next_has_target && queue_.StartsWithPair()) BeginItem(steps);
      continue;
    }

    if (!RunPair(fs, steps, run, view, next, result)) break;
  }

  // The last folder's rows, when they were left to the copy workers.
  // (Both asked: the stop they remember must not outlive this walk into the next run.)
  const bool rows_stopped = steps.FinishPendingRows() == StepResult::kStopped;
  if (steps.TakePendingStop() || rows_stopped) result = StepResult::kStopped;
  steps.WalkEnded();
  if (steps.ReadOptions().run_batch_list) {
    run.RunInProgress = false;
    steps.ApplyBatchRow(1, false);
  }
  return result;
}

bool SyncRun::RunPair(platform::Platform& fs, RunSteps& steps, RunContext& run, ProgressView& view,
                      const QueuedFolder& pair, StepResult& result) {
  const QString& source = pair.source;
  const QString& target = pair.target;
  // The whole pair runs under the options of its start.
  options_ = steps.ReadOptions();
  pair_running_ = true;
  struct PairEnd {
    bool& running;
    ~PairEnd() { running = false; }
  } pair_end{pair_running_};

  if (run.FoldersRemaining != 0) {
    steps.AdvanceFolderGauge();
    --run.FoldersRemaining;
    view.ShowCounters();
  }
  // A source folder gone since the queue was laid out says nothing about its target
  // copy, which is left as it is.
  if (!fs.FolderExists(Std(source))) {
    steps.SourceVanished(target);
    steps.PassFolder(target);
    return true;
  }
  // A folder that could not be reached or listed is not an empty one: nothing of the
  // pair is copied or deleted.
  if (const int error = steps.ListSource(source); error != 0) {
    if (error == ENOENT) {
      steps.SourceVanished(target);
    } else {
      steps.SourceUnlisted(source, target);
    }
    steps.DropSourceListing();
    steps.PassFolder(target);
    return true;
  }

  // The source folder's time, which its target copy takes once it is finished.
  int64_t source_time = 0;
  if (!steps.PreReport()) {
    if (auto st = fs.Stat(Std(source)); st && st.value.kind == platform::EntryKind::kFolder)
      source_time = st.value.mtime_ns == 0 ? kTimeAtEpochNs : st.value.mtime_ns;
  }
  if (steps.SourceEntryCount() == 0) {
    // Nothing here passes the filters. Under replication an existing target folder is
    // still compared, so that its files become unmatched and the copy stays exact.
    const bool replicate = options_.replicate_folders && options_.delete_unmatched;
    if (!replicate || !steps.TargetFolderExists(target)) {
      // (A folder made later for a sub-folder's files takes its time too.)
      if (source_time != 0) folder_times_.emplace_back(target, source_time);
      steps.PassFolder(target);
      return true;
    }
  }
  const std::size_t created_before = created_folders_.size();
  if (!steps.MakeTargetFolder(target)) return true;
  // A compress run reads its target folders' archives, not their files: what an
  // interrupted run left beside an archive is looked for here.
  if (options_.use_compression) steps.RemoveLeftoverTemporaries(target);
  // A folder this step made takes its source folder's extended attributes and ACLs.
  if (created_folders_.size() > created_before && !steps.PreReport() &&
      WithoutSeparator(created_folders_.back()) == WithoutSeparator(target)) {
    fs.CopyFolderAttributes(Std(WithoutSeparator(source)), Std(WithoutSeparator(target)));
  }
  result = steps.SyncPair(source, target);
  if (source_time != 0 && result != StepResult::kStopped)
    folder_times_.emplace_back(target, source_time);
  // Rows left to the copy workers by an earlier folder may have stopped the run meanwhile.
  if (steps.TakePendingStop()) result = StepResult::kStopped;
  if (result == StepResult::kStopped) {
    queue_.Clear();
    return false;
  }
  return true;
}

void SyncRun::RemoveCreatedFolders(platform::Platform& fs, RunSteps* steps) {
  if (created_folders_.empty()) return;
  if (steps) steps->BeforeCreatedFoldersGo();
  // Newest first, so that a created parent goes once its created children are gone;
  // only empty folders can be removed, so nothing written into them is ever lost.
  while (!created_folders_.empty()) {
    fs.RemoveFolder(Std(created_folders_.back()));
    created_folders_.pop_back();
  }
  if (steps) steps->AfterCreatedFoldersGone();
}

void SyncRun::CarryFolderTimes(platform::Platform& fs, bool stopped) {
  // A stopped run has not finished its folders.
  if (stopped) folder_times_.clear();
  for (auto it = folder_times_.rbegin(); it != folder_times_.rend(); ++it) {
    const std::optional<int64_t> when = CopyTimeNs(0, it->second);
    if (when) fs.SetFileTime(Std(WithoutSeparator(it->first)), *when);
  }
  folder_times_.clear();
}

}  // namespace qv::engine
