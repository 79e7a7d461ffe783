// Synchronization of one folder pair: executing its delta list row by row, and the copy
// of one file, which replaces a target only once the whole new content is written.
#include <xxhash.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "engine/DosDateTime.h"
#include "ui/run/SyncSettings.h"
#include "platform/DosTime.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

using engine::Action;
using engine::StepResult;

namespace {

// Bytes per read and write of a copy; the stop poll and the file gauge follow each block.
// Bytes copied between two stop polls and gauge updates (the kernel copies each block).
constexpr int64_t kCopyBlockSize = 1024 * 1024;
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
using texts::kCouldNotRead;
using texts::kCouldNotVerify;
using texts::kCouldNotWrite;
using texts::kNoMatch;
const QString kChangedDuringCopy = QStringLiteral("File Changed During Copy:");
const QString kTargetDrive = QStringLiteral("Target Drive ");
const QString kNotEnoughSpace = QStringLiteral(" Does Not Have Enough Available Space!");
const QString kFileAccessError = QStringLiteral("File Access Error:");
const QString kFileAccessLog = QStringLiteral("File Access Error: ");
const QString kAttributesNotCopied =
    QStringLiteral("Extended Attributes Or ACLs Not Copied (First File Of The Run): ");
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

// The folder with one trailing separator (none for an empty text), as
// platform::WithTrailingSeparator makes it, without the round trip through UTF-8.
QString WithSeparator(const QString& folder) {
  if (folder.isEmpty()) return {};
  qsizetype n = folder.size();
  while (n > 1 && folder[n - 1] == u'/') --n;  // a lone "/" stays
  if (folder[n - 1] == u'/') return n == folder.size() ? folder : folder.left(n);  // the root
  if (n == folder.size()) return folder + u'/';
  if (n == folder.size() - 1) return folder;  // exactly one separator already
  return folder.left(n) + u'/';
}

QString FolderTitle(const QString& folder) {
  const std::string last = platform::FileNameOf(Std(folder));
  return UpperDisplayText(last.empty() ? folder : Q(last));
}

// The time a copy is stamped with: the source's time when its bytes were read (read_ns, 0
// when unknown), else the time it was listed with. A source rewritten between its listing
// and its copy, within the same two seconds, compares equal to the listed time; stamped with
// the listed time, its copy would pass for the newer data. `changed` tells whether the read
// time differs from the listed one.
std::optional<int64_t> StampOfCopy(uint32_t file_time, int64_t mtime_ns, int64_t read_ns,
                                   bool* changed) {
  const std::optional<int64_t> listed = engine::CopyTimeNs(file_time, mtime_ns);
  *changed = false;
  if (read_ns == 0) return listed;
  // Without the listing's full time, a time no DOS value holds (before 1980, past 2107)
  // cannot be told from the listing's: the copy keeps the listing's.
  if (mtime_ns == 0 && platform::PackDosTimeNs(read_ns).status != platform::DosTimeStatus::kOk)
    return listed;
  *changed =
      mtime_ns != 0 ? read_ns != mtime_ns : platform::PackDosTimeNs(read_ns).value != file_time;
  return *changed ? std::optional<int64_t>(read_ns) : listed;
}

int Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 100;
  return static_cast<int>(std::llround(static_cast<double>(part) * 100.0 / whole));
}

// A source that changed between its listing and its copy. Not a failure of the copy: the
// bytes read are the source's at that moment, and the copy carries their time. Said so that
// the user knows that the file was in use while the run copied it.
void ReportChangedDuringCopy(TMainSyncForm& form, const QString& path) {
  const QString text = kChangedDuringCopy.leftJustified(kLabelWidth, u' ') + path;
  form.LogEvent(text, TMainSyncForm::LogAppError);
  form.AddReportEntry({}, {}, {}, {}, text, TMainSyncForm::ReportMessages);
}

// Whether the temporary a writer holds reads back with the given hash.
bool ReadBackMatches(platform::FileWriter& writer, const XXH128_hash_t& wanted) {
  if (writer.PrepareReadBack() != platform::kOk) return false;
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  std::vector<char> buffer(static_cast<size_t>(kCopyBlockSize));
  int64_t offset = 0;
  bool ok = true;
  for (;;) {
    const auto got = writer.ReadBackAt(buffer.data(), kCopyBlockSize, offset);
    if (!got) {
      ok = false;
      break;
    }
    if (got.value == 0) break;
    XXH3_128bits_update(state, buffer.data(), static_cast<size_t>(got.value));
    offset += got.value;
  }
  const XXH128_hash_t found = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  return ok && XXH128_isEqual(found, wanted);
}

}  // namespace

void TMainSyncForm::ReportCopyFailure(const QString& label, const QString& path, int error) {
  const QString reason = Reason(error);
  LogEvent(label.rightJustified(8, u' ') + u' ' + (path + reason).leftJustified(10, u' '),
           LogUpdated);
  AddReportEntry({}, {}, {}, {}, label.leftJustified(kLabelWidth, u' ') + path, ReportMessages);
  RecordFailure(label + u' ' + path + reason);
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

void TMainSyncForm::SayLostAttributes() {
  // Attributes a copy could not carry are mentioned once in a run, with the first file.
  if (const auto lost = Fs->TakeAttributeCopyFailure()) {
    LogEvent(kAttributesNotCopied + Q(*lost), LogFileError);
  }
}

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
  const QString& name = row.Name();
  const int64_t size = row.Size();
  const uint32_t file_time = row.DosTime();
  const int64_t mtime_ns = row.MTimeNs();
  // The paths as texts are needed for messages only; the native ones come from the row when
  // the copy ahead already made them.
  auto src = [&] { return WithSeparator(row.source_folder) + name; };
  auto dst = [&] { return WithSeparator(row.target_folder) + row.target_name; };
  const bool row_paths = !row.source_path.empty();
  const std::string src_path = row_paths ? row.source_path : Std(src());
  const std::string dst_path = row_paths ? row.target_path : Std(dst());

  // A copy prepared ahead needs only its checks and the rename. One still being made is
  // waited for with the gauge and the stop poll as if it were made here: a stop abandons
  // it and keeps the target as it was.
  bool stopped = false;
  const auto progress = [&](int64_t copied) {
    SetFileGauge(size > 0 ? Percent(copied, size) : 100);
    stopped = CheckStop() > 0 && copied != size;
    return !stopped;
  };
  const bool verify = VerifyCopies.Checked();
  std::optional<platform::PrefetchedCopy> ready =
      Fs->TakePrefetchedCopy(src_path, dst_path, progress);
  if (stopped) return StepResult::kStopped;
  if (ready && verify) {
    // Made ahead without a hash of its source data: made again here.
    ready->writer->Discard();
    ready.reset();
  }
  if (ready) {
    // A sparse file's holes take no room: the copy needs what the source's blocks take.
    if (Run.TargetFreeSpace != -1 && std::min(size, ready->allocated) > Run.TargetFreeSpace) {
      ready->writer->Discard();
    } else {
      SetFileGauge(0);
      if (ready->size > 0) {
        SetFileGauge(size > 0 ? Percent(ready->size, size) : 100);
        if (CheckStop() > 0 && ready->size != size) {
          ready->writer->Discard();
          return StepResult::kStopped;
        }
      } else {
        SetFileGauge(100);
      }
      bool changed = false;
      const std::optional<int64_t> stamp =
          StampOfCopy(file_time, mtime_ns, ready->mtime_ns, &changed);
      // With kept versions the old file is moved aside first; one that cannot be stays. A
      // new file's copy put in place ahead stands at the name itself: nothing to keep.
      if (!ready->placed && !KeepReplacedFile(dst_path)) {
        ready->writer->Discard();
        return StepResult::kFailed;
      }
      if (const int error = ready->writer->Commit(stamp, ready->mode); error != platform::kOk) {
        RestoreReplacedFile(dst_path);
        ReportCopyFailure(kCouldNotWrite, dst(), error);
        return StepResult::kFailed;
      }
      if (changed) ReportChangedDuringCopy(*this, src());
      return StepResult::kDone;
    }
  }

  auto opened = Fs->OpenForRead(src_path);
  if (!opened) {
    ReportCopyFailure(kCouldNotRead, src(), opened.error);
    return StepResult::kFailed;
  }
  platform::FileReader& reader = *opened.value;

  // The figure may be an estimate: measure afresh before saying the space is short. A sparse
  // file's holes take no room: the copy needs what the source's blocks take.
  const int64_t needed = std::min(size, reader.Allocated());
  if (Run.TargetFreeSpace != -1 && needed > Run.TargetFreeSpace)
    MeasureTargetFreeSpace(row.target_folder);
  if (Run.TargetFreeSpace != -1 && needed > Run.TargetFreeSpace) {
    const QString drive = Q(Fs->MountPointOf(dst_path));
    const QString text = kTargetDrive + u'"' + drive + u'"' + kNotEnoughSpace;
    RecordFailure(text);
    const form::ModalResult answer = ReportError(text, ErrorKind::DiskFull);
    return answer == form::ModalResult::Yes ? StepResult::kAbandonFolder : StepResult::kStopped;
  }

  // A read-only target may be replaced only with read-only files included; its letters
  // come back if the copy fails. The platform refuses to replace a read-only file, so the
  // target is looked at only when that happens.
  std::optional<std::string> old_letters;
  auto fail = [&](const QString& label, const QString& path, platform::FileWriter* writer,
                  int error) -> StepResult {
    if (writer) writer->Discard();
    if (old_letters) Fs->SetAttrLetters(dst_path, *old_letters);
    ReportCopyFailure(label, path, error);
    return StepResult::kFailed;
  };

  auto created = Fs->CreateTempSibling(dst_path);
  if (!created && created.error == EACCES && CheckReadOnly.Checked()) {
    auto letters = Fs->GetAttrLetters(dst_path);
    if (letters && letters.value.find('r') != std::string::npos) {
      old_letters = letters.value;
      Fs->SetAttrLetters(dst_path, "");
      created = Fs->CreateTempSibling(dst_path);
    }
  }
  if (!created) return fail(kCouldNotWrite, dst(), nullptr, created.error);
  platform::FileWriter& writer = *created.value;

  SetFileGauge(0);
  const int64_t expected = reader.Size();
  int64_t copied = 0;
  // With verification, the data goes through here to be hashed as it is read from the source.
  XXH3_state_t* source_hash = verify ? XXH3_createState() : nullptr;
  if (source_hash) XXH3_128bits_reset(source_hash);
  const auto free_hash = [&] {
    if (source_hash) XXH3_freeState(source_hash);
    source_hash = nullptr;
  };
  std::vector<char> buffer(verify ? static_cast<size_t>(kCopyBlockSize) : 0);
  // The copy itself keeps a sparse source's holes whether or not it is verified: with
  // verification, each chunk the copy passed is read again from the source (from the cache
  // it was just read into) and hashed, holes as the zeros they read as.
  const auto copy_chunk = [&](bool* write_failed) -> platform::Result<int64_t> {
    const auto got = Fs->CopyChunk(reader, writer, kCopyBlockSize, write_failed);
    if (!verify || !got || got.value == 0) return got;
    for (int64_t done = 0; done < got.value;) {
      const int64_t want = std::min<int64_t>(kCopyBlockSize, got.value - done);
      const auto read = reader.ReadAt(buffer.data(), want, copied + done);
      if (!read) return read;
      if (read.value == 0) return platform::Result<int64_t>::Fail(EIO);  // shrank meanwhile
      XXH3_128bits_update(source_hash, buffer.data(), static_cast<size_t>(read.value));
      done += read.value;
    }
    return got;
  };
  for (;;) {
    bool write_failed = false;
    const auto got = copy_chunk(&write_failed);
    if (!got) {
      free_hash();
      return write_failed ? fail(kCouldNotWrite, dst(), &writer, got.error)
                          : fail(kCouldNotRead, src(), &writer, got.error);
    }
    if (got.value == 0) break;
    copied += got.value;
    SetFileGauge(size > 0 ? Percent(copied, size) : 100);
    if (CheckStop() > 0 && copied != size) {
      free_hash();
      writer.Discard();
      if (old_letters) Fs->SetAttrLetters(dst_path, *old_letters);
      return StepResult::kStopped;
    }
    // A short read of a regular file is its end; the next read would give 0.
    if (got.value < kCopyBlockSize && copied >= expected) break;
  }
  if (copied == 0) SetFileGauge(100);

  // Read back from the medium and compared before the copy takes the target's name: a copy
  // that differs fails, and the old target stays.
  if (verify) {
    const XXH128_hash_t wanted = XXH3_128bits_digest(source_hash);
    free_hash();
    if (!ReadBackMatches(writer, wanted)) return fail(kCouldNotVerify, dst(), &writer, 0);
  }

  // The copy carries the source's permission bits (hence its attribute letters) and time.
  const std::optional<uint32_t> mode = reader.Mode();
  bool changed = false;
  const std::optional<int64_t> stamp = StampOfCopy(file_time, mtime_ns, reader.MtimeNs(), &changed);
  // With kept versions the old file is moved aside first; one that cannot be stays.
  if (!KeepReplacedFile(dst_path)) {
    writer.Discard();
    if (old_letters) Fs->SetAttrLetters(dst_path, *old_letters);
    return StepResult::kFailed;
  }
  if (const int error = writer.Commit(stamp, mode); error != platform::kOk) {
    RestoreReplacedFile(dst_path);
    return fail(kCouldNotWrite, dst(), nullptr, error);
  }
  if (verify) ++Run.FilesVerified;
  if (changed) ReportChangedDuringCopy(*this, src());
  return StepResult::kDone;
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
