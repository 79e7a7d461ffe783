// The delta list: the comparison of the source listing with the target listing that
// settles which files of a folder pair are added or updated.
#include <QDate>
#include <QHash>
#include <algorithm>
#include <cerrno>

#include "engine/DosDateTime.h"
#include "engine/SyncSettings.h"
#include "platform/DosTime.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

const QString kNoMatch = QStringLiteral("No Match");
const QString kOlderFile = QStringLiteral("Older File");
const QString kDeleteUnMatchedFiles = QStringLiteral("Delete UnMatched Files");
const QString kSizeDiscrepancy = QStringLiteral("File Size Discrepancy:");
const QString kContinuation = QStringLiteral("--");
const QString kSourceSide = QStringLiteral("  Source: ");
const QString kTargetSide = QStringLiteral("  Target: ");
const QString kListSeparator = QStringLiteral(", ");
const QString kFrom = QStringLiteral("From: ");
const QString kTo = QStringLiteral("  To: ");
constexpr int kLabelWidth = 26;

// Finds target entries by name without scanning the listing: the entries of each name are
// chained in listing order, and an entry once matched is passed over. An entry of exactly
// the same name is preferred to one differing in case; the chains of case-folded names are
// built only when a name is not found as it is (most names are). While the source names
// come in the very order of the target entries (two listings of alike folders usually do),
// no chain is built at all: the next entry is the first one not matched yet, and it is
// asked for by its exact name.
class TargetIndex {
 public:
  explicit TargetIndex(const form::ListBox& list) : list_(list), taken_(list.Count(), 0) {}

  // The entry for a source name, or -1.
  int Find(const QString& name) {
    if (!exact_built_) {
      if (in_step_ < list_.Count() && list_.Text(in_step_) == name) return in_step_;
      BuildExact();
    }
    for (int i = exact_.value(name, -1); i >= 0; i = next_exact_[i]) {
      if (!taken_[i]) return i;
    }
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

// Where a source time stands against the target's: -1 older, 0 the same moment, 1 newer.
// Without a tolerance the DOS values themselves are compared (two-second steps), which read
// unsigned grow with the moment they stand for (years past 2043 set the top bit). With one,
// times within `tolerance` seconds are the same, and with `hour_shifts` so are times an hour
// apart within it: a FAT or network target that shows its times shifted by a daylight-saving
// change.
int CompareDosTimes(uint32_t source, uint32_t target, int tolerance, bool hour_shifts) {
  const auto plain = [&] { return source < target ? -1 : source > target ? 1 : 0; };
  if (tolerance <= 0 && !hour_shifts) return plain();
  if (!platform::IsValidDosTime(source) || !platform::IsValidDosTime(target)) return plain();
  const auto seconds = [](uint32_t dos) {
    const platform::DosDateTime f = platform::UnpackDosTime(dos);
    return QDate(f.year, f.month, f.day).toJulianDay() * 86400 + f.hour * 3600 + f.minute * 60 +
           f.second;
  };
  const int64_t difference = seconds(source) - seconds(target);
  const int64_t apart = difference < 0 ? -difference : difference;
  const int64_t allowed = tolerance > 0 ? tolerance : 0;
  constexpr int64_t kHour = 3600;
  if (apart <= allowed) return 0;
  if (hour_shifts && apart - kHour <= allowed && kHour - apart <= allowed) return 0;
  return difference < 0 ? -1 : 1;
}

}  // namespace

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
  TargetIndex index(TargetFileList);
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
        const int order = CompareDosTimes(s->FileTime, t->FileTime, time_tolerance, hour_shifts);
        if (order < 0) continue;  // the target is newer
        if (order == 0 && s->FileSize == t->FileSize) continue;
        if (order == 0 && !(t->FileSize == 0 && s->FileSize > 0)) {
          // Same time, different sizes: said, never copied.
          AddReportEntry({}, {}, {}, {}, kSizeDiscrepancy.leftJustified(kLabelWidth, u' ') + name,
                         ReportMessages);
          AddReportEntry({}, {}, {}, {},
                         kContinuation.leftJustified(kLabelWidth, u' ') + kSourceSide +
                             QString::number(s->FileSize) + kListSeparator + source +
                             kListSeparator + date_time(s->FileTime),
                         ReportMessages);
          AddReportEntry({}, {}, {}, {},
                         kContinuation.leftJustified(kLabelWidth, u' ') + kTargetSide +
                             QString::number(t->FileSize) + kListSeparator + target +
                             kListSeparator + date_time(t->FileTime),
                         ReportMessages);
          continue;
        }
        // Newer source, or an empty target of the same time: an update of that file.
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
