// The folder walk of a run: the folder queue laid out before anything is copied, the
// walk that synchronizes each pair, the creation of missing target folders and the
// removal of those that stayed empty.
#include <cerrno>
#include <cstdio>

#include "engine/SyncRun.h"
#include "engine/WalkedFolders.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "report/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"
#include "ui/run/SyncSettings.h"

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
  const engine::FolderQueue& queue = RunWalk.Queue();
  for (std::size_t i = 0; i < queue.Size() && i < kListAheadPairs; ++i) {
    if (queue[i].item_end) break;
    folders.push_back(Std(queue[i].source));
    folders.push_back(Std(queue[i].target));
  }
  Fs->PrefetchListings(folders);
}

void TMainSyncForm::QueuePair(const QString& source, const QString& target) {
  RunWalk.Queue().AddPair(source, target);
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

// What the walk asks of the window: each step as the window model did it in the walk.
class TMainSyncForm::WalkSteps final : public engine::RunSteps {
 public:
  WalkSteps(TMainSyncForm& f, form::Control* sender) : f_(f), sender_(sender) {}

  engine::SyncOptions ReadOptions() override { return engine::SyncSettings::FromControls(f_); }
  bool StopAsked() override { return f_.CheckStop() > 0; }
  engine::StepResult FinishPendingRows() override { return f_.FinishPendingRows(); }
  bool TakePendingStop() override { return f_.TakePendingStop(); }
  bool PreReport() override { return f_.IsPreReport(sender_); }

  int BatchRowCount() override { return f_.BatchSyncGrid.RowCount(); }
  bool BatchRowHasFolders(int row) override {
    return !f_.BatchSyncGrid.Cell(kBatchSourceCol, row).isEmpty() &&
           !f_.BatchSyncGrid.Cell(kBatchTargetCol, row).isEmpty();
  }
  int CurrentBatchRow() override { return f_.BatchSyncGrid.Row(); }
  std::optional<int> ApplyBatchRow(int row, bool laying_out) override {
    if (!f_.InitiateBatchItemHook) return std::nullopt;
    f_.batch_pass_of_run_ = laying_out;
    const int applied = f_.InitiateBatchItemHook(row);
    f_.batch_pass_of_run_ = false;
    return applied;
  }
  engine::BatchItemFolders PrepareBatchItem(int row, const engine::SyncOptions& options) override {
    f_.RefreshFileListings(sender_);
    f_.StatusMsg(kWorking);
    const engine::SyncSettings settings(f_);
    // The hook writes the expanded folders back into the row.
    const QString target = f_.BatchSyncGrid.Cell(kBatchTargetCol, row);
    f_.AnchorRunTree(settings.SourceFolder());
    f_.AnchorRunTree(target);
    f_.run_root_target_ = target;
    // The overlap is judged on the folder the item really writes into.
    const QString t = options.include_sub_folders ? f_.SubFolderTarget(target) : target;
    if (t.isEmpty() || !f_.PrepareTreesOfWalk(settings.SourceFolder(), t)) return {};
    return {false, settings.SourceFolder(), t};
  }
  void SayBatchItemNotRun(int row) override { f_.SayBatchItemNotRun(row); }
  engine::FolderRules SourceWalkRules(bool hidden_folders) override {
    engine::FolderRules rules;
    rules.hidden_folders = hidden_folders;
    rules.stop = [this] { return f_.CheckStop() > 0; };
    rules.left_out_of_source = [this](const QString& sub_source) {
      return f_.IsLeftOutOfWalk(sub_source) ||
             engine::IsProgramTempFolder(*f_.Fs, sub_source, f_.TempFolder);
    };
    rules.program_own = [this](const QString& folder) { return f_.IsProgramOwnFolder(folder); };
    rules.reserved = [this](const QString& sub_source, const QString& sub_target,
                            const QString& root) {
      if (!f_.IsReservedVersionsPath(sub_target, root)) return false;
      f_.ReportVersionsNameLeftOut(sub_source);
      return true;
    };
    // A vanished folder is passed over as the walk passes it over, anything else is a
    // failure; either way its target stays.
    rules.unlisted = [this](const QString& source, const QString& target, int error) {
      if (error == ENOENT) {
        f_.ProtectFromDeletion(target);
      } else {
        f_.SourceFolderUnlisted(source, target);
      }
    };
    return rules;
  }

  void BeginItem(const engine::QueuedFolder& front) override {
    f_.run_root_target_ = front.target;
    f_.ResetTargetTally();
    f_.CollectUnmatchedFolders(f_.run_root_target_);
    f_.DecideListAhead(front.source, f_.run_root_target_);
  }
  bool PassesGuard() override { return f_.PassesDeletionGuard(sender_); }
  void SkipItem() override {
    f_.SkipQueuedItem();
    f_.StopListingAhead();
  }
  bool EndItem() override {
    f_.StopListingAhead();
    if (!f_.ProcessUnmatched(sender_)) return false;
    // The next item's entries are told apart from what this one leaves in the lists.
    ++f_.report_batch_item_;
    return true;
  }
  void BeforeCreatedFoldersGo() override {
    f_.StatusMsg(kWorking);
    f_.DirectoryListBox2.Update();
  }
  void AfterCreatedFoldersGone() override {
    if (!f_.SelectFolder(f_.DirectoryListBox2, f_.Run.SavedTargetFolder))
      f_.SelectFolder(f_.DirectoryListBox2, f_.Run.SavedTargetFolder);
  }

  void ListAhead() override { f_.ListComingFoldersAhead(); }
  void AdvanceFolderGauge() override {
    f_.SetFolderGauge(f_.FolderGauge.Progress() + 1, f_.FolderGauge.MaxValue());
  }
  void SourceVanished(const QString& target) override { f_.ProtectFromDeletion(target); }
  void SourceUnlisted(const QString& source, const QString& target) override {
    f_.SourceFolderUnlisted(source, target);
  }
  int ListSource(const QString& source) override {
    // The source listing: a selection during a run leaves the listing to the run.
    f_.SourceFileList.Clear();
    if (!f_.SelectFolder(f_.DirectoryListBox1, source)) {
      f_.ReportError(kCouldNotGoto.leftJustified(kLabelWidth) + source, ErrorKind::Notice);
      f_.SelectFolder(f_.DirectoryListBox1, source);
    }
    const QString source_folder = Q(platform::WithTrailingSeparator(Std(source)));
    if (f_.SourceFileList.Count() == 0 && f_.PaneFolder(Pane::Source) == source_folder) {
      f_.BuildFileListing(Pane::Source);
    }
    form::Services::App().ProcessMessages();
    f_.ShowTitleProgress(QString::number(f_.Run.FilesSeen) + kTitleSuffix);
    const int error = f_.ListingError(Pane::Source, source_folder);
    if (error != 0) return error;
    return f_.PaneFolder(Pane::Source) == source_folder ? 0 : -1;
  }
  int64_t SourceEntryCount() override { return f_.SourceFileList.Count(); }
  void DropSourceListing() override { f_.SourceFileList.Clear(); }
  bool TargetFolderExists(const QString& target) override { return f_.TargetFolderExists(target); }
  void PassFolder(const QString& target) override { f_.TakeFolderOffUnmatched(target); }
  bool MakeTargetFolder(const QString& target) override {
    return f_.CreateDirectory(sender_, target);
  }
  void RemoveLeftoverTemporaries(const QString& target) override {
    f_.RemoveLeftoverTemporaries(target);
  }
  engine::StepResult SyncPair(const QString& source, const QString& target) override {
    if (!f_.SelectFolder(f_.DirectoryListBox2, target))
      f_.SelectFolder(f_.DirectoryListBox2, target);
    f_.SyncTarget.SetCaption(target);
    f_.SourcePath.SetCaption(f_.SyncSource.Caption());
    f_.TargetPath.SetCaption(f_.SyncTarget.Caption());
    f_.TakeFolderOffUnmatched(target);
    f_.Run.SourceBytesListed += f_.source_listing_bytes_;
    f_.TotFileSize.SetCaption(QString::number(f_.Run.SourceBytesListed));
    f_.walk_lists_next_folder_ = true;
    const engine::StepResult result = f_.SyncFolder(sender_);
    f_.walk_lists_next_folder_ = false;
    return result;
  }
  void WalkEnded() override { f_.StopListingAhead(); }

 private:
  TMainSyncForm& f_;
  form::Control* sender_;
};

void TMainSyncForm::BuildFolderQueue(form::Control* sender) {
  RunWalk.Queue().Clear();
  Run.FoldersRemaining = 0;
  WalkSteps steps(*this, sender);
  const engine::SyncSettings settings(*this);
  try {
    if (settings.RunBatchList()) {
      RunWalk.LayOutBatch(*Fs, steps, Run, *this);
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
        RunWalk.Queue().Clear();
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
  RunWalk.LeftOut() = {};
  ShowCounters();
  SetFolderGauge(1, Run.FoldersRemaining);
  ShowTitleProgress(QString::number(Run.FoldersRemaining) + kTitleSuffix);
  StatusMsg(kReady);
}

int64_t TMainSyncForm::CollectFolders(const QString& source, const QString& target) {
  WalkSteps steps(*this, run_sender_);
  return RunWalk.LayOutTree(*Fs, steps, Run, *this, source, target);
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
  WalkSteps steps(*this, sender);
  return RunWalk.Walk(*Fs, steps, Run, *this);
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
    RunWalk.CreatedFolders().push_back(path);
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

void TMainSyncForm::CarryFolderTimes() { RunWalk.CarryFolderTimes(*Fs, Run.StopState > 0); }

void TMainSyncForm::RemoveCreatedFolders() {
  WalkSteps steps(*this, run_sender_);
  RunWalk.RemoveCreatedFolders(*Fs, &steps);
}

}  // namespace qv::ui
