#include "engine/Compare.h"

#include <QDate>
#include <QHash>

#include "platform/DosTime.h"

namespace qv::engine {

namespace {

// Finds target entries by name without scanning the listing: the entries of each name are
// chained in listing order, and an entry once matched is passed over. On a target that folds
// letter case, an entry of exactly the same name is preferred to one differing in case; the
// chains of case-folded names are built only when a name is not found as it is (most names
// are). While the source names come in the very order of the target entries (two listings
// of alike folders usually do), no chain is built at all: the next entry is the first one
// not matched yet, and it is asked for by its exact name.
class TargetIndex {
 public:
  // fold: the target folder tells names apart without regard to case, so a name differing
  // only in case is the same file there; elsewhere names match exactly.
  TargetIndex(const ListingView& list, bool fold)
      : list_(list), fold_(fold), taken_(list.Count(), 0) {}

  // The entry for a source name, or -1.
  ptrdiff_t Find(const QString& name) {
    if (!exact_built_) {
      if (in_step_ < Count() && Name(in_step_) == name) return in_step_;
      BuildExact();
    }
    for (ptrdiff_t i = exact_.value(name, -1); i >= 0; i = next_exact_[i]) {
      if (!taken_[i]) return i;
    }
    if (!fold_) return -1;
    if (!folded_built_) BuildFolded();
    for (ptrdiff_t i = folded_.value(name.toCaseFolded(), -1); i >= 0; i = next_folded_[i]) {
      if (!taken_[i]) return i;
    }
    return -1;
  }
  void Take(ptrdiff_t index) {
    taken_[index] = 1;
    ++taken_count_;
    if (!exact_built_ && index == in_step_) ++in_step_;
  }
  std::vector<char> TakeTaken() { return std::move(taken_); }
  size_t TakenCount() const { return taken_count_; }

 private:
  ptrdiff_t Count() const { return static_cast<ptrdiff_t>(list_.Count()); }
  QString Name(ptrdiff_t i) const { return list_.Name(static_cast<size_t>(i)); }
  void BuildExact() {
    exact_built_ = true;
    next_exact_.assign(list_.Count(), -1);
    exact_.reserve(Count());
    for (ptrdiff_t i = Count() - 1; i >= 0; --i) {
      const QString key = Name(i);
      next_exact_[i] = exact_.value(key, -1);
      exact_.insert(key, i);
    }
  }
  void BuildFolded() {
    folded_built_ = true;
    next_folded_.assign(list_.Count(), -1);
    folded_.reserve(Count());
    for (ptrdiff_t i = Count() - 1; i >= 0; --i) {
      const QString key = Name(i).toCaseFolded();
      next_folded_[i] = folded_.value(key, -1);
      folded_.insert(key, i);
    }
  }

  const ListingView& list_;
  const bool fold_;
  // In step: the entries before this one are all taken, and no chain is built yet.
  ptrdiff_t in_step_ = 0;
  bool exact_built_ = false;
  QHash<QString, ptrdiff_t> exact_;
  std::vector<ptrdiff_t> next_exact_;
  QHash<QString, ptrdiff_t> folded_;
  std::vector<ptrdiff_t> next_folded_;
  bool folded_built_ = false;
  std::vector<char> taken_;
  size_t taken_count_ = 0;
};

// Seconds since the epoch, in two-second steps as DOS values count them, of a file's real
// time (for times a DOS value cannot hold).
int64_t RealSeconds(const TFileData& f) {
  int64_t ns = f.MTimeNs == kTimeAtEpochNs ? 0 : f.MTimeNs;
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
// within it.
int CompareTimes(const TFileData& s, const TFileData& t, int tolerance, bool hour_shifts,
                 bool* equal) {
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

// A link never stands for a newer copy of a file: a file replaces a link in the target. A
// target file newer than a source link is kept, as any newer target file is. Two links: the
// same text is the same link, up to date unless the source's own time is later; another
// text is replaced whatever the times say. A text that cannot be read is taken for another
// one (the copy reports what fails).
bool LinkNeedsCopy(const TFileData& s, const TFileData& t, CompareHooks& hooks) {
  if (!s.IsLink) return true;
  if (!t.IsLink) return s.FileTime >= t.FileTime;
  if (!hooks.SameLinkText(s, t)) return true;
  return s.FileTime > t.FileTime;
}

Action Switched(Action action, const CompareOptions& options) {
  const bool on = action == Action::kAdd ? options.add_files : options.update_files;
  return on ? action : Action::kLeave;
}

}  // namespace

Action CompareFiles(const TFileData& s, const TFileData& t, const CompareOptions& options,
                    CompareHooks& hooks) {
  if (s.IsLink || t.IsLink) return LinkNeedsCopy(s, t, hooks) ? Action::kUpdate : Action::kUpToDate;
  bool equal = false;
  const int order = CompareTimes(s, t, options.time_tolerance, options.hour_shifts, &equal);
  if (order < 0) return Action::kUpToDate;  // the target is newer
  if (order == 0 && s.FileSize == t.FileSize) return Action::kUpToDate;
  // Times that only the tolerance takes for the same moment are not the same: with another
  // size the file changed (a file made anew every hour at the same minute). The very same
  // time with another size stays a discrepancy, unless the target is empty.
  if (equal && !(t.FileSize == 0 && s.FileSize > 0)) return Action::kDiscrepancy;
  // Newer source, an empty target of the same time, or another size within the tolerance.
  return Action::kUpdate;
}

CompareOutcome CompareListings(std::span<const TFileData> sources,
                               std::span<const TFileData> targets, const CompareOptions& options,
                               CompareHooks& hooks) {
  return CompareListings(SpanListing(sources), SpanListing(targets), options, hooks);
}

CompareOutcome CompareListings(const ListingView& sources, const ListingView& targets,
                               const CompareOptions& options, CompareHooks& hooks) {
  CompareOutcome out;
  TargetIndex index(targets, options.names_ignore_case);
  const auto row = [&](const TFileData& s, Action action, const TFileData* t,
                       const QString& target_name) {
    DeltaRow& made = out.rows.emplace_back();
    made.action = Switched(action, options);
    made.source = s;
    if (t != nullptr) made.target_size = t->FileSize;
    made.target_name = target_name;
    made.source_folder = options.source_folder;
    made.target_folder = options.target_folder;
  };
  size_t consumed = 0;
  for (; consumed < sources.Count() && hooks.Proceed(); ++consumed) {
    if (!hooks.Takes(consumed)) continue;
    const TFileData s = sources.At(consumed);
    if (const ptrdiff_t found = index.Find(s.FileName); found >= 0) {
      index.Take(found);
      hooks.Matched(consumed, static_cast<size_t>(found));
      const TFileData t = targets.At(static_cast<size_t>(found));
      const Action action = CompareFiles(s, t, options, hooks);
      if (action == Action::kDiscrepancy) hooks.Discrepancy(s, t);
      if (action == Action::kUpdate) row(s, action, &t, t.FileName);
      continue;
    }
    if (options.look_up_unlisted) {
      // No listed target file of this name, but one the filters left out may stand there:
      // a newer one is never replaced; an older one is, as an update (at the source's name,
      // which found it).
      if (std::optional<TFileData> t = hooks.UnlistedTarget(s.FileName)) {
        const Action action = CompareFiles(s, *t, options, hooks);
        if (action == Action::kDiscrepancy) hooks.Discrepancy(s, *t);
        if (action == Action::kUpdate) row(s, action, &*t, s.FileName);
        continue;
      }
    }
    row(s, Action::kAdd, nullptr, s.FileName);
  }
  out.consumed = consumed;
  out.taken_count = index.TakenCount();
  out.target_taken = index.TakeTaken();
  return out;
}

}  // namespace qv::engine
