// Synchronization of one folder pair: executing its delta list row by row, and what the
// engine's copier of one file or link is given by the window and asks of it.
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/DosDateTime.h"
#include "engine/FileCopier.h"
#include "ui/run/SyncSettings.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

using engine::Action;
using engine::StepResult;

namespace {

// A file larger than one block of a copy is a large file to the copy ahead.
constexpr int64_t kCopyBlockSize = engine::FileCopier::kBlockSize;
// Room left on the target beyond twice the bytes of a folder's copies before they are made
// ahead.
constexpr int64_t kCopyAheadSpareBytes = 256 * 1024 * 1024;
// Rows handed to the copy workers at a time; the next ones go when half of them are reached.
constexpr int kCopyAheadRows = 512;
// How often the target's free space is asked for while files are copied.
constexpr int64_t kFreeSpaceIntervalMs = 100;
constexpr int kLabelWidth = 26;

const QString kSynchronizingSelected = QStringLiteral("Synchronizing selected file(s)");
using texts::kSynchronizingFolder;
const QString kPreparingList = QStringLiteral("Preparing list of files...");
const QString kPreparing = QStringLiteral("Preparing");
const QString kFileAccessError = QStringLiteral("File Access Error:");
const QString kFileAccessLog = QStringLiteral("File Access Error: ");
const QString kAbort = QStringLiteral("Abort");
const QString kIgnore = QStringLiteral("Ignore");
const QString kWasSelected = QStringLiteral(" was selected.");
const QString kAddAction = QStringLiteral("Add");
const QString kUpdateAction = QStringLiteral("Update");
// The log labels of a run and of a pre-synchronization report.
using texts::kAddedLabel;
using texts::kAddLabel;
using texts::kUpdatedLabel;
using texts::kUpdateLabel;


QString FolderTitle(const QString& folder) {
  const std::string last = platform::FileNameOf(Std(folder));
  return UpperDisplayText(last.empty() ? folder : Q(last));
}

int Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 100;
  return static_cast<int>(std::llround(static_cast<double>(part) * 100.0 / whole));
}

}  // namespace

// The copier of one file or link, with the window's options of the moment, and what it asks
// of the window: the stop poll, the full-disk question, the free-space figure and the kept
// version of the file it replaces.
class TMainSyncForm::CopierHooks final : public engine::CopyHooks {
 public:
  explicit CopierHooks(TMainSyncForm& form)
      : copier(*form.Fs, form, form, *this, form.Run,
               {form.VerifyCopies.Checked(), form.CheckReadOnly.Checked()}),
        form_(form) {}
  engine::FileCopier copier;

  bool StopAsked() override { return form_.CheckStop() > 0; }
  bool LeaveFolderForSpace(const QString& text) override {
    return form_.ReportError(text, ErrorKind::DiskFull) == form::ModalResult::Yes;
  }
  void MeasureFreeSpace(const QString& target_folder) override {
    form_.MeasureTargetFreeSpace(target_folder);
  }
  bool KeepReplaced(const std::string& target_path) override {
    return form_.KeepReplacedFile(target_path);
  }
  void RestoreReplaced(const std::string& target_path) override {
    form_.RestoreReplacedFile(target_path);
  }

 private:
  TMainSyncForm& form_;
};

void TMainSyncForm::ReportCopyFailure(const QString& label, const QString& path, int error) {
  engine::ReportCopyFailure(*this, label, path, error);
}

void TMainSyncForm::MeasureTargetFreeSpace(const QString& target, int64_t written) {
  // Asking the file system after every small file would cost more than the copy itself:
  // between two measurements the figure counts down by what was written.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  const int64_t now = clock.elapsed();
  if (written > 0 && Run.TargetFreeSpace >= 0 && last_space_ms_ >= 0 &&
      now - last_space_ms_ < kFreeSpaceIntervalMs) {
    Run.TargetFreeSpace = std::max<int64_t>(0, Run.TargetFreeSpace - written);
  } else {
    // Asked outright (not after a file written), the figure decides whether a copy fits.
    Run.TargetFreeSpace = target.isEmpty() ? -1
                          : written == 0   ? Fs->FreeSpaceSettled(Std(target))
                                           : Fs->FreeSpace(Std(target));
    last_space_ms_ = now;
  }
  ShowTargetFreeSpace();
}

StepResult TMainSyncForm::SyncFolder(form::Control* sender) {
  const engine::SyncSettings s(*this);
  const bool selected_only = sender == &TargetFileList;
  const bool compression = s.UseCompression();
  const bool compress = s.CompressExpand() == 0;
  const QString source = PaneFolder(Pane::Source);
  const QString target = PaneFolder(Pane::Target);

  if (selected_only) {
    StatusMsg(kSynchronizingSelected);
  } else {
    StatusMsg(kSynchronizingFolder + FolderTitle(s.SourceFolder()));
    if (!compression || !compress) BuildFileListing(Pane::Target);
  }

  // Which kind of listing each pane and the report lists show.
  for (int category : {ReportAdded, ReportUpdated, ReportUnMatched}) {
    ReportForm1->SetArchiveMark(category, compression && compress);
  }
  if (compression) {
    if (ClearZipQueue) ClearZipQueue();
    if (!selected_only) {
      const Pane archive_pane = compress ? Pane::Target : Pane::Source;
      (compress ? TargetViewCompressed : SourceViewCompressed).SetChecked(true);
      const bool was_running = Run.RunInProgress;
      if (!compress) Run.RunInProgress = false;
      // The pane lists its folder's archive, an archive not yet written as no entries.
      CurrentArchivePath = ArchivePathFor ? ArchivePathFor(PaneFolder(archive_pane)) : QString();
      PrepareFilters();
      PaneList(archive_pane).Clear();
      if (ListPaneArchive && !CurrentArchivePath.isEmpty() &&
          Fs->FileExists(Std(CurrentArchivePath))) {
        ListPaneArchive(archive_pane);
      }
      Run.RunInProgress = was_running;
    }
  } else {
    for (form::CheckBox* view : {&SourceViewCompressed, &TargetViewCompressed}) {
      if (view->Checked()) view->SetChecked(false);
    }
  }

  BuildDeltaList(sender);
  if (Run.StopState >= 1 || pending_stopped_) return StepResult::kStopped;

  StepResult result = StepResult::kDone;
  bool abandoned = false;
  const int64_t total = Run.BytesToAdd + Run.BytesToUpdate;
  // The rows whose file went to the folder's zip job, with the text it was queued as: such
  // a file is done (logged, reported, counted) only once the archive job has taken it.
  std::vector<std::pair<int, QString>> zip_rows;
  std::function<void(int r)> row_done;
  if (Run.DeltaRowCount == 0) {
    DirFileCount.SetCaption(QStringLiteral("0"));
  } else {
    DirFileCount.SetCaption(QString::number(Run.DeltaRowCount));
    if (compression) {
      CompressionMessage.SetCaption(kPreparing);
      StatusMsg(kPreparingList);
      if (PrepareZipJob) PrepareZipJob(compress, source, target);
    }
    const bool pre_report = IsPreReport(sender);
    // The log line, report entry and counters of a row done (the grid's current row is r).
    row_done = [&, pre_report](int r) {
      if (static_cast<size_t>(r) > delta_rows_.size()) return;
      const engine::DeltaRow& row = delta_rows_[static_cast<size_t>(r) - 1];
      (row.action == Action::kAdd ? Run.BytesToAdd : Run.BytesToUpdate) -= row.Size();
      ReportRowDone(row, target, pre_report, compression);

      if (row.IsNew()) {
        // The archive a compression writes is not a file added.
        const QString archive_name = CurrentArchivePath.startsWith(row.target_folder)
                                         ? CurrentArchivePath.mid(row.target_folder.size())
                                         : QString();
        if (!(compression && row.Name() == archive_name)) ++Run.FilesAdded;
      } else {
        ++Run.FilesUpdated;
      }
      ShowCounters();
    };
    // Rows another folder left to the copy workers are done before this folder's begin.
    if (FinishPendingRows() == StepResult::kStopped) result = StepResult::kStopped;
    // A verified copy is made here, where the data read from the source is hashed.
    copy_ahead_next_row_ = 0;
    if (result == StepResult::kDone && !pre_report && !compression && !selected_only &&
        !VerifyCopies.Checked()) {
      CopyFilesAhead();
    }
    // The workers make this folder's copies while the walk goes on; its rows are finished
    // before anything more is logged or reported.
    const bool left_to_workers = result == StepResult::kDone && MayLeaveRowsToWorkers(sender);
    if (left_to_workers) LeaveRowsToWorkers();
    int64_t bytes_done = 0;
    for (int r = 1; result == StepResult::kDone && !left_to_workers && r <= Run.DeltaRowCount &&
                    static_cast<size_t>(r) <= delta_rows_.size();
         ++r) {
      if (copy_ahead_next_row_ != 0 && r + kCopyAheadRows / 2 >= copy_ahead_next_row_) {
        CopyMoreFilesAhead(false);
      }
      SetCurrentDeltaRow(r);
      const QString name = delta_rows_[static_cast<size_t>(r) - 1].Name();
      const int64_t size = delta_rows_[static_cast<size_t>(r) - 1].Size();
      if (!compression) {
        SetCurrentFileNo(r);
        bytes_done += size;
        SetDirGauge(Percent(bytes_done, total));
      }
      if (CheckStop() > 0) {
        result = StepResult::kStopped;
        break;
      }
      // (The stop poll may have let the delta list be cleared.)
      if (static_cast<size_t>(r) > delta_rows_.size()) break;
      // A copy: what the copy ahead adds to the rows must not move it meanwhile.
      const engine::DeltaRow row = delta_rows_[static_cast<size_t>(r) - 1];
      CurrentFileName.SetCaption(name);
      if (!compression) ActiveFileSize.SetCaption(FormatSize(size));

      if (row.action == Action::kLeave) {
        if (!compression) SetCurrentFile({}, 0);
        continue;
      }
      StepResult step = StepResult::kDone;
      QString queued;  // the text the file is queued for the zip job as
      if (pre_report) {
        step = StepResult::kDone;
      } else if (compression) {
        const QString path = source + name;
        if (path == CurrentArchivePath) continue;
        if (compress) {
          step = FileAccessCheck(path);
          queued = row.source_folder + name;
          if (step == StepResult::kDone && QueueZipFile) QueueZipFile(queued);
        } else if (QueueZipFile) {
          queued = name;
          QueueZipFile(name);
        }
      } else {
        step = row.IsLink() ? CopyOneLink(row) : CopyOneFileAs(row);
      }

      SayLostAttributes();
      if (step == StepResult::kStopped) {
        result = StepResult::kStopped;
        break;
      }
      if (step == StepResult::kAbandonFolder) {
        abandoned = true;
        break;
      }
      if (step != StepResult::kDone) continue;

      if (compression && !pre_report) {
        zip_rows.emplace_back(r, queued);
        continue;
      }
      row_done(r);
      if (!compression) SetCurrentFile({}, 0);
    }
  }

  // Copies prepared for rows that were not reached (a stop, an abandoned folder) go.
  if (!pending_rows_) Fs->DropPrefetchedCopies();

  if (compression && Run.DeltaRowCount != 0 && !abandoned && RunZipJob) {
    RunZipJob(compress, source, target);
    if (compress) MeasureTargetFreeSpace(target);
    for (const auto& [r, queued] : zip_rows) {
      if (ZipQueuedFileTaken && !ZipQueuedFileTaken(queued)) continue;
      SetCurrentDeltaRow(r);
      row_done(r);
    }
  }

  // The panes show the folder as it is now. Within a tree walk that is only for the eye:
  // the walk lists the next folder at once and the end of the run lists the panes again,
  // so the walk asks for it to be left out.
  const bool was_running = Run.RunInProgress;
  if (!walk_lists_next_folder_ || selected_only) {
    Run.RunInProgress = false;
    BuildFileListing(Pane::Source);
    BuildFileListing(Pane::Target);
    Run.RunInProgress = was_running;
  }
  SetCurrentFile({}, 0);
  ClearDeltaButtonClick();
  SetFileGauge(0);
  SetDirGauge(0);
  return result;
}

void TMainSyncForm::SayLostAttributes() { engine::SayLostAttributes(*Fs, *this); }

void TMainSyncForm::ReportRowDone(const engine::DeltaRow& row, const QString& target,
                                  bool pre_report, bool compression) {
  const bool add = row.action == Action::kAdd;
  const QString& add_label = pre_report ? kAddLabel : kAddedLabel;
  const QString& update_label = pre_report ? kUpdateLabel : kUpdatedLabel;
  LogEvent((add ? add_label : update_label).rightJustified(8, u' ') + u' ' +
               row.Name().leftJustified(10, u' '),
           add ? LogAdded : LogUpdated);
  // The date and time texts of the row, as the delta list shows them.
  const uint32_t file_time = row.DosTime();
  QString date_time;
  if (!platform::IsValidDosTime(file_time)) {
    date_time = DosTimeText(file_time);
  } else {
    date_time = DeltaCellText(row, kDeltaDate);
    if ((file_time & 0xFFFF) != 0) date_time += u' ' + DeltaCellText(row, kDeltaTime);
  }
  AddReportEntry(row.Name(), target, QString::number(row.Size()), date_time,
                 add ? kAddAction : kUpdateAction, add ? ReportAdded : ReportUpdated);
  if (!compression) MeasureTargetFreeSpace(target, row.Size());
}

bool TMainSyncForm::MayLeaveRowsToWorkers(form::Control* sender) {
  // Only a plain run inside a walk, whose rows all went to the workers in one step as files
  // (a link, a verified copy, an archive or a folder of more rows are done in their turn).
  if (!walk_lists_next_folder_ || sender == &TargetFileList || IsPreReport(sender) ||
      !Fs->CopiesAhead()) {
    return false;
  }
  const engine::SyncSettings s(*this);
  if (s.UseCompression() || VerifyCopies.Checked() || copy_ahead_next_row_ != 0) return false;
  if (Run.DeltaRowCount == 0 || Run.DeltaRowCount > kCopyAheadRows) return false;
  if (static_cast<size_t>(Run.DeltaRowCount) > delta_rows_.size()) return false;
  bool any = false;
  for (int r = 1; r <= Run.DeltaRowCount; ++r) {
    const engine::DeltaRow& row = delta_rows_[static_cast<size_t>(r) - 1];
    if (row.action == Action::kLeave) continue;
    if (row.IsLink() || row.source_path.empty()) return false;
    any = true;
  }
  return any;
}

void TMainSyncForm::LeaveRowsToWorkers() {
  PendingFolder folder;
  folder.target = PaneFolder(Pane::Target);
  for (int r = 1; r <= Run.DeltaRowCount; ++r) {
    const engine::DeltaRow& row = delta_rows_[static_cast<size_t>(r) - 1];
    if (row.action == Action::kLeave) continue;
    folder.rows.push_back({row, r});
  }
  pending_rows_ = std::move(folder);
}

StepResult TMainSyncForm::FinishPendingRows() {
  if (!pending_rows_) return StepResult::kDone;
  // Taken first: what the rows log and report must not come back here.
  const PendingFolder folder = std::move(*pending_rows_);
  pending_rows_.reset();
  // The log takes a row's size, date and time from the delta list's current row: the
  // folder's rows stand there again while they are finished, and what the list held (the
  // next folder's rows, if it had them already) comes back after.
  const int held_row = current_delta_row_;
  const int64_t held_file_no = CurrentFileNumber();
  std::vector<engine::DeltaRow> held = std::move(delta_rows_);
  std::vector<engine::DeltaRow> rows;
  rows.reserve(folder.rows.size());
  for (const PendingRow& pending : folder.rows) rows.push_back(pending.row);
  SetDeltaRows(std::move(rows));
  StepResult result = StepResult::kDone;
  for (size_t i = 0; i < folder.rows.size(); ++i) {
    const engine::DeltaRow& row = folder.rows[i].row;
    SetCurrentDeltaRow(static_cast<int>(i) + 1);
    SetCurrentFileNo(folder.rows[i].number);
    // A stop meanwhile acts at the row, as it would have in the row's turn: the rest of the
    // folder is not done, and the walk ends.
    if (CheckStop() > 0) {
      result = StepResult::kStopped;
      break;
    }
    CurrentFileName.SetCaption(row.Name());
    ActiveFileSize.SetCaption(FormatSize(row.Size()));
    const StepResult step = CopyOneFileAs(row);
    SayLostAttributes();
    if (step == StepResult::kStopped) {
      result = StepResult::kStopped;
      break;
    }
    if (step == StepResult::kAbandonFolder) break;
    if (step != StepResult::kDone) continue;
    ReportRowDone(row, folder.target, false, false);
    ++(row.action == Action::kAdd ? Run.FilesAdded : Run.FilesUpdated);
    ShowCounters();
    SetCurrentFile({}, 0);
  }
  // Copies prepared for rows that were not reached (a stop, an abandoned folder) go.
  Fs->DropPrefetchedCopies();
  SetDeltaRows(std::move(held));
  SetCurrentDeltaRow(held_row);
  SetCurrentFileNo(held_file_no);
  SetCurrentFile({}, 0);
  SetFileGauge(0);
  // A stop that came with the last of them ends the walk before the folder it has reached,
  // as it would have ended it after these rows.
  if (result == StepResult::kDone && CheckStop() > 0) result = StepResult::kStopped;
  if (result == StepResult::kStopped) pending_stopped_ = true;
  return result;
}

void TMainSyncForm::CopyFilesAhead() {
  copy_ahead_next_row_ = 0;
  // Only within a walk that lists ahead (no archives, no overlapping trees), and only with
  // room to spare on the target, so that no space check can come out otherwise.
  if (!list_ahead_ || Run.TargetFreeSpace < 0) return;
  // The room decides once, over the whole folder, which copies may go ahead.
  int64_t small_bytes = 0;
  int64_t large_bytes = 0;
  for (const engine::DeltaRow& row : delta_rows_) {
    if (row.action == Action::kLeave) continue;
    if (row.IsLink()) continue;  // a link is made at its row
    (row.Size() > kCopyBlockSize ? large_bytes : small_bytes) += row.Size();
  }
  // Large files too where there is room for all, else the small ones alone.
  copy_ahead_large_ = Run.TargetFreeSpace >= 2 * (small_bytes + large_bytes) + kCopyAheadSpareBytes;
  if (!copy_ahead_large_ && Run.TargetFreeSpace < 2 * small_bytes + kCopyAheadSpareBytes) return;
  copy_ahead_next_row_ = 1;
  CopyMoreFilesAhead(true);
}

void TMainSyncForm::CopyMoreFilesAhead(bool first) {
  // The rows are handed on in steps, so that what the platform holds for a folder of very
  // many files (and the rows' paths) stays bounded.
  const int rows = static_cast<int>(
      std::min<int64_t>(Run.DeltaRowCount, static_cast<int64_t>(delta_rows_.size())));
  const int end = std::min(rows + 1, copy_ahead_next_row_ + kCopyAheadRows);
  std::vector<platform::CopyJob> jobs;
  jobs.reserve(static_cast<size_t>(std::max(0, end - copy_ahead_next_row_)));
  // The rows of a folder share their two folders: each is spelled natively once.
  struct Prefix {
    QString folder;
    std::string path;
    const std::string& For(const QString& f) {
      if (path.empty() || f != folder) {
        folder = f;
        path = Std(WithSeparator(f));
      }
      return path;
    }
  } source_prefix, target_prefix;
  for (int r = copy_ahead_next_row_; r < end; ++r) {
    engine::DeltaRow& row = delta_rows_[static_cast<size_t>(r) - 1];
    if (row.action == Action::kLeave) continue;
    if (!copy_ahead_large_ && row.Size() > kCopyBlockSize) continue;
    if (row.IsLink()) continue;  // a link is made at its row
    // A new file may even be put in place ahead: a stop or a refusal at its row takes it
    // away again, so the target holds exactly what the rows reached say.
    jobs.push_back({source_prefix.For(row.source_folder) + Std(row.Name()),
                    target_prefix.For(row.target_folder) + Std(row.target_name),
                    engine::CopyTimeNs(row.DosTime(), row.MTimeNs()), row.Size(), row.IsNew()});
    // The row's copy needs the same paths again: kept so that they are made only once.
    row.source_path = jobs.back().source;
    row.target_path = jobs.back().target;
  }
  copy_ahead_next_row_ = end > rows ? 0 : end;
  if (jobs.empty()) return;
  if (first) {
    Fs->PrefetchCopies(std::move(jobs));
  } else {
    Fs->PrefetchMoreCopies(std::move(jobs));
  }
}

StepResult TMainSyncForm::CopyOneFile(const QString& name, const QString& source_folder,
                                      const QString& target_folder, const QString& attributes,
                                      uint32_t file_time, int64_t size, int64_t mtime_ns) {
  engine::DeltaRow row;
  row.source.FileName = name;
  row.source.FileSize = size;
  row.source.FileTime = file_time;
  row.source.AttrLetters = attributes;
  row.source.MTimeNs = mtime_ns;
  row.target_name = name;
  row.source_folder = source_folder;
  row.target_folder = target_folder;
  return CopyOneFileAs(row);
}

StepResult TMainSyncForm::CopyOneFileAs(const engine::DeltaRow& row) {
  return CopierHooks(*this).copier.CopyFile(row);
}

StepResult TMainSyncForm::CopyOneLink(const engine::DeltaRow& row) {
  return CopierHooks(*this).copier.CopyLink(row);
}

StepResult TMainSyncForm::FileAccessCheck(const QString& path) {
  if (Fs->OpenForRead(Std(path))) return StepResult::kDone;
  const QString file = Q(platform::FileNameOf(Std(path)));
  const QString program = Q(platform::FileNameOf(Fs->ExecutablePath()));
  // The run's own open files are passed over without asking.
  const bool own = file.compare(LogFileName.Text(), Qt::CaseInsensitive) == 0 ||
                   file.compare(PreReportFileName.Text(), Qt::CaseInsensitive) == 0 ||
                   file.compare(program, Qt::CaseInsensitive) == 0;
  // A file of the user's that cannot be read is left out of its archive: the run failed.
  if (!own) RecordFailure(kFileAccessError.leftJustified(kLabelWidth, u' ') + path);
  const bool display = DisplayMessages.Checked();
  if (own) DisplayMessages.SetChecked(false);
  const form::ModalResult answer = ReportError(
      kFileAccessError.leftJustified(kLabelWidth, u' ') + path, ErrorKind::AbortOrIgnore);
  if (own) DisplayMessages.SetChecked(display);
  if (answer == form::ModalResult::Abort) {
    LogEvent(kFileAccessLog + file + QStringLiteral(" - ") + kAbort + kWasSelected, LogFileError);
    return StepResult::kStopped;
  }
  if (answer == form::ModalResult::Ignore) {
    LogEvent(kFileAccessLog + file + QStringLiteral(" - ") + kIgnore + kWasSelected, LogFileError);
    return StepResult::kIgnored;
  }
  return StepResult::kDone;
}

}  // namespace qv::ui
