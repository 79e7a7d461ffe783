// The delta list: the comparison of the source listing with the target listing that
// settles which files of a folder pair are added or updated.
#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "engine/DosDateTime.h"
#include "ui/run/SyncSettings.h"
#include "engine/WalkedFolders.h"
#include "platform/DosTime.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

using texts::kNoMatch;
const QString kOlderFile = QStringLiteral("Older File");
const QString kDeleteUnMatchedFiles = QStringLiteral("Delete UnMatched Files");
using texts::kSizeDiscrepancy;
const QString kContinuation = QStringLiteral("--");
const QString kDiscrepancySizes =
    QStringLiteral(" (source %1 bytes, target %2 bytes, the same time: not copied)");
const QString kSourceSide = QStringLiteral("  Source: ");
const QString kTargetSide = QStringLiteral("  Target: ");
const QString kListSeparator = QStringLiteral(", ");
const QString kFrom = QStringLiteral("From: ");
const QString kTo = QStringLiteral("  To: ");
constexpr int kLabelWidth = 26;

// A pane's listing as the compare step reads it: the entries as the pane holds them, each one
// named by its text (every entry of a listed pane is a file the filters took, with its record).
class PaneListing final : public engine::ListingView {
 public:
  explicit PaneListing(const form::ListBox& list) : list_(list) {}
  size_t Count() const override { return static_cast<size_t>(list_.Count()); }
  QString Name(size_t index) const override { return list_.Text(static_cast<int>(index)); }
  engine::TFileData At(size_t index) const override {
    const engine::TFileData* record = Record(index);
    return record != nullptr ? *record : engine::TFileData{};
  }

 private:
  const engine::TFileData* Record(size_t index) const {
    return std::any_cast<engine::TFileData>(&list_.Data(static_cast<int>(index)));
  }
  const form::ListBox& list_;
};

// Drops the matched target entries in one pass (removing them one by one would move
// the rest of a large listing each time).
void DropTakenEntries(form::ListBox& list, const engine::CompareOutcome& outcome) {
  if (outcome.taken_count == 0) return;
  if (outcome.taken_count == static_cast<size_t>(list.Count())) {
    list.Clear();
    return;
  }
  std::vector<form::ListItem> kept;
  kept.reserve(list.Count() - outcome.taken_count);
  for (int i = 0; i < list.Count(); ++i) {
    if (!outcome.target_taken[static_cast<size_t>(i)]) kept.push_back(list.Item(i));
  }
  list.BeginUpdate();
  list.Clear();
  for (form::ListItem& item : kept) list.Add(item.text, std::move(item.data));
  list.EndUpdate();
}

// Drops the first `count` source entries, the ones the comparison consumed.
void DropConsumedEntries(form::ListBox& list, int count) {
  if (count >= list.Count()) {
    list.Clear();
    return;
  }
  list.BeginUpdate();
  for (int i = 0; i < count; ++i) list.Delete(0);
  list.EndUpdate();
}

}  // namespace

void TMainSyncForm::ReportSizeDiscrepancy(const engine::TFileData& s, const engine::TFileData& t,
                                          const QString& source, const QString& target,
                                          bool pre_report) {
  // Same time, different sizes: never copied, but said everywhere a run is read, and the
  // run counts as one that failed, so that an unattended run tells it. A pre-report says it
  // in its own log.
  const auto date_time = [this](uint32_t dos) { return DosTimeText(dos); };
  AddReportEntry({}, {}, {}, {}, kSizeDiscrepancy.leftJustified(kLabelWidth, u' ') + s.FileName,
                 ReportMessages);
  AddReportEntry({}, {}, {}, {},
                 kContinuation.leftJustified(kLabelWidth, u' ') + kSourceSide +
                     QString::number(s.FileSize) + kListSeparator + source + kListSeparator +
                     date_time(s.FileTime),
                 ReportMessages);
  AddReportEntry({}, {}, {}, {},
                 kContinuation.leftJustified(kLabelWidth, u' ') + kTargetSide +
                     QString::number(t.FileSize) + kListSeparator + target + kListSeparator +
                     date_time(t.FileTime),
                 ReportMessages);
  if (!Run.RunInProgress) return;
  const QString line = kSizeDiscrepancy.leftJustified(kLabelWidth, u' ') + source + s.FileName +
                       kDiscrepancySizes.arg(s.FileSize).arg(t.FileSize);
  if (pre_report) {
    LogEvent(line, LogLine);
    return;
  }
  // The error log's lines go to the synchronization log too when it takes them.
  if (!ReportAppErrorsCheck.Checked()) LogEvent(line, LogLine);
  LogEvent(line, LogAppError);
  Run.OperationFailed = true;
}

class TMainSyncForm::DeltaListHooks final : public engine::CompareHooks {
 public:
  DeltaListHooks(TMainSyncForm& form, const engine::ListingView& sources,
                 const engine::ListingView& targets, form::Control* sender)
      : form_(form),
        sources_(sources),
        targets_(targets),
        source_(form.PaneFolder(Pane::Source)),
        target_(form.PaneFolder(Pane::Target)),
        selected_only_(sender == &form.TargetFileList),
        pre_report_(form.IsPreReport(sender)),
        versions_name_(Q(std::string(engine::kVersionsFolderName))) {
    // The archive itself, named relative to the target folder, is never synchronized.
    const engine::SyncSettings settings(form);
    if (form.Run.RunInProgress && settings.UseCompression() && !target_.isEmpty() &&
        form.CurrentArchivePath.startsWith(target_)) {
      archive_name_ = form.CurrentArchivePath.mid(target_.size());
    }
  }

  bool Proceed() override {
    if (form_.Run.StopState > 0) return false;
    form_.CheckStop();
    return true;
  }

  bool Takes(size_t index) override {
    const QString name = sources_.Name(index);
    if (name.isEmpty()) return false;
    if (form_.Run.RunInProgress) {
      if (!archive_name_.isEmpty() && name.compare(archive_name_, Qt::CaseInsensitive) == 0) {
        return false;
      }
      ++form_.Run.FilesChecked;
    }
    if (selected_only_ && !form_.SourceFileList.Selected(static_cast<int>(index))) return false;
    // A source file at the name of the target's versions folder would stand where every
    // later kept version must go: left out, and said.
    if (name == versions_name_ && form_.IsReservedVersionsPath(target_ + name)) {
      if (form_.Run.RunInProgress) form_.ReportVersionsNameLeftOut(source_ + name);
      return false;
    }
    return true;
  }

  void Matched(size_t, size_t target_index) override {
    const engine::TFileData t = targets_.At(target_index);
    if (form_.UnmatchedListed() &&
        !form_.DropDeferredUnmatched(static_cast<int>(target_index), t.FileName, target_,
                                     t.FileSize, t.FileTime)) {
      form_.AddReportEntry(t.FileName, target_, QString::number(t.FileSize),
                           form_.DosTimeText(t.FileTime), kDeleteUnMatchedFiles,
                           TMainSyncForm::ReportUnMatched);
    }
  }

  bool SameLinkText(const engine::TFileData& s, const engine::TFileData& t) override {
    const auto source_text = form_.Fs->ReadLink(Std(source_ + s.FileName));
    const auto target_text = form_.Fs->ReadLink(Std(target_ + t.FileName));
    return source_text && target_text && source_text.value == target_text.value;
  }

  std::optional<engine::TFileData> UnlistedTarget(const QString& name) override {
    auto there = form_.Fs->Stat(Std(target_ + name));
    if (!there || there.value.kind == platform::EntryKind::kFolder) return std::nullopt;
    engine::TFileData t;
    t.FileName = Q(there.value.name);
    t.FileSize = there.value.size;
    t.FileTime = there.value.dos_time;
    t.MTimeNs = there.value.mtime_ns;
    t.IsLink = there.value.link;
    t.OutsideDosRange = there.value.dos_status != platform::DosTimeStatus::kOk;
    if (t.OutsideDosRange && t.MTimeNs == 0) t.MTimeNs = engine::kTimeAtEpochNs;
    return t;
  }

  void Discrepancy(const engine::TFileData& s, const engine::TFileData& t) override {
    form_.ReportSizeDiscrepancy(s, t, source_, target_, pre_report_);
  }

 private:
  TMainSyncForm& form_;
  const engine::ListingView& sources_;
  const engine::ListingView& targets_;
  const QString source_;
  const QString target_;
  const bool selected_only_;
  const bool pre_report_;
  const QString versions_name_;
  QString archive_name_;
};

QString TMainSyncForm::DeltaCellText(const engine::DeltaRow& row, int column) const {
  switch (column) {
    case kDeltaName:
      return row.Name();
    case kDeltaSize:
      return QString::number(row.Size());
    case kDeltaDate:
      return platform::FormatShortDate(Formats, engine::DosToDateAndTime(row.DosTime()).date);
    case kDeltaTime:
      return platform::FormatLongTime(Formats, engine::DosToDateAndTime(row.DosTime()).time);
    case kDeltaAttributes:
      return row.source.AttrLetters;
    case kDeltaStatus:
      return row.IsNew() ? kNoMatch : kOlderFile;
    case kDeltaSourceDir:
      return row.source_folder;
    case kDeltaTargetDir:
      return row.target_folder;
    case kDeltaDosTime:
      return QString::number(static_cast<int32_t>(row.DosTime()));
    case kDeltaCompressedSize:
      return QString::number(row.source.CompressedSize);
    default:
      return {};
  }
}

void TMainSyncForm::ShowDeltaRows() {
  const int count = DeltaGridShown() ? static_cast<int>(delta_rows_.size()) : 0;
  TargetDeltaGrid.SetRowCount(std::max(2, count + 1));
  if (count == 0) TargetDeltaGrid.SetRowTexts(1, {});
  for (int r = 0; r < count; ++r) {
    const engine::DeltaRow& row = delta_rows_[static_cast<size_t>(r)];
    const engine::DosDateAndTime when = engine::DosToDateAndTime(row.DosTime());
    TargetDeltaGrid.SetRowTexts(
        r + 1,
        {row.Name(), QString::number(row.Size()), platform::FormatShortDate(Formats, when.date),
         platform::FormatLongTime(Formats, when.time), row.source.AttrLetters,
         DeltaCellText(row, kDeltaStatus), row.source_folder, row.target_folder,
         DeltaCellText(row, kDeltaDosTime), DeltaCellText(row, kDeltaCompressedSize)});
  }
}

void TMainSyncForm::SetDeltaRows(std::vector<engine::DeltaRow> rows) {
  delta_rows_ = std::move(rows);
  ShowDeltaRows();
}

void TMainSyncForm::SetCurrentDeltaRow(int row) {
  current_delta_row_ = row;
  if (DeltaGridShown() && row >= 1) TargetDeltaGrid.SetRow(row);
}

const engine::DeltaRow* TMainSyncForm::CurrentDeltaRow() const {
  const int r = current_delta_row_;
  if (r < 1 || static_cast<size_t>(r) > delta_rows_.size()) return nullptr;
  return &delta_rows_[static_cast<size_t>(r) - 1];
}

void TMainSyncForm::ClearDeltaButtonClick() {
  Run.BytesToAdd = 0;
  Run.BytesToUpdate = 0;
  Run.DeltaRowCount = 0;
  SetFolderFileCounts(0, 0);
  SetFileGauge(0);
  SetDirGauge(0);
  SetDeltaRows({});
  ShowCounters();
}

void TMainSyncForm::BuildDeltaList(form::Control* sender) {
  // Rows an earlier folder left to the copy workers are done (and logged from the delta
  // list) before this folder's files are compared and counted; a stop among them ends the
  // walk there.
  if (FinishPendingRows() == engine::StepResult::kStopped) return;
  SetCursor(engine::CursorKind::Busy);
  const engine::SyncSettings settings(*this);
  Run.DeltaBytesTotal = 0;
  Run.BytesToAdd = 0;
  Run.BytesToUpdate = 0;
  SetFileGauge(0);
  SetDirGauge(0);
  SetDeltaRows({});

  const QString source = PaneFolder(Pane::Source);
  const QString target = PaneFolder(Pane::Target);
  const bool selected_only = sender == &TargetFileList;
  engine::CompareOptions options;
  options.add_files = settings.AddFilesOption();
  options.update_files = settings.UpdateFilesOption();
  // The tolerance of the time comparison: none unless asked for.
  options.time_tolerance = std::max(0, TimeTolerance.Text().trimmed().toInt());
  options.hour_shifts = IgnoreHourShifts.Checked();
  // Names match exactly where the target folder tells them apart by case (ext4, XFS, tmpfs,
  // NFS, ...); only a case-blind one (FAT, exFAT, a casefolded folder) takes `README` for
  // `readme`. An archive's entries are matched as they always were.
  const bool archive_target = settings.UseCompression() && TargetViewCompressed.Checked();
  options.names_ignore_case =
      archive_target || (!target.isEmpty() && Fs->NamesIgnoreCase(Std(target)));
  // Target files the filters left out of the listing are still looked at before a copy
  // takes their name.
  options.look_up_unlisted = !target.isEmpty() && target_left_out_ == target && !selected_only;
  options.source_folder = source;
  options.target_folder = target;

  // A target folder that could not be listed is not an empty one: every source file would
  // count as missing there and be copied over whatever the folder holds, newer files too.
  // Nothing of the pair is touched.
  const int target_error = settings.UseCompression() ? 0 : ListingError(Pane::Target, target);
  const bool target_unknown = target_error != 0 && target_error != ENOENT;
  if (target_unknown) ReportListingFailure(target);

  form::ListBox& sources = SourceFileList;
  engine::CompareOutcome outcome;
  if (target_unknown) {
    outcome.consumed = static_cast<size_t>(sources.Count());
  } else {
    const PaneListing source_files(sources);
    const PaneListing target_files(TargetFileList);
    DeltaListHooks hooks(*this, source_files, target_files, sender);
    outcome = engine::CompareListings(source_files, target_files, options, hooks);
  }
  FlushDeferredUnmatched();
  DropConsumedEntries(sources, static_cast<int>(outcome.consumed));
  DropTakenEntries(TargetFileList, outcome);

  for (const engine::DeltaRow& row : outcome.rows) {
    Run.DeltaBytesTotal += row.Size();
    (row.IsNew() ? Run.BytesToAdd : Run.BytesToUpdate) += row.Size();
  }
  Run.DeltaRowCount = static_cast<int64_t>(outcome.rows.size());
  const bool any = !outcome.rows.empty();
  if (any) SetDeltaRows(std::move(outcome.rows));
  if (Run.RunInProgress && (any || settings.ReportEmptyFoldersCheck())) {
    LogEvent(kFrom + UpperDisplayText(settings.SourceFolder()), LogLine);
    LogEvent(kTo + UpperDisplayText(settings.TargetFolder()), LogLine);
  }
  ShowCounters();
  SetCursor(engine::CursorKind::Idle);
}

}  // namespace qv::ui
