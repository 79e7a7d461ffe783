// A run's folder walk: the folder queue laid out before anything is copied (for one pair or
// for every item of the batch list), then taken pair by pair, each batch item closed at its
// end mark. The run's own state lives here: the queue, the folders it created, the folder
// times still to carry, the deletion plan of the item under way, the folder left out of the
// source walk and the options of the pair under way. What only the window can do (list a
// pane, make a folder with its questions, synchronize a pair, the guard, an item's unmatched
// items) it asks through RunSteps.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Compare.h"
#include "engine/FolderQueue.h"
#include "engine/ProgressView.h"
#include "engine/RunTypes.h"
#include "engine/SyncOptions.h"
#include "platform/Platform.h"

namespace qv::engine {

// What the deletion of a pair's (or batch item's) unmatched items would take, counted on the
// target before anything of it is copied.
struct DeletionPlan {
  bool known = false;  // counted (a deletion of unmatched items is to follow)
  int64_t doomed = 0;  // files the deletion would take, at any depth
  int64_t files = 0;   // the target's files the run takes part in (those it could delete)
  QString root;        // the item's target folder, with a trailing separator
  // The guard's decision before the walk: the item is not run (refused; declined by the
  // user), or the user confirmed the deletion, or chose to delete by hand after the walk.
  bool refused = false;
  bool declined = false;
  bool confirmed = false;
  bool manual = false;
};

// The folder the source walk leaves out (the target inside the source), by its identity.
struct LeftOutFolder {
  bool active = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};

// The rules of the source tree's walk, given by the run of the moment.
struct FolderRules {
  // Hidden folders are walked (hidden items are taken).
  bool hidden_folders = false;
  // A stop was asked: the walk ends.
  std::function<bool()> stop;
  // A sub-folder that is no part of the source (the target inside it, the program's
  // temporary folder).
  std::function<bool(const QString& sub_source)> left_out_of_source;
  // One of the program's own folders (either side).
  std::function<bool(const QString& folder)> program_own;
  // The target's versions folder, which takes no source folder (said where it is met).
  std::function<bool(const QString& sub_source, const QString& sub_target, const QString& root)>
      reserved;
  // A source folder whose sub-folders could not be listed (the system's error code).
  std::function<void(const QString& source, const QString& target, int error)> unlisted;
  // A sub-folder was queued.
  std::function<void()> queued;
  // The sub-folders of one folder are all queued.
  std::function<void()> folder_done;
};

// Queues source/target and every sub-folder below it, in pre-order; only real folders are
// walked (never a link). Returns the number of sub-folders queued, -1 when stopped. `root` is
// the target root of the pair (target itself when empty).
int64_t CollectFolders(platform::Platform& fs, FolderQueue& queue, const QString& source,
                       const QString& target, const FolderRules& rules, const QString& root = {});

// A batch item once its row is applied: the folders it synchronizes, or refused (said).
struct BatchItemFolders {
  bool refused = true;
  QString source;
  QString target;  // the folder it really writes into
};

// What the walk asks of the window that runs it.
class RunSteps {
 public:
  virtual ~RunSteps() = default;

  // The options as the controls hold them now.
  virtual SyncOptions ReadOptions() = 0;
  // A stop was asked (polled).
  virtual bool StopAsked() = 0;
  // Rows left to the copy workers: finishes them; whether one stopped the run since asked.
  virtual StepResult FinishPendingRows() = 0;
  virtual bool TakePendingStop() = 0;
  // The walk is a preview (nothing is written).
  virtual bool PreReport() = 0;

  // The batch list: its row count (row 0 is the header), whether a row names both folders,
  // the row selected, and a row applied to the folders and options (0 applied; the laying
  // out of the queue applies each row once ahead of the walk).
  virtual int BatchRowCount() = 0;
  virtual bool BatchRowHasFolders(int row) = 0;
  virtual int CurrentBatchRow() = 0;
  // Empty when batch rows cannot be applied (there is no batch runner).
  virtual std::optional<int> ApplyBatchRow(int row, bool laying_out) = 0;
  // A batch item's folders, once its row is applied under `options`.
  virtual BatchItemFolders PrepareBatchItem(int row, const SyncOptions& options) = 0;
  virtual void SayBatchItemNotRun(int row) = 0;
  // The rules of the source walk of the moment.
  virtual FolderRules SourceWalkRules(bool hidden_folders) = 0;

  // The start of an item (a single pair's tree, or a batch item): its target root counted
  // and its unmatched folders collected; whether it passes the mass-deletion guard. A
  // refused item is skipped (its pairs taken off the queue).
  virtual void BeginItem(const QueuedFolder& front) = 0;
  virtual bool PassesGuard() = 0;
  virtual void SkipItem() = 0;
  // The end of an item: its unmatched items dealt with; false when the user declined.
  virtual bool EndItem() = 0;
  // The folders the run created are about to be removed / were removed.
  virtual void BeforeCreatedFoldersGo() {}
  virtual void AfterCreatedFoldersGone() {}

  // The pairs coming next may be listed ahead.
  virtual void ListAhead() {}
  // A folder pair taken off the queue (the folder gauge).
  virtual void AdvanceFolderGauge() = 0;
  // The source folder of a pair is gone (its target copy is kept as it is), or could not be
  // listed (reported).
  virtual void SourceVanished(const QString& target) = 0;
  virtual void SourceUnlisted(const QString& source, const QString& target) = 0;
  // Lists the source folder in its pane: 0, or the error of the listing (-1 not reached).
  virtual int ListSource(const QString& source) = 0;
  // The source pane's entries (that pass the filters), and the pane emptied.
  virtual int64_t SourceEntryCount() = 0;
  virtual void DropSourceListing() = 0;
  // Whether the target folder of a pair exists.
  virtual bool TargetFolderExists(const QString& target) = 0;
  // A target folder visited: it is no longer unmatched.
  virtual void PassFolder(const QString& target) = 0;
  // Makes the target folder (its parents first); whether it exists afterwards.
  virtual bool MakeTargetFolder(const QString& target) = 0;
  // A compress run: the temporaries an interrupted run left in the target folder go.
  virtual void RemoveLeftoverTemporaries(const QString& target) = 0;
  // Synchronizes the listed pair.
  virtual StepResult SyncPair(const QString& source, const QString& target) = 0;
  // The walk is over: nothing is listed ahead any more.
  virtual void WalkEnded() {}
};

class SyncRun {
 public:
  FolderQueue& Queue() { return queue_; }
  const FolderQueue& Queue() const { return queue_; }
  // The target folders the run created, oldest first.
  std::vector<QString>& CreatedFolders() { return created_folders_; }
  // The target folders of the walk with their source folders' times, in walk order.
  std::vector<std::pair<QString, int64_t>>& FolderTimes() { return folder_times_; }
  DeletionPlan& Plan() { return plan_; }
  LeftOutFolder& LeftOut() { return left_out_; }

  // The options of the pair (or batch item) under way, while one runs; null otherwise.
  const SyncOptions* PairOptions() const { return pair_running_ ? &options_ : nullptr; }

  // Lays out the queue for every item of the batch list: each row applied, then its pairs
  // and an end mark (also for a refused item).
  void LayOutBatch(platform::Platform& fs, RunSteps& steps, RunContext& run, ProgressView& view);
  // Queues the tree of one pair under the options of the moment (counted in the run's
  // FoldersRemaining); the sub-folders queued, -1 when stopped.
  int64_t LayOutTree(platform::Platform& fs, RunSteps& steps, RunContext& run, ProgressView& view,
                     const QString& source, const QString& target);

  // Takes the queue pair by pair: the result of the last pair (kDone when none ran), or
  // kStopped.
  StepResult Walk(platform::Platform& fs, RunSteps& steps, RunContext& run, ProgressView& view);

  // Removes the folders the run created, newest first; only empty ones can go.
  void RemoveCreatedFolders(platform::Platform& fs, RunSteps* steps = nullptr);
  // Gives each target folder the walk finished its source folder's time, deepest first
  // (none after a stop); forgets them.
  void CarryFolderTimes(platform::Platform& fs, bool stopped);

 private:
  // Starts an item at the front of the queue (the guard may take it off).
  void BeginItem(RunSteps& steps);
  // Runs one pair: false when the walk ends (stopped).
  bool RunPair(platform::Platform& fs, RunSteps& steps, RunContext& run, ProgressView& view,
               const QueuedFolder& pair, StepResult& result);

  FolderQueue queue_;
  std::vector<QString> created_folders_;
  std::vector<std::pair<QString, int64_t>> folder_times_;
  DeletionPlan plan_;
  LeftOutFolder left_out_;
  SyncOptions options_;
  bool pair_running_ = false;
};

}  // namespace qv::engine
