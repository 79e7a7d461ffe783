// The delta list: the comparison of the source listing with the target listing that
// settles which files of a folder pair are added or updated.
#include <QDate>
#include <QHash>
#include <algorithm>
#include <cerrno>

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

// Finds target entries by name without scanning the listing: the entries of each name are
// chained in listing order, and an entry once matched is passed over. On a target that folds
// letter case, an entry of exactly the same name is preferred to one differing in case; the
// chains of case-folded names are built only when a name is not found as it is (most names
// are). While the source names
// come in the very order of the target entries (two listings of alike folders usually do),
// no chain is built at all: the next entry is the first one not matched yet, and it is
// asked for by its exact name.
class TargetIndex {
 public:
  // fold: the target folder tells names apart without regard to case, so a name differing
  // only in case is the same file there; elsewhere names match exactly.
  TargetIndex(const form::ListBox& list, bool fold)
      : list_(list), fold_(fold), taken_(list.Count(), 0) {}

  // The entry for a source name, or -1.
  int Find(const QString& name) {
    if (!exact_built_) {
      if (in_step_ < list_.Count() && list_.Text(in_step_) == name) return in_step_;
      BuildExact();
    }
    for (int i = exact_.value(name, -1); i >= 0; i = next_exact_[i]) {
      if (!taken_[i]) return i;
    }
    if (!fold_) return -1;
    if (!folded_built_) BuildFolded();
    for (int i = folded_.value(name.toCaseFolded(), -1); i >= 0; i = next_folded_[i]) {
      if (!taken_[i]) return i;
    }
    return -1;
  }
  void Take(int index) {
    taken_[index] = 1;
    ++taken_count_;
    if (!exact_built_ && index == in_step_) ++in_step_;
  }
  bool Taken(int index) const { return taken_[index] != 0; }
  int TakenCount() const { return taken_count_; }

 private:
  void BuildExact() {
    exact_built_ = true;
    next_exact_.assign(list_.Count(), -1);
    exact_.reserve(list_.Count());
    for (int i = list_.Count() - 1; i >= 0; --i) {
      const QString& key = list_.Text(i);
      next_exact_[i] = exact_.value(key, -1);
      exact_.insert(key, i);
    }
  }
  void BuildFolded() {
    folded_built_ = true;
    next_folded_.assign(list_.Count(), -1);
    folded_.reserve(list_.Count());
    for (int i = list_.Count() - 1; i >= 0; --i) {
      const QString key = list_.Text(i).toCaseFolded();
      next_folded_[i] = folded_.value(key, -1);
      folded_.insert(key, i);
    }
  }

  const form::ListBox& list_;
  const bool fold_;
  // In step: the entries before this one are all taken, and no chain is built yet.
  int in_step_ = 0;
  bool exact_built_ = false;
  QHash<QString, int> exact_;
  std::vector<int> next_exact_;
  QHash<QString, int> folded_;
  std::vector<int> next_folded_;
  bool folded_built_ = false;
  std::vector<char> taken_;
  int taken_count_ = 0;
};

const engine::TFileData* RecordOf(const form::ListItem& item) {
  return std::any_cast<engine::TFileData>(&item.data);
}

// Drops the matched target entries in one pass (removing them one by one would move
// the rest of a large listing each time).
void DropTakenEntries(form::ListBox& list, const TargetIndex& index) {
  if (index.TakenCount() == 0) return;
  if (index.TakenCount() == list.Count()) {
    list.Clear();
    return;
  }
  std::vector<form::ListItem> kept;
  kept.reserve(list.Count() - index.TakenCount());
  for (int i = 0; i < list.Count(); ++i) {
    if (!index.Taken(i)) kept.push_back(list.Item(i));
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

// Seconds since the epoch, in two-second steps as DOS values count them, of a file's real
// time (for times a DOS value cannot hold).
int64_t RealSeconds(const engine::TFileData& f) {
  int64_t ns = f.MTimeNs == engine::kTimeAtEpochNs ? 0 : f.MTimeNs;
  if (ns == 0 && !f.OutsideDosRange) {
    const std::optional<std::time_t> s = platform::DosTimeToUnix(f.FileTime);
    return s ? int64_t{*s} : 0;
  }
  constexpr int64_t kStep = 2000000000;
  const int64_t steps = ns >= 0 ? ns / kStep : -((-ns + kStep - 1) / kStep);
  return steps * 2;
}

// Where a source time stands against the target's: -1 older, 0 the same moment, 1 newer;
// `equal` tells whether the times are the same without any tolerance. Without a tolerance
// the DOS values themselves are compared (two-second steps), which read unsigned grow with
// the moment they stand for (years past 2043 set the top bit); a time outside the DOS range
// is compared by the real times of both files, in the same steps. With a tolerance, times
// within `tolerance` seconds are the same, and with `hour_shifts` so are times an hour apart
// within it: a FAT or network target that shows its times shifted by a daylight-saving
// change.
int CompareTimes(const engine::TFileData& s, const engine::TFileData& t, int tolerance,
                 bool hour_shifts, bool* equal) {
  const bool real = s.OutsideDosRange || t.OutsideDosRange;
  const int64_t source = real ? RealSeconds(s) : int64_t{s.FileTime};
  const int64_t target = real ? RealSeconds(t) : int64_t{t.FileTime};
  *equal = source == target;
  const auto plain = [&] { return source < target ? -1 : source > target ? 1 : 0; };
  if (tolerance <= 0 && !hour_shifts) return plain();
  int64_t difference = source - target;
  if (!real) {
    if (!platform::IsValidDosTime(s.FileTime) || !platform::IsValidDosTime(t.FileTime))
      return plain();
    const auto seconds = [](uint32_t dos) {
      const platform::DosDateTime f = platform::UnpackDosTime(dos);
      return QDate(f.year, f.month, f.day).toJulianDay() * 86400 + f.hour * 3600 + f.minute * 60 +
             f.second;
    };
    difference = seconds(s.FileTime) - seconds(t.FileTime);
  }
  const int64_t apart = difference < 0 ? -difference : difference;
  const int64_t allowed = tolerance > 0 ? tolerance : 0;
  constexpr int64_t kHour = 3600;
  if (apart <= allowed) return 0;
  if (hour_shifts && apart - kHour <= allowed && kHour - apart <= allowed) return 0;
  return difference < 0 ? -1 : 1;
}

// What the comparison of a source file with the target file of its name settles.
enum class Verdict {
  kUpToDate,     // the same time and size, or the target is newer: left alone
  kDiscrepancy,  // the very same time, another size: said, never copied
  kUpdate,       // the source replaces the target
};

Verdict Compare(const engine::TFileData& s, const engine::TFileData& t, int tolerance,
                bool hour_shifts) {
  bool equal = false;
  const int order = CompareTimes(s, t, tolerance, hour_shifts, &equal);
  if (order < 0) return Verdict::kUpToDate;  // the target is newer
  if (order == 0 && s.FileSize == t.FileSize) return Verdict::kUpToDate;
  // Times that only the tolerance takes for the same moment are not the same: with another
  // size the file changed (a file made anew every hour at the same minute). The very same
  // time with another size stays a discrepancy, unless the target is empty.
  if (equal && !(t.FileSize == 0 && s.FileSize > 0)) return Verdict::kDiscrepancy;
  return Verdict::kUpdate;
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

bool TMainSyncForm::LinkNeedsCopy(const engine::TFileData& s, const engine::TFileData& t,
                                  const QString& source, const QString& target) {
  // A link never stands for a newer copy of a file: a file replaces a link in the target.
  // A target file newer than a source link is kept, as any newer target file is.
  if (!s.IsLink) return true;
  if (!t.IsLink) return s.FileTime >= t.FileTime;
  // Two links: the same text is the same link, up to date unless the source's own time is
  // later; another text is replaced whatever the times say. A text that cannot be read is
  // taken for another one (the copy reports what fails).
  const auto source_text = Fs->ReadLink(Std(source + s.FileName));
  const auto target_text = Fs->ReadLink(Std(target + t.FileName));
  if (!source_text || !target_text || source_text.value != target_text.value) return true;
  return s.FileTime > t.FileTime;
}

void TMainSyncForm::ClearDeltaButtonClick() {
  Run.BytesToAdd = 0;
  Run.BytesToUpdate = 0;
  Run.DeltaRowCount = 0;
  SetFolderFileCounts(0, 0);
  SetFileGauge(0);
  SetDirGauge(0);
  TargetDeltaGrid.SetRowCount(2);
  TargetDeltaGrid.SetRowTexts(1, {});
  delta_extra_.clear();
  ShowCounters();
}

void TMainSyncForm::BuildDeltaList(form::Control* sender) {
  // Rows an earlier folder left to the copy workers are done (and logged from the delta
  // list) before this folder's files are compared and counted; a stop among them ends the
  // walk there.
  if (FinishPendingRows() == 4) return;
  SetCursor(engine::CursorKind::Busy);
  const engine::SyncSettings settings(*this);
  Run.DeltaBytesTotal = 0;
  Run.BytesToAdd = 0;
  Run.BytesToUpdate = 0;
  SetFileGauge(0);
  SetDirGauge(0);
  TargetDeltaGrid.SetRowCount(2);
  TargetDeltaGrid.SetRowTexts(1, {});
  delta_extra_.clear();

  const QString source = PaneFolder(Pane::Source);
  const QString target = PaneFolder(Pane::Target);
  const bool selected_only = sender == &TargetFileList;
  // The tolerance of the time comparison: none unless asked for.
  const int time_tolerance = std::max(0, TimeTolerance.Text().trimmed().toInt());
  const bool hour_shifts = IgnoreHourShifts.Checked();
  // The archive itself, named relative to the target folder, is never synchronized.
  QString archive_name;
  if (Run.RunInProgress && settings.UseCompression() && !target.isEmpty() &&
      CurrentArchivePath.startsWith(target)) {
    archive_name = CurrentArchivePath.mid(target.size());
  }

  form::ListBox& sources = SourceFileList;
  const QString versions_name = Q(std::string(engine::kVersionsFolderName));
  // Names match exactly where the target folder tells them apart by case (ext4, XFS, tmpfs,
  // NFS, ...); only a case-blind one (FAT, exFAT, a casefolded folder) takes `README` for
  // `readme`. An archive's entries are matched as they always were.
  const bool archive_target = settings.UseCompression() && TargetViewCompressed.Checked();
  const bool fold_case = archive_target || (!target.isEmpty() && Fs->NamesIgnoreCase(Std(target)));
  TargetIndex index(TargetFileList, fold_case);
  // Target files the filters left out of the listing are still looked at before a copy
  // takes their name.
  const bool target_has_unlisted = !target.isEmpty() && target_left_out_ == target;
  std::vector<QStringList> rows;
  auto date_time = [this](uint32_t dos) { return DosTimeText(dos); };

  // A target folder that could not be listed is not an empty one: every source file would
  // count as missing there and be copied over whatever the folder holds, newer files too.
  // Nothing of the pair is touched.
  const int target_error = settings.UseCompression() ? 0 : ListingError(Pane::Target, target);
  const bool target_unknown = target_error != 0 && target_error != ENOENT;
  if (target_unknown) ReportListingFailure(target);

  int consumed = target_unknown ? sources.Count() : 0;
  for (; consumed < sources.Count() && Run.StopState <= 0; ++consumed) {
    CheckStop();
    const form::ListItem& item = sources.Item(consumed);
    const QString& name = item.text;
    const engine::TFileData* s = RecordOf(item);
    if (name.isEmpty() || s == nullptr) continue;
    if (Run.RunInProgress) {
      if (!archive_name.isEmpty() && name.compare(archive_name, Qt::CaseInsensitive) == 0) {
        continue;
      }
      ++Run.FilesChecked;
    }
    if (selected_only && !item.selected) continue;
    // A source file at the name of the target's versions folder would stand where every
    // later kept version must go: left out, and said.
    if (name == versions_name && IsReservedVersionsPath(target + name)) {
      if (Run.RunInProgress) ReportVersionsNameLeftOut(source + name);
      continue;
    }

    const QString* status = &kNoMatch;
    QString target_name = name;
    if (const int found = index.Find(name); found >= 0) {
      index.Take(found);
      const engine::TFileData* t = RecordOf(TargetFileList.Item(found));
      if (t == nullptr) continue;
      target_name = t->FileName;
      if (UnmatchedListed() &&
          !DropDeferredUnmatched(found, t->FileName, target, t->FileSize, t->FileTime)) {
        AddReportEntry(t->FileName, target, QString::number(t->FileSize), date_time(t->FileTime),
                       kDeleteUnMatchedFiles, ReportUnMatched);
      }
      if (s->IsLink || t->IsLink) {
        if (!LinkNeedsCopy(*s, *t, source, target)) continue;
        status = &kOlderFile;
      } else {
        const Verdict verdict = Compare(*s, *t, time_tolerance, hour_shifts);
        if (verdict == Verdict::kUpToDate) continue;
        if (verdict == Verdict::kDiscrepancy) {
          ReportSizeDiscrepancy(*s, *t, source, target, IsPreReport(sender));
          continue;
        }
        // Newer source, an empty target of the same time, or another size within the
        // tolerance: an update of that file.
        status = &kOlderFile;
      }
    } else if (target_has_unlisted && !selected_only) {
      // No listed target file of this name, but one the filters left out may stand there:
      // a newer one is never replaced; an older one is, as an update.
      if (auto there = Fs->Stat(Std(target + name));
          there && there.value.kind != platform::EntryKind::kFolder) {
        engine::TFileData t;
        t.FileName = Q(there.value.name);
        t.FileSize = there.value.size;
        t.FileTime = there.value.dos_time;
        t.MTimeNs = there.value.mtime_ns;
        t.IsLink = there.value.link;
        t.OutsideDosRange = there.value.dos_status != platform::DosTimeStatus::kOk;
        if (t.OutsideDosRange && t.MTimeNs == 0) t.MTimeNs = engine::kTimeAtEpochNs;
        const Verdict verdict =
            s->IsLink || t.IsLink
                ? (LinkNeedsCopy(*s, t, source, target) ? Verdict::kUpdate : Verdict::kUpToDate)
                : Compare(*s, t, time_tolerance, hour_shifts);
        if (verdict == Verdict::kUpToDate) continue;
        if (verdict == Verdict::kDiscrepancy) {
          ReportSizeDiscrepancy(*s, t, source, target, IsPreReport(sender));
          continue;
        }
        status = &kOlderFile;
      }
    }

    const engine::DosDateAndTime when = engine::DosToDateAndTime(s->FileTime);
    rows.push_back(
        {name, QString::number(s->FileSize), platform::FormatShortDate(Formats, when.date),
         platform::FormatLongTime(Formats, when.time), s->AttrLetters, *status, source, target,
         QString::number(static_cast<int32_t>(s->FileTime)), QString::number(s->CompressedSize)});
    delta_extra_.push_back({name, target_name, s->MTimeNs, {}, {}, s->IsLink});
    Run.DeltaBytesTotal += s->FileSize;
    (status == &kNoMatch ? Run.BytesToAdd : Run.BytesToUpdate) += s->FileSize;
  }
  FlushDeferredUnmatched();
  DropConsumedEntries(sources, consumed);
  DropTakenEntries(TargetFileList, index);

  Run.DeltaRowCount = static_cast<int64_t>(rows.size());
  if (!rows.empty()) {
    TargetDeltaGrid.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t r = 0; r < rows.size(); ++r) {
      TargetDeltaGrid.SetRowTexts(static_cast<int>(r) + 1, rows[r]);
    }
  }
  if (Run.RunInProgress && (!rows.empty() || settings.ReportEmptyFoldersCheck())) {
    LogEvent(kFrom + UpperDisplayText(settings.SourceFolder()), LogLine);
    LogEvent(kTo + UpperDisplayText(settings.TargetFolder()), LogLine);
  }
  ShowCounters();
  SetCursor(engine::CursorKind::Idle);
}

}  // namespace qv::ui
