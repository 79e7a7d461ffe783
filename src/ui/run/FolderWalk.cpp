// The folder walk of a run: the folder queue laid out before anything is copied, the
// walk that synchronizes each pair, the creation of missing target folders and the
// removal of those that stayed empty.
#include <cerrno>
#include <cstdio>

#include "engine/DosDateTime.h"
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

using texts::kReady;
using texts::kWorking;
const QString kTitleSuffix = QStringLiteral(": Quorvane");
const QString kNeedToCreate = QStringLiteral("Need to Create Folder: ");
const QString kCreating = QStringLiteral("Creating Folder: ");
const QString kCouldNotCreate = QStringLiteral("Could not create folder: ");
const QString kCouldNotGoto = QStringLiteral("Could not create/goto folder: ");
const QString kDisconnected = QStringLiteral("Possible disconnected drive: ");
const QString kInsertNextDisk = QStringLiteral("Please Insert Next Disk!");
using report::texts::kUnmatchedFolderTime;
using texts::kCannotChangeFolder;
const QString kTakeOffFolder = QStringLiteral("Delete UnMatched Folder");
const QString kBatchItemNotRun = QStringLiteral("Batch Item Not Run: item %1, %2 into %3");
constexpr int kLabelWidth = 26;
constexpr int kBatchSourceCol = 1;
constexpr int kBatchTargetCol = 3;

QString Join(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString LastComponent(const QString& path) { return Q(platform::FileNameOf(Std(path))); }

QString WithoutSeparator(const QString& path) {
  return Q(platform::WithoutTrailingSeparator(Std(path)));
}

// Pairs of folders listed ahead of the walk.
constexpr int kListAheadPairs = 4;

bool Within(const QString& inner, const QString& outer) {
  return inner == outer || inner.startsWith(Join(outer, {}));
}

}  // namespace

void TMainSyncForm::DecideListAhead(const QString& source_root, const QString& target_root) {
  // The same pair again (the queue was laid out for it): what is listed ahead stays.
  if (list_ahead_ && source_root == list_ahead_source_ && target_root == list_ahead_target_) {
    return;
  }
  Fs->DropPrefetchedListings();
  const engine::SyncSettings settings(*this);
  list_ahead_ = false;
  list_ahead_source_ = source_root;
  list_ahead_target_ = target_root;
  if (settings.UseCompression() || source_root.isEmpty() || target_root.isEmpty()) return;
  const QString s = WithoutSeparator(Q(Fs->ResolvedPath(Std(source_root))));
  const QString t = WithoutSeparator(Q(Fs->ResolvedPath(Std(target_root))));
  list_ahead_ = !s.isEmpty() && !t.isEmpty() && !Within(s, t) && !Within(t, s);
}

void TMainSyncForm::StopListingAhead() {
  list_ahead_ = false;
  Fs->DropPrefetchedListings();
}

void TMainSyncForm::ListComingFoldersAhead() {
  if (!list_ahead_) return;
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < FolderQueue.Size() && i < kListAheadPairs; ++i) {
    if (FolderQueue[i].item_end) break;
    folders.push_back(Std(FolderQueue[i].source));
    folders.push_back(Std(FolderQueue[i].target));
  }
  Fs->PrefetchListings(folders);
}

void TMainSyncForm::QueuePair(const QString& source, const QString& target) {
  FolderQueue.AddPair(source, target);
}

bool TMainSyncForm::SelectFolder(form::DirectoryListBox& list, const QString& folder) {
  if (folder.isEmpty()) return false;
  list.SetDirectory(folder);
  return list.Directory() == WithoutSeparator(folder);
}

bool TMainSyncForm::TargetFolderExists(const QString& path) {
  const QString root = WithoutSeparator(run_root_target_);
  const QString p = WithoutSeparator(path);
  const bool chosen_by_user = !root.isEmpty() && (p == root || root.startsWith(Join(p, {})));
  return chosen_by_user ? Fs->FolderExists(Std(p)) : Fs->IsRealFolder(Std(p));
}

engine::StepResult TMainSyncForm::SyncDirectories(form::Control* sender) {
  const engine::StepResult result = WalkFolders(sender);
  // Nothing listed ahead may outlive the walk: the folders are the user's again.
  StopListingAhead();
  FlushDeferredUnmatched();
  Run.RunInProgress = false;
  if (RunBatchList.Checked()) return result;
  if (result == engine::StepResult::kDone) {
    ProcessUnmatched(sender);
  } else if (ListUnMatchedFiles.Checked()) {
    // A stopped walk leaves an incomplete list: nothing in it may be acted on.
    ReportForm1->List(ReportUnMatched).Clear();
    ReportForm1->SetItemCount(ReportUnMatched, 0);
    ReportForm1->SetSizeTotal(ReportUnMatched, 0);
  }
  return result;
}

void TMainSyncForm::BuildFolderQueue(form::Control* sender) {
  FolderQueue.Clear();
  Run.FoldersRemaining = 0;
  const engine::SyncSettings settings(*this);
  try {
    if (settings.RunBatchList()) {
      for (int row = 1; row < BatchSyncGrid.RowCount(); ++row) {
        if (CheckStop() > 0) break;
        const QString row_source = BatchSyncGrid.Cell(kBatchSourceCol, row);
        const QString row_target = BatchSyncGrid.Cell(kBatchTargetCol, row);
        if (row_source.isEmpty() || row_target.isEmpty()) continue;
        batch_pass_of_run_ = true;
        const int applied = InitiateBatchItemHook ? InitiateBatchItemHook(row) : -1;
        batch_pass_of_run_ = false;
        if (applied != 0) {
          // Said where it was found; the item keeps its end marker and the others run.
          SayBatchItemNotRun(row);
          FolderQueue.AddItemEnd();
          continue;
        }
        RefreshFileListings(sender);
        StatusMsg(kWorking);
        // The hook writes the expanded folders back into the row.
        const QString target = BatchSyncGrid.Cell(kBatchTargetCol, row);
        AnchorRunTree(settings.SourceFolder());
        AnchorRunTree(target);
        run_root_target_ = target;
        // The overlap is judged on the folder the item really writes into.
        const bool with_subs = settings.IncludeSubFolderOption();
        const QString t = with_subs ? SubFolderTarget(target) : target;
        if (t.isEmpty() || !PrepareTreesOfWalk(settings.SourceFolder(), t)) {
          // Refused: the item keeps its end marker, so the walk stays in step with the rows.
          SayBatchItemNotRun(row);
        } else if (with_subs) {
          if (CollectFolders(settings.SourceFolder(), t) < 0) {
            Run.FoldersRemaining = 0;
            FolderQueue.Clear();
            break;
          }
          ++Run.FoldersRemaining;
        } else {
          QueuePair(settings.SourceFolder(), t);
          ++Run.FoldersRemaining;
        }
        FolderQueue.AddItemEnd();
        ShowTitleProgress(QString::number(Run.FoldersRemaining) + kTitleSuffix);
        if (CheckStop() > 0) break;
      }
    } else if (settings.IncludeSubFolderOption()) {
      // Both trees are walked first (the queue, then the unmatched folders): their folder
      // lists are read ahead.
      DecideListAhead(settings.SourceFolder(), settings.TargetFolder());
      if (list_ahead_) {
        const bool hidden_folders = settings.CheckHidden();
        Fs->PrefetchFolderTree(Std(settings.SourceFolder()), hidden_folders);
        if (UseReportForm.Checked() && ListUnMatchedFiles.Checked()) {
          Fs->PrefetchFolderTree(Std(settings.TargetFolder()), hidden_folders);
        }
      }
      const int64_t n = CollectFolders(settings.SourceFolder(), settings.TargetFolder());
      Run.FoldersRemaining = n < 0 ? 0 : n + 1;
      if (n < 0) {
        StopListingAhead();
        FolderQueue.Clear();
      }
    } else {
      QueuePair(settings.SourceFolder(), settings.TargetFolder());
      Run.FoldersRemaining = 1;
    }
  } catch (const std::exception& e) {
    batch_pass_of_run_ = false;
    ReportError(QString::fromUtf8(e.what()), ErrorKind::RunFailure);
    RecordFailure(QString::fromUtf8(e.what()), true);
  }
  // What the source walk left out concerns this queue only.
  walk_left_out_ = {};
  ShowCounters();
  SetFolderGauge(1, Run.FoldersRemaining);
  ShowTitleProgress(QString::number(Run.FoldersRemaining) + kTitleSuffix);
  StatusMsg(kReady);
}

int64_t TMainSyncForm::CollectFolders(const QString& source, const QString& target,
                                      const QString& root_in) {
  const QString& root = root_in.isEmpty() ? target : root_in;
  QueuePair(source, target);
  auto listed = Fs->ListSubFolders(Std(source));
  if (!listed.ok()) {
    // Its sub-folders are unknown, not absent: a vanished folder is passed over as the
    // walk passes it over, anything else is a failure; either way its target stays.
    if (listed.error == ENOENT) {
      ProtectFromDeletion(target);
    } else {
      SourceFolderUnlisted(source, target);
    }
    return 0;
  }
  int64_t count = 0;
  const bool hidden_folders = engine::SyncSettings(*this).CheckHidden();
  for (const std::string& entry : listed.value) {
    if (CheckStop() > 0) return -1;
    // Only real folders are walked (links never are); hidden ones with hidden items taken.
    if (!engine::RunWalksSubFolder(entry, hidden_folders)) continue;
    const QString name = Q(entry);
    const QString sub_source = Join(source, name);
    // The target inside the source is never a part of the source, nor is the program's own
    // temporary folder.
    if (IsLeftOutOfWalk(sub_source) || engine::IsProgramTempFolder(*Fs, sub_source, TempFolder)) {
      continue;
    }
    const QString sub_target = Join(target, name);
    // The program's own folders, on either side, are never synchronized.
    if (IsProgramOwnFolder(sub_source) || IsProgramOwnFolder(sub_target)) continue;
    // The target's versions folder takes no source folder.
    if (IsReservedVersionsPath(sub_target, root)) {
      ReportVersionsNameLeftOut(sub_source);
      continue;
    }
    const int64_t n = CollectFolders(sub_source, sub_target, root);
    if (n < 0) return -1;
    count += n + 1;
    ++Run.FoldersRemaining;
  }
  if (Run.Minimized) ShowTitleProgress(QString::number(Run.FoldersRemaining) + kTitleSuffix);
  return count;
}

void TMainSyncForm::SayBatchItemNotRun(int row) {
  Run.OperationFailed = true;
  const QString text = kBatchItemNotRun.arg(row).arg(BatchSyncGrid.Cell(kBatchSourceCol, row),
                                                     BatchSyncGrid.Cell(kBatchTargetCol, row));
  AddReportEntry({}, {}, {}, {}, text, ReportMessages);
  LogEvent(text, LogAppError);
  // Said at once as well: the summary at the end lists only the first failures.
  if (UnattendedRun) std::fprintf(stderr, "%s\n", DisplayText(text).toLocal8Bit().constData());
}

void TMainSyncForm::TakeFolderOffUnmatched(const QString& folder) {
  const QString bare = WithoutSeparator(folder);
  const std::string parent = platform::FolderOf(Std(bare));
  // Where names differ by case, `docs` is no counterpart of a source folder `Docs`: it stays
  // unmatched (a rename by case only).
  take_off_exact_case_ = !Fs->NamesIgnoreCase(parent);
  AddReportEntry(LastComponent(bare), Q(parent), QStringLiteral("0"), kUnmatchedFolderTime,
                 kTakeOffFolder, ReportUnMatched);
  take_off_exact_case_ = false;
}

engine::StepResult TMainSyncForm::WalkFolders(form::Control* sender) {
  engine::StepResult result = engine::StepResult::kDone;
  folder_times_.clear();
  if (FolderQueue.Empty()) return engine::StepResult::kDone;
  const engine::SyncSettings settings(*this);
  Run.RunInProgress = true;
  deletion_plan_ = {};
  // Only when the queue begins with a folder pair: a batch item that was not queued stands
  // as its end marker alone, and the next item's folders are collected at that marker,
  // under that item's own options (never deleted under the options of the one before).
  // The guard counts the item before its first copy: a refused item is not walked at all.
  if (FolderQueue.StartsWithPair()) {
    run_root_target_ = FolderQueue.Front().target;
    ResetTargetTally();
    CollectUnmatchedFolders(run_root_target_);
    DecideListAhead(FolderQueue.Front().source, run_root_target_);
    if (!PassesDeletionGuard(sender)) {
      SkipQueuedItem();
      StopListingAhead();
    }
  }
  int batch_row = BatchSyncGrid.Row();

  while (!FolderQueue.Empty()) {
    // (Rows left to the copy workers may have stopped the run since the last folder.)
    if (CheckStop() > 0 || TakePendingStop()) {
      FolderQueue.Clear();
      result = engine::StepResult::kStopped;
      break;
    }
    ListComingFoldersAhead();
    const engine::QueuedFolder next = FolderQueue.TakeFront();
    const QString& source = next.source;
    const QString& target = next.target;

    if (next.item_end) {
      // The item's last rows are done before its unmatched items are dealt with.
      const bool rows_stopped = FinishPendingRows() == engine::StepResult::kStopped;
      if (TakePendingStop() || rows_stopped) {
        FolderQueue.Clear();
        result = engine::StepResult::kStopped;
        break;
      }
      // End of a batch item: its unmatched items and its empty created folders.
      StopListingAhead();
      Run.RunInProgress = false;
      if (!ProcessUnmatched(sender)) break;
      deletion_plan_ = {};
      // The next item's entries are told apart from what this one leaves in the lists.
      ++report_batch_item_;
      RemoveCreatedFolders();
      CarryFolderTimes();
      // The next item is the next row the queue was laid out for: rows without both
      // folders were passed over there and have no end marker.
      int next_row = batch_row + 1;
      while (next_row < BatchSyncGrid.RowCount() &&
             (BatchSyncGrid.Cell(kBatchSourceCol, next_row).isEmpty() ||
              BatchSyncGrid.Cell(kBatchTargetCol, next_row).isEmpty()))
        ++next_row;
      const bool next_has_target = next_row < BatchSyncGrid.RowCount();
      if (next_has_target && InitiateBatchItemHook) {
        batch_row = next_row;
        InitiateBatchItemHook(next_row);
      }
      Run.RunInProgress = true;
      if (FolderQueue.Size() >= 2 && next_has_target && FolderQueue.StartsWithPair()) {
        run_root_target_ = FolderQueue.Front().target;
        ResetTargetTally();
        CollectUnmatchedFolders(run_root_target_);
        DecideListAhead(FolderQueue.Front().source, run_root_target_);
        if (!PassesDeletionGuard(sender)) {
          SkipQueuedItem();
          StopListingAhead();
        }
      }
      continue;
    }

    if (Run.FoldersRemaining != 0) {
      SetFolderGauge(FolderGauge.Progress() + 1, FolderGauge.MaxValue());
      --Run.FoldersRemaining;
      ShowCounters();
    }
    // A source folder gone since the queue was laid out says nothing about its target
    // copy, which is left as it is.
    if (!Fs->FolderExists(Std(source))) {
      ProtectFromDeletion(target);
      TakeFolderOffUnmatched(target);
      continue;
    }

    // The source listing: a selection during a run leaves the listing to the run.
    SourceFileList.Clear();
    if (!SelectFolder(DirectoryListBox1, source)) {
      ReportError(kCouldNotGoto.leftJustified(kLabelWidth) + source, ErrorKind::Notice);
      SelectFolder(DirectoryListBox1, source);
    }
    const QString source_folder = Q(platform::WithTrailingSeparator(Std(source)));
    if (SourceFileList.Count() == 0 && PaneFolder(Pane::Source) == source_folder) {
      BuildFileListing(Pane::Source);
    }
    form::Services::App().ProcessMessages();
    ShowTitleProgress(QString::number(Run.FilesSeen) + kTitleSuffix);

    // A folder that could not be reached or listed is not an empty one: nothing of the
    // pair is copied or deleted.
    if (PaneFolder(Pane::Source) != source_folder ||
        ListingError(Pane::Source, source_folder) != 0) {
      if (ListingError(Pane::Source, source_folder) == ENOENT) {
        ProtectFromDeletion(target);
      } else {
        SourceFolderUnlisted(source, target);
      }
      SourceFileList.Clear();
      TakeFolderOffUnmatched(target);
      continue;
    }

    // The source folder's time, which its target copy takes once it is finished.
    int64_t source_time = 0;
    if (!IsPreReport(sender)) {
      if (auto st = Fs->Stat(Std(source)); st && st.value.kind == platform::EntryKind::kFolder)
        source_time = st.value.mtime_ns == 0 ? engine::kTimeAtEpochNs : st.value.mtime_ns;
    }
    if (SourceFileList.Count() == 0) {
      // Nothing here passes the filters. Under replication an existing target folder is
      // still compared, so that its files become unmatched and the copy stays exact.
      const bool replicate = settings.ReplicateFolders() && settings.DeleteUnmatched();
      if (!replicate || !TargetFolderExists(target)) {
        // (A folder made later for a sub-folder's files takes its time too.)
        if (source_time != 0) folder_times_.emplace_back(target, source_time);
        TakeFolderOffUnmatched(target);
        continue;
      }
    }
    const std::size_t created_before = created_folders_.size();
    if (!CreateDirectory(sender, target)) continue;
    // A compress run reads its target folders' archives, not their files: what an
    // interrupted run left beside an archive is looked for here.
    if (settings.UseCompression()) RemoveLeftoverTemporaries(target);
    // A folder this step made takes its source folder's extended attributes and ACLs.
    if (created_folders_.size() > created_before && !IsPreReport(sender) &&
        WithoutSeparator(created_folders_.back()) == WithoutSeparator(target)) {
      Fs->CopyFolderAttributes(Std(WithoutSeparator(source)), Std(WithoutSeparator(target)));
    }
    if (!SelectFolder(DirectoryListBox2, target)) SelectFolder(DirectoryListBox2, target);
    SyncTarget.SetCaption(target);
    SourcePath.SetCaption(SyncSource.Caption());
    TargetPath.SetCaption(SyncTarget.Caption());
    TakeFolderOffUnmatched(target);
    Run.SourceBytesListed += source_listing_bytes_;
    TotFileSize.SetCaption(QString::number(Run.SourceBytesListed));
    walk_lists_next_folder_ = true;
    result = SyncFolder(sender);
    walk_lists_next_folder_ = false;
    if (source_time != 0 && result != engine::StepResult::kStopped)
      folder_times_.emplace_back(target, source_time);
    // Rows left to the copy workers by an earlier folder may have stopped the run meanwhile.
    if (TakePendingStop()) result = engine::StepResult::kStopped;
    if (result == engine::StepResult::kStopped) {
      FolderQueue.Clear();
      break;
    }
  }

  // The last folder's rows, when they were left to the copy workers.
  // (Both asked: the stop they remember must not outlive this walk into the next run.)
  const bool rows_stopped = FinishPendingRows() == engine::StepResult::kStopped;
  if (TakePendingStop() || rows_stopped) result = engine::StepResult::kStopped;
  StopListingAhead();
  if (settings.RunBatchList()) {
    Run.RunInProgress = false;
    if (InitiateBatchItemHook) InitiateBatchItemHook(1);
  }
  return result;
}

bool TMainSyncForm::CreateDirectory(form::Control* sender, const QString& path_in) {
  // A doubled separator ("/data//x") stands for a single one.
  QString path = path_in;
  while (path.contains(QStringLiteral("//")))
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
  path = WithoutSeparator(path);
  if (TargetFolderExists(path)) return true;

  const QString parent = WithoutSeparator(Q(platform::FolderOf(Std(path))));
  if (parent.size() > 1 && !CreateDirectory(sender, parent)) return false;

  // A folder is made only once the rows before it in the walk are done (one of them may
  // stop the run).
  if (FinishPendingRows() == engine::StepResult::kStopped) return false;
  const int error = Fs->CreateFolder(Std(path));
  if (error != platform::kOk && error != EEXIST) {
    if (error == ENOSPC && Fs->IsRemovable(Std(path))) {
      const form::ModalResult answer = form::Services::Messages().MessageDlg(
          kInsertNextDisk, form::MsgType::Information, form::kMbOk | form::kMbCancel);
      if (answer == form::ModalResult::Ok) {
        CreateDirectory(sender, path);
        return true;
      }
    }
    LogEvent(kCouldNotCreate + path + Reason(error), LogAppError);
    Run.OperationFailed = true;
    return false;
  }
  if (error == platform::kOk && Fs->IsRealFolder(Std(path))) {
    created_folders_.push_back(path);
    LogEvent((IsPreReport(sender) ? kNeedToCreate : kCreating) + path, LogFolderCreated);
    return true;
  }
  // Something other than a folder stands at the name (a file, or a link we never follow).
  said_could_not_goto_ = true;
  AddReportEntry({}, {}, {}, {},
                 kDisconnected.leftJustified(kLabelWidth) + Q(Fs->MountPointOf(Std(path))),
                 ReportMessages);
  AddReportEntry({}, {}, {}, {}, kCouldNotGoto.leftJustified(kLabelWidth) + path, ReportMessages);
  LogEvent(kCouldNotGoto + path, LogAppError);
  Run.OperationFailed = true;
  return false;
}

bool TMainSyncForm::MakeRunTargetFolder(form::Control* sender, const QString& path) {
  said_could_not_goto_ = false;
  if (CreateDirectory(sender, path)) return true;
  // The pair has no folder of its own to write into: going on into the folder above would
  // replicate that folder against the source. The pair is not run, and that is said as
  // for any folder that cannot be entered.
  if (!said_could_not_goto_) {
    AddReportEntry({}, {}, {}, {}, kCouldNotGoto.leftJustified(kLabelWidth) + path, ReportMessages);
    LogEvent(kCouldNotGoto + path, LogAppError);
  }
  Run.OperationFailed = true;
  return false;
}

QString TMainSyncForm::SubFolderTarget(const QString& target) {
  const QString source_name = LastComponent(DirectoryListBox1.Directory());
  if (!CreateSubFolder.Checked() || source_name.isEmpty() ||
      LastComponent(target).compare(source_name, Qt::CaseInsensitive) == 0)
    return target;
  const QString t2 = Join(target, source_name);
  if (!MakeRunTargetFolder(run_sender_, t2)) return {};
  if (!SelectFolder(DirectoryListBox2, t2)) {
    ReportError(kCannotChangeFolder + t2, ErrorKind::RunFailure);
    RecordFailure(kCannotChangeFolder + t2, true);
    return {};
  }
  return t2;
}

void TMainSyncForm::CarryFolderTimes() {
  // A stopped run has not finished its folders.
  if (Run.StopState > 0) folder_times_.clear();
  for (auto it = folder_times_.rbegin(); it != folder_times_.rend(); ++it) {
    const std::optional<int64_t> when = engine::CopyTimeNs(0, it->second);
    if (when) Fs->SetFileTime(Std(WithoutSeparator(it->first)), *when);
  }
  folder_times_.clear();
}

void TMainSyncForm::RemoveCreatedFolders() {
  if (created_folders_.empty()) return;
  StatusMsg(kWorking);
  DirectoryListBox2.Update();
  // Newest first, so that a created parent goes once its created children are gone;
  // only empty folders can be removed, so nothing written into them is ever lost.
  while (!created_folders_.empty()) {
    Fs->RemoveFolder(Std(created_folders_.back()));
    created_folders_.pop_back();
  }
  if (!SelectFolder(DirectoryListBox2, Run.SavedTargetFolder))
    SelectFolder(DirectoryListBox2, Run.SavedTargetFolder);
}

}  // namespace qv::ui
