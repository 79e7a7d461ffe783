// The six report lists filled during runs and deletions.
#include <algorithm>

#include "engine/DosDateTime.h"
#include "platform/PathNames.h"
#include "platform/QtText.h"
#include "report/LiveCounts.h"
#include "report/ReportEntry.h"
#include "report/ReportRows.h"
#include "report/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

namespace {

// A hash of the text with its letter case folded, built without a folded copy.
size_t Fold(const QString& text) {
  size_t hash = 1469598103934665603ull;
  for (QChar c : text) hash = (hash ^ c.toCaseFolded().unicode()) * 1099511628211ull;
  return hash;
}

using report::texts::kFolderMark;

// How well an UnMatched entry stands for the item being taken off: 0 it is that very item,
// listed by the same batch item, 1 that very item listed by an earlier batch item (two items
// with one target), 2 its line is the same text, 3 the same text but for letter case,
// kNoMatch not at all. Lines of different items can be alike ("foo" and "foo " pad to the
// same column; "a" and "A" differ only in case), so the record decides first.
constexpr int kNoMatch = 4;
int MatchRank(const form::ListItem& item, const QString& line, const report::EntryRecord& wanted) {
  if (item.text.size() != line.size() ||
      QString::compare(item.text, line, Qt::CaseInsensitive) != 0)
    return kNoMatch;
  const report::EntryRecord* record = report::RecordOf(item);
  if (record != nullptr && record->name == wanted.name && record->folder == wanted.folder) {
    return record->batch_item == wanted.batch_item ? 0 : 1;
  }
  return item.text == line ? 2 : 3;
}

// Folder entries go to the middle: half the count, a half going to the even neighbour.
int MiddlePosition(int count) {
  const int half = count / 2;
  return (count % 2 == 0) ? half : half + (half % 2);
}

}  // namespace

TMainSyncForm::ReportIndex& TMainSyncForm::IndexFor(int category) {
  ReportIndex& index = category == ReportMessages ? messages_index_ : unmatched_index_;
  const form::ListBox& list = ReportForm1->List(category);
  if (index.revision != list.Revision()) {
    index.counts.clear();
    for (int i = 0; i < list.Count(); ++i) ++index.counts[Fold(list.Text(i))];
    index.revision = list.Revision();
  }
  return index;
}

void TMainSyncForm::AddReportEntry(QString name, QString folder, QString size, QString date_time,
                                   QString action, int category) {
  if (category < ReportAdded || category > ReportDeletions) return;
  // Rows the walk left to the copy workers come first in the lists they write to.
  if (category != ReportUnMatched) FinishPendingRows();
  TReportForm1& report = *ReportForm1;

  if (category == ReportMessages) {
    // A message may name a path: shown escaped like every report line.
    action = DisplayText(action);
    ReportIndex& index = IndexFor(ReportMessages);
    const size_t key = Fold(action);
    form::ListBox& list = report.List(ReportMessages);
    if (index.counts.value(key) > 0 && list.IndexOf(action) >= 0) return;
    list.Add(action);
    ++index.counts[key];
    index.revision = list.Revision();
    if (!action.startsWith('-')) {
      report.SetItemCount(ReportMessages, report.ItemCount(ReportMessages) + 1);
    }
    return;
  }

  if (!Run.RunInProgress || !UseReportForm.Checked()) return;
  if (category == ReportUnMatched && !ListUnMatchedFiles.Checked()) return;
  if (category == ReportUnMatched) FlushDeferredUnmatched();
  InsertReportEntry(name, folder, size, date_time, action, category);
}

void TMainSyncForm::InsertReportEntry(const QString& name, const QString& folder,
                                      const QString& size, const QString& date_time,
                                      const QString& action, int category) {
  TReportForm1& report = *ReportForm1;
  form::ListBox& list = report.List(category);
  const bool lower = category == ReportUnMatched && UseCompression.Checked();
  // The list packs the entry and makes its line when someone looks at it; only the
  // UnMatched list needs the line now, to find and count alike lines.
  report::NewEntry entry{
      name, folder, size, date_time, action, category == ReportExcluded, lower, report_batch_item_};

  if (category != ReportUnMatched) {
    const int position = date_time.contains(kFolderMark) ? MiddlePosition(list.Count()) : 0;
    list.Insert(position, QString(), std::move(entry));
    report.SetSizeTotal(category, report.SizeTotal(category) + size.toLongLong());
    report.SetItemCount(category, list.Count());
    return;
  }

  QString line = report::ReportLine(name, folder, size, date_time, nullptr);
  if (lower) line = line.toLower();
  if (action.startsWith('D')) {
    const report::EntryRecord wanted{
        name, report::RecordFolderOf(name, folder, date_time.contains(kFolderMark)),
        date_time.contains(kFolderMark), size.toLongLong(), report_batch_item_};
    const size_t key = Fold(line);
    if (const int i = FindUnmatchedLine(list, line, key, wanted); i >= 0) {
      ReportIndex& index = IndexFor(ReportUnMatched);
      list.Delete(i);
      if (auto it = index.counts.find(key); it != index.counts.end() && --it.value() == 0) {
        index.counts.erase(it);
      }
      index.revision = list.Revision();
      UnmatchedLineRemoved(list, i);
      report.SetSizeTotal(category, report.SizeTotal(category) - size.toLongLong());
    }
    report.SetItemCount(category, list.Count());
    return;
  }

  int position =
      date_time.contains(kFolderMark) ? MiddlePosition(list.Count()) : UnMatchedInsertIndex++;
  ReportIndex& index = IndexFor(ReportUnMatched);
  position = std::min(position, list.Count());  // a position beyond the end appends
  list.Insert(position, QString(), std::move(entry));
  ++index.counts[Fold(line)];
  index.revision = list.Revision();
  UnmatchedLineInserted(list, position);
  report.SetSizeTotal(category, report.SizeTotal(category) + size.toLongLong());
  report.SetItemCount(category, list.Count());
}

void TMainSyncForm::AddUnmatchedFolderEntries(
    const std::vector<std::pair<QString, QString>>& entries, const QString& size,
    const QString& date_time, const QString& action) {
  if (entries.empty()) return;
  form::ListBox& list = ReportForm1->List(ReportUnMatched);
  const bool at_once = Run.RunInProgress && UseReportForm.Checked() &&
                       ListUnMatchedFiles.Checked() && list.Count() == 0 && !list.Sorted() &&
                       !action.startsWith('D') && date_time.contains(kFolderMark);
  if (!at_once) {
    for (const auto& [name, folder] : entries) {
      AddReportEntry(name, folder, size, date_time, action, ReportUnMatched);
    }
    return;
  }
  FlushDeferredUnmatched();
  // Entry i would go to MiddlePosition(i) of the list as it then was. The last one keeps
  // its place; going backwards, each takes that place among the places still free.
  const int n = static_cast<int>(entries.size());
  LiveCounts free_places;
  free_places.Reset(n);
  std::vector<int> entry_at(n, -1);
  for (int i = n - 1; i >= 0; --i) {
    const int place = free_places.LiveAfter(MiddlePosition(i));
    entry_at[place] = i;
    free_places.Remove(place);
  }
  const bool lower = UseCompression.Checked();
  std::vector<form::ListItem> items;
  items.reserve(n);
  for (int place = 0; place < n; ++place) {
    const auto& [name, folder] = entries[entry_at[place]];
    items.push_back({QString(), report::NewEntry{name, folder, size, date_time, action, false,
                                                 lower, report_batch_item_}});
  }
  list.SetItems(std::move(items));
  TReportForm1& report = *ReportForm1;
  report.SetSizeTotal(ReportUnMatched, report.SizeTotal(ReportUnMatched) + size.toLongLong() * n);
  report.SetItemCount(ReportUnMatched, list.Count());
}

void TMainSyncForm::IndexUnmatchedBlock() {
  const form::ListBox& list = ReportForm1->List(ReportUnMatched);
  UnmatchedBlock& b = unmatched_block_;
  const int n = list.Count();
  b.top = 0;
  b.places.Reset(n);
  b.by_hash.clear();
  b.above.clear();
  b.by_hash.reserve(n);
  for (int i = 0; i < n; ++i) b.by_hash.emplace(Fold(list.Text(i)), i);
  b.revision = list.Revision();
}

int TMainSyncForm::FindUnmatchedLine(const form::ListBox& list, const QString& line, size_t key,
                                     const report::EntryRecord& wanted) {
  // The best rank wins, and among equals the first in the list.
  int best = -1;
  int best_rank = kNoMatch;
  auto consider = [&](int position) {
    int rank = MatchRank(list.Item(position), line, wanted);
    if (rank == 3 && take_off_exact_case_) rank = kNoMatch;
    if (rank < best_rank || (rank == best_rank && rank < kNoMatch && position < best)) {
      best = position;
      best_rank = rank;
    }
  };
  UnmatchedBlock& b = unmatched_block_;
  if (b.revision != list.Revision()) {
    ReportIndex& index = IndexFor(ReportUnMatched);
    const auto it = index.counts.constFind(key);
    if (it == index.counts.constEnd() || it.value() <= 0) return -1;
    for (int i = 0; i < list.Count() && best_rank > 0; ++i) consider(i);
    return best;
  }
  // The entries above the block come first in the list, then the block in its order.
  if (b.above.contains(key)) {
    for (int i = 0; i < b.top && best_rank > 0; ++i) consider(i);
  }
  if (best_rank == 0) return best;
  const auto [from, to] = b.by_hash.equal_range(key);
  for (auto it = from; it != to; ++it) {
    if (b.places.Live(it->second)) consider(b.top + b.places.LiveBefore(it->second));
  }
  return best;
}

void TMainSyncForm::UnmatchedLineRemoved(const form::ListBox& list, int position) {
  UnmatchedBlock& b = unmatched_block_;
  if (b.revision + 1 != list.Revision()) return;  // not in force before this change
  b.revision = list.Revision();
  if (position < b.top) {
    --b.top;
    return;
  }
  // The block line at that position: the live place with that many live ones before it.
  const int ordinal = b.places.LiveAfter(position - b.top);
  if (ordinal >= b.places.Size()) {
    b.revision = ~uint64_t{0};
    return;
  }
  b.places.Remove(ordinal);
}

void TMainSyncForm::UnmatchedLineInserted(const form::ListBox& list, int position) {
  UnmatchedBlock& b = unmatched_block_;
  if (b.revision + 1 != list.Revision()) return;
  // Entries go above the block; one put into it ends the block's use.
  if (position <= b.top) {
    ++b.top;
    b.above.insert(Fold(list.Text(position)));
    b.revision = list.Revision();
  } else {
    b.revision = ~uint64_t{0};
  }
}

bool TMainSyncForm::DeferUnmatchedEntry(const QString& name, const QString& folder, int64_t size,
                                        uint32_t time, const QString& action, int target_row) {
  // Held back only where the removals would find exactly these lines: a fresh listing
  // whose lines go to the top of the list, as typed (not lowered for an archive), and no
  // two of them alike in the eyes of the case-blind removal (a tab or trailing blanks in a
  // name could make different names give alike lines).
  if (UseCompression.Checked()) return false;
  if (deferred_unmatched_.empty()) {
    if (UnMatchedInsertIndex != 0) return false;
    deferred_by_row_.clear();
    deferred_names_.clear();
  }
  if (target_row < static_cast<int>(deferred_by_row_.size()) || name.contains(u'\t') ||
      name.endsWith(u' ')) {
    FlushDeferredUnmatched();
    return false;
  }
  // Two names alike but for letter case have the same folded hash; so may two others,
  // rarely, and then the entries are simply not held back.
  const size_t key = Fold(name);
  if (deferred_names_.contains(key)) {
    FlushDeferredUnmatched();
    return false;
  }
  deferred_names_.insert(key);
  deferred_by_row_.resize(target_row + 1, -1);
  deferred_by_row_[target_row] = static_cast<int>(deferred_unmatched_.size());
  deferred_unmatched_.push_back({name, folder, action, size, time, false});
  return true;
}

bool TMainSyncForm::DropDeferredUnmatched(int target_row, const QString& name,
                                          const QString& folder, int64_t size, uint32_t time) {
  if (deferred_unmatched_.empty()) return false;
  // The removal would take out the first line alike to this one: the held-back entry when
  // it is the very same (held-back lines are on top and no two are alike).
  const int at = target_row >= 0 && target_row < static_cast<int>(deferred_by_row_.size())
                     ? deferred_by_row_[target_row]
                     : -1;
  DeferredUnmatched* e = at >= 0 ? &deferred_unmatched_[at] : nullptr;
  if (e == nullptr || e->dropped || UseCompression.Checked() || e->size != size ||
      e->time != time || e->name != name || e->folder != folder) {
    FlushDeferredUnmatched();
    return false;
  }
  e->dropped = true;
  return true;
}

void TMainSyncForm::FlushDeferredUnmatched() {
  if (deferred_unmatched_.empty()) return;
  std::vector<DeferredUnmatched> entries = std::move(deferred_unmatched_);
  deferred_unmatched_.clear();
  deferred_by_row_.clear();
  deferred_names_.clear();
  // The entries go where adding them all and removing the matched ones would have left
  // them, and the next entry where it would have gone.
  const int start = UnMatchedInsertIndex;
  bool any = false;
  for (const DeferredUnmatched& e : entries) {
    if (e.dropped) continue;
    any = true;
    InsertReportEntry(e.name, e.folder, QString::number(e.size), DosTimeText(e.time), e.action,
                      ReportUnMatched);
  }
  UnMatchedInsertIndex = start + static_cast<int>(entries.size());
  if (!any) {
    TReportForm1& report = *ReportForm1;
    report.SetSizeTotal(ReportUnMatched, report.SizeTotal(ReportUnMatched));
    report.SetItemCount(ReportUnMatched, report.List(ReportUnMatched).Count());
  }
}

void TMainSyncForm::ClearReportLists() {
  report_batch_item_ = 0;
  deferred_unmatched_.clear();
  deferred_by_row_.clear();
  deferred_names_.clear();
  TReportForm1& report = *ReportForm1;
  for (int category = ReportAdded; category <= ReportDeletions; ++category) {
    report.List(category).Clear();
    report.SetItemCount(category, 0);
    report.SetSizeTotal(category, 0);
  }
}

}  // namespace qv::ui
