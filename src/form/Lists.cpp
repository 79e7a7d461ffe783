/*
 * Keeps the contents and state of the list and grid controls; methods change the stored data and
 * then call Changed(), while list boxes also emit signals that say what changed. A ListBox holds
 * its entries in its own deque or in a PackedEntries store, and its methods branch on whichever is
 * in use. Its entry edits end in an Announce function, which raises the revision and, between
 * BeginUpdate and EndUpdate, holds the signals back for one reset. DirectoryListBox counts its
 * path entries in Update but leaves the texts and paths to Build, which runs on first use.
 */
#include "form/Lists.h"

#include <QDir>
#include <algorithm>

namespace qv::form {

// ---- ListBox ----

namespace {
// Add's binary search and the sorts must share this order, or new entries would land in the wrong
// place. Texts that differ only in letter case count as equal.
bool TextLess(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}
}  // namespace

ListBox::~ListBox() = default;

bool ListBox::SortsBefore(const QString& a, const QString& b) { return TextLess(a, b); }

// Clear runs while the old entries are still in place, so views hear that they go. The new store
// is emptied too, so entries it arrives with are dropped. A null store puts the list back on its
// deque.
void ListBox::UsePackedEntries(std::unique_ptr<PackedEntries> store) {
  Clear();
  packed_ = std::move(store);
  if (packed_) packed_->Clear();
}

const ListItem& ListBox::Item(int index) const {
  if (!packed_) return items_[index];
  // Item and Data share the four slots in turn, so the reference from one call is overwritten by
  // the fourth call after it.
  ListItem& made = made_[next_made_++ % made_.size()];
  made.text = packed_->Text(index);
  made.data = packed_->Data(index);
  made.selected = packed_->Selected(index);
  return made;
}

const std::any& ListBox::Data(int index) const {
  if (!packed_) return items_[index].data;
  ListItem& made = made_[next_made_++ % made_.size()];
  // Only the record is made here. The text is cleared so that the slot does not pair this record
  // with another entry's text.
  made.text.clear();
  made.data = packed_->Data(index);
  made.selected = false;
  return made.data;
}

QStringList ListBox::Texts() const {
  QStringList out;
  out.reserve(Count());
  if (packed_) {
    for (int i = 0; i < Count(); ++i) out.append(packed_->Text(i));
    return out;
  }
  for (const ListItem& item : items_) out.append(item.text);
  return out;
}

void ListBox::AnnounceInsert(int index) {
  // The revision rises before the update check, so an index kept beside the list can notice the
  // edit even while the signals are held back.
  ++revision_;
  if (update_depth_ > 0) {
    update_dirty_ = true;
    return;
  }
  emit itemsInserted(index, 1);
  Changed();
}

void ListBox::AnnounceRemove(int index) {
  ++revision_;
  if (update_depth_ > 0) {
    update_dirty_ = true;
    return;
  }
  emit itemsRemoved(index, 1);
  Changed();
}

void ListBox::AnnounceReset() {
  ++revision_;
  if (update_depth_ > 0) {
    update_dirty_ = true;
    return;
  }
  emit itemsReset();
  Changed();
}

// Updates nest, and only the outermost end announces. The depth is already 0 when AnnounceReset
// runs, so it emits and raises the revision once more: two inserts in an update raise it by 3 in
// all. A call without an open update is ignored.
void ListBox::EndUpdate() {
  if (update_depth_ == 0) return;
  if (--update_depth_ == 0 && update_dirty_) {
    update_dirty_ = false;
    AnnounceReset();
  }
}

std::vector<int> ListBox::SortedOrder() const {
  // The texts are gathered once because a packed store makes a text at every request, and the sort
  // would ask again at each comparison. Entries "b", "A", "a" give the order 1, 2, 0.
  std::vector<QString> texts;
  texts.reserve(Count());
  for (int i = 0; i < Count(); ++i) texts.push_back(Text(i));
  std::vector<int> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&texts](int a, int b) { return TextLess(texts[a], texts[b]); });
  return order;
}

// The order must name each entry exactly once; only its length is checked. With a, b, c the order
// 2, 0, 1 gives c, a, b. The focus is dropped because its index would now mean another entry.
void ListBox::Reorder(const std::vector<int>& order) {
  if (static_cast<int>(order.size()) != Count()) return;
  if (packed_) {
    packed_->Reorder(order);
  } else {
    decltype(items_) reordered;
    for (int from : order) reordered.push_back(std::move(items_[from]));
    items_ = std::move(reordered);
  }
  item_index_ = -1;
  AnnounceReset();
}

int ListBox::Add(const QString& text, std::any data) {
  if (!sorted_) {
    Insert(Count(), text, std::move(data));
    return Count() - 1;
  }
  // After the last entry not above it, as a sorted list box places it.
  int lo = 0, hi = Count();
  // Finds the first entry above the text. Adding "B" to a, b, b, c: mid 2 is not above it, so lo
  // becomes 3; mid 3 is "c", so hi becomes 3, and "B" goes in after both "b" entries.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (TextLess(text, Text(mid))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  Insert(lo, text, std::move(data));
  return lo;
}

void ListBox::Insert(int index, const QString& text, std::any data) {
  // An index out of range goes to the nearest end. The sorted flag is not looked at here; Add is
  // what picks a sorted place.
  index = std::clamp(index, 0, Count());
  if (packed_) {
    packed_->Insert(index, text, data, false);
  } else {
    items_.insert(items_.begin() + index, ListItem{text, std::move(data), false});
  }
  // Keeps the focus on the same entry: with entry 2 focused, an insert at 2 moves the focus to 3.
  // No focus (-1) stays as it is.
  if (item_index_ >= index) ++item_index_;
  AnnounceInsert(index);
}

void ListBox::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  if (packed_) {
    packed_->Erase(index);
  } else {
    items_.erase(items_.begin() + index);
  }
  // When the focused entry goes, the focus passes to the one that takes its place, or to the new
  // last one. Deleting the only entry gives min(0, -1), which is no focus.
  if (item_index_ == index) {
    item_index_ = std::min(item_index_, Count() - 1);
  } else if (item_index_ > index) {
    --item_index_;
  }
  AnnounceRemove(index);
}

void ListBox::Clear() {
  if (Count() == 0 && item_index_ == -1) return;
  if (packed_) {
    packed_->Clear();
  } else {
    items_.clear();
  }
  // The slots hold copies of records, which would otherwise outlive the entries they came from.
  for (ListItem& made : made_) made = {};
  item_index_ = -1;
  top_index_ = 0;
  AnnounceReset();
}

void ListBox::SetText(int index, const QString& text) {
  if (index < 0 || index >= Count() || Text(index) == text) return;
  if (packed_) {
    // The entry keeps its record and selection under its new text.
    const std::any data = packed_->Data(index);
    // Record and selection must be read before Erase, after which the index means another entry.
    const bool selected = packed_->Selected(index);
    packed_->Erase(index);
    packed_->Insert(index, text, data, selected);
  } else {
    items_[index].text = text;
  }
  AnnounceReset();
}

void ListBox::SetItems(const QStringList& texts) {
  if (packed_) {
    packed_->Clear();
    // Goes straight to the store, not through Insert, so that the whole change is announced once
    // at the end.
    for (const QString& t : texts) packed_->Insert(packed_->Count(), t, {}, false);
  } else {
    items_.clear();
    for (const QString& t : texts) items_.push_back(ListItem{t, {}, false});
  }
  if (sorted_) {
    if (packed_) {
      packed_->Reorder(SortedOrder());
    } else {
      std::stable_sort(items_.begin(), items_.end(), [](const ListItem& a, const ListItem& b) {
        return TextLess(a.text, b.text);
      });
    }
  }
  item_index_ = -1;
  top_index_ = 0;
  AnnounceReset();
}

void ListBox::SetItems(std::vector<ListItem> items) {
  if (packed_) {
    packed_->Clear();
    for (const ListItem& item : items) {
      packed_->Insert(packed_->Count(), item.text, item.data, item.selected);
    }
    // Lets go of the given entries before SortedOrder gathers a list of all the texts.
    items.clear();
    if (sorted_) packed_->Reorder(SortedOrder());
  } else {
    items_.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    if (sorted_) {
      std::stable_sort(items_.begin(), items_.end(), [](const ListItem& a, const ListItem& b) {
        return TextLess(a.text, b.text);
      });
    }
  }
  item_index_ = -1;
  top_index_ = 0;
  AnnounceReset();
}

// The test sees the indexes as they were before the change: it is asked about every entry before
// one is removed, so it may read the list, as DeleteSelected does.
void ListBox::DeleteWhere(const std::function<bool(int index)>& doomed) {
  const int before = Count();
  std::vector<int> kept;
  kept.reserve(before);
  for (int i = 0; i < before; ++i) {
    if (!doomed(i)) kept.push_back(i);
  }
  if (static_cast<int>(kept.size()) == before) return;
  if (packed_) {
    // The order is shorter than the list here: removing 1 and 3 of five entries passes 0, 2, 4.
    // The store must drop the entries that are not named.
    packed_->Reorder(kept);
  } else {
    std::deque<ListItem> items;
    for (int i : kept) items.push_back(std::move(items_[i]));
    items_.swap(items);
  }
  item_index_ = -1;
  top_index_ = 0;
  AnnounceReset();
}

int ListBox::IndexOf(const QString& text) const {
  // Texts alike but for letter case have the same length: the length sorts out most.
  const qsizetype size = text.size();
  if (packed_) {
    for (int i = 0; i < Count(); ++i) {
      const QString t = packed_->Text(i);
      if (t.size() == size && QString::compare(t, text, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
  }
  int i = 0;
  for (auto it = items_.begin(); it != items_.end(); ++it, ++i) {
    if (it->text.size() == size && QString::compare(it->text, text, Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

void ListBox::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  if (packed_) {
    std::vector<int> order;
    order.reserve(Count());
    for (int i = 0; i < Count(); ++i) {
      if (i != from) order.push_back(i);
    }
    // The target index counts in the finished list. Moving 0 to 2 in a, b, c, d turns 1, 2, 3 into
    // 1, 2, 0, 3, which gives b, c, a, d.
    order.insert(order.begin() + to, from);
    packed_->Reorder(order);
  } else {
    ListItem item = std::move(items_[from]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
  }
  AnnounceReset();
}

// Selection is not an edit of the entries: the revision stays, and the signal goes out at once
// even while an update is open.
void ListBox::SetSelected(int index, bool on) {
  if (index < 0 || index >= Count() || Selected(index) == on) return;
  if (on && !multi_select_) {
    for (int i = 0; i < Count(); ++i) SetSelectedAt(i, false);
  }
  SetSelectedAt(index, on);
  emit selectionChanged();
  Changed();
}

int ListBox::SelCount() const {
  int count = 0;
  for (int i = 0; i < Count(); ++i) count += Selected(i) ? 1 : 0;
  return count;
}

void ListBox::ClearSelection() {
  bool any = false;
  for (int i = 0; i < Count(); ++i) {
    if (!Selected(i)) continue;
    any = true;
    SetSelectedAt(i, false);
  }
  if (!any) return;
  emit selectionChanged();
  Changed();
}

// An index out of range means no focus. In a single-selection list the focused entry becomes the
// selected one, but taking the focus away leaves the selection alone. OnClick does not run.
void ListBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  if (!multi_select_ && index >= 0) {
    for (int i = 0; i < Count(); ++i) SetSelectedAt(i, false);
    SetSelectedAt(index, true);
  }
  emit selectionChanged();
  Changed();
}

void ListBox::SetSorted(bool on) {
  if (sorted_ == on) return;
  sorted_ = on;
  // Turning sorting off leaves the entries in the order they have.
  if (!sorted_) return;
  if (packed_) {
    packed_->Reorder(SortedOrder());
  } else {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const ListItem& a, const ListItem& b) { return TextLess(a.text, b.text); });
  }
  AnnounceReset();
}

void ListBox::SetTabStops(const std::vector<int>& stops) {
  if (tab_stops_ == stops) return;
  tab_stops_ = stops;
  Changed();
}

void ListBox::SetTopIndex(int index) {
  // The inner max keeps the upper bound at 0 for an empty list, since clamp needs bounds in order.
  index = std::clamp(index, 0, std::max(0, Count() - 1));
  if (top_index_ == index) return;
  top_index_ = index;
  Changed();
}

void ListBox::UserClick(int index, ShiftState shift) {
  if (!Enabled() || index < 0 || index >= Count()) return;
  if (multi_select_ && (shift & kCtrl)) {
    SetSelectedAt(index, !Selected(index));
  } else if (multi_select_ && (shift & kShift) && item_index_ >= 0) {
    // Shift selects from the focused entry to the clicked one and clears the rest: focus 2 and a
    // click on 5 select 2 to 5. The focus then moves to 5, where the next range starts.
    const int lo = std::min(item_index_, index), hi = std::max(item_index_, index);
    for (int i = 0; i < Count(); ++i) SetSelectedAt(i, i >= lo && i <= hi);
  } else {
    for (int i = 0; i < Count(); ++i) SetSelectedAt(i, false);
    SetSelectedAt(index, true);
  }
  item_index_ = index;
  emit selectionChanged();
  Changed();
  if (OnClick) OnClick();
}

// ---- StringGrid ----

void StringGrid::SetColCount(int n) {
  n = std::max(1, n);
  if (col_count_ == n) return;
  col_count_ = n;
  // Rows may be shorter than the column count, so only shrinking has to touch them; Cell reads a
  // missing text as empty.
  for (QStringList& row : cells_) {
    while (row.size() > n) row.removeLast();
  }
  Changed();
}

void StringGrid::SetRowCount(int n) {
  n = std::max(1, n);
  if (RowCount() == n) return;
  cells_.resize(n);
  // The count is at least 1, so the current row stays a valid index. OnClick does not run for this
  // move.
  if (row_ >= n) row_ = n - 1;
  Changed();
}

void StringGrid::SetFixedRows(int n) {
  if (fixed_rows_ == n) return;
  fixed_rows_ = n;
  Changed();
}

void StringGrid::SetFixedCols(int n) {
  if (fixed_cols_ == n) return;
  fixed_cols_ = n;
  Changed();
}

QString StringGrid::Cell(int col, int row) const {
  if (row < 0 || row >= RowCount() || col < 0) return {};
  const QStringList& r = cells_[row];
  return col < r.size() ? r[col] : QString();
}

void StringGrid::SetCell(int col, int row, const QString& text) {
  if (row < 0 || row >= RowCount() || col < 0 || col >= col_count_) return;
  QStringList& r = cells_[row];
  while (r.size() <= col) r.append(QString());
  if (r[col] == text) return;
  r[col] = text;
  Changed();
}

QStringList StringGrid::RowTexts(int row) const {
  QStringList out;
  for (int c = 0; c < col_count_; ++c) out.append(Cell(c, row));
  return out;
}

void StringGrid::SetRowTexts(int row, const QStringList& texts) {
  if (row < 0 || row >= RowCount()) return;
  // Extra texts are cut and missing ones become empty, so two texts in a five-column grid store
  // five.
  QStringList r = texts.mid(0, col_count_);
  while (r.size() < col_count_) r.append(QString());
  if (cells_[row] == r) return;
  cells_[row] = r;
  Changed();
}

void StringGrid::SetRow(int row) {
  if (row < 0 || row >= RowCount() || row_ == row) return;
  row_ = row;
  Changed();
  if (OnClick) OnClick();
}

void StringGrid::SetCol(int col) {
  if (col < 0 || col >= col_count_ || col_ == col) return;
  col_ = col;
  Changed();
}

int StringGrid::ColWidth(int col) const {
  if (col < 0 || col >= col_count_) return 0;
  // A stored width of 0 means the column has none of its own and takes the default.
  return col < static_cast<int>(col_widths_.size()) && col_widths_[col] != 0 ? col_widths_[col]
                                                                             : default_col_width_;
}

void StringGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= col_count_) return;
  // Setting column 3 first stores 0, 0, 0 before it, so columns 0 to 2 keep the default width.
  if (static_cast<int>(col_widths_.size()) <= col) col_widths_.resize(col + 1, 0);
  if (col_widths_[col] == width) return;
  col_widths_[col] = width;
  Changed();
}

void StringGrid::SetRowSelect(bool on) {
  if (row_select_ == on) return;
  row_select_ = on;
  Changed();
}

void StringGrid::SetEditing(bool on) {
  if (editing_ == on) return;
  editing_ = on;
  Changed();
}

void StringGrid::MoveRow(int from, int to) {
  if (from < 0 || to < 0 || from >= RowCount() || to >= RowCount() || from == to) return;
  QStringList moved = cells_[from];
  cells_.erase(cells_.begin() + from);
  // The target index counts after the removal, so the row ends up exactly at it.
  cells_.insert(cells_.begin() + to, moved);
  Changed();
  if (OnRowMoved) OnRowMoved(from, to);
}

void StringGrid::UserSelectRow(int row) {
  if (!Enabled() || row < fixed_rows_ || row >= RowCount()) return;
  // The handler may refuse by clearing the flag; without a handler the selection goes ahead.
  bool can = true;
  if (OnSelectCell) OnSelectCell(col_, row, can);
  if (!can) return;
  SetRow(row);
}

void StringGrid::UserSelectCell(int col, int row) {
  if (!Enabled() || row < fixed_rows_ || row >= RowCount() || col < fixed_cols_ ||
      col >= col_count_)
    return;
  bool can = true;
  if (OnSelectCell) OnSelectCell(col, row, can);
  if (!can) return;
  // The column is set first because SetRow runs OnClick, whose handler should find both already in
  // place.
  SetCol(col);
  SetRow(row);
}

void StringGrid::UserMoveRow(int from, int to) {
  if (!Enabled() || !row_moving_) return;
  // Heading rows can be neither dragged nor displaced; MoveRow checks the upper bounds.
  if (from < fixed_rows_ || to < fixed_rows_) return;
  MoveRow(from, to);
}

void StringGrid::UserEditCell(int col, int row, const QString& text) {
  if (!Enabled() || !editing_) return;
  SetCell(col, row, text);
  if (OnSetEditText) OnSetEditText(col, row, text);
}

// ---- DriveComboBox ----

void DriveComboBox::SetItems(const QStringList& items) {
  // The name must be read before the list is replaced, because Drive looks it up there. The
  // selection follows the name to its new place, or becomes -1 if it is gone; OnChange does not
  // run.
  const QString drive = Drive();
  items_ = items;
  item_index_ = items_.indexOf(drive);
  Changed();
}

void DriveComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.size()) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed();
  if (OnChange) OnChange();
}

QString DriveComboBox::Drive() const {
  return item_index_ >= 0 && item_index_ < items_.size() ? items_[item_index_] : QString();
}

void DriveComboBox::SetDrive(const QString& drive) { SetItemIndex(items_.indexOf(drive)); }

void DriveComboBox::UserChoose(int index) {
  if (!Enabled()) return;
  // OnChange runs first, and only for a different drive; OnClick follows even when the same one is
  // chosen again.
  SetItemIndex(index);
  if (OnClick) OnClick();
}

// ---- DirectoryListBox ----

void DirectoryListBox::SetDirectory(const QString& dir) {
  // Cleaning makes "/home/user/" and "/home//user" the same folder, so neither counts as a change
  // from the other.
  QString clean = QDir::cleanPath(dir);
  if (clean.isEmpty()) return;
  if (clean == directory_) return;
  directory_ = clean;
  Update();
  if (OnChange) OnChange();
}

void DirectoryListBox::Update() {
  // The path from the root down ("/", "home", "user", ...), then the sub-folders.
  int parts = 0;
  if (!directory_.isEmpty()) {
    // One for the root plus one for each name's first character: "/home/user" gives 3. This must
    // agree with the entries Build makes, because SubFolderStart and the focus are used without
    // building them.
    parts = 1;
    for (qsizetype i = 0; i < directory_.size(); ++i) {
      if (directory_[i] != u'/' && (i == 0 || directory_[i - 1] == u'/')) ++parts;
    }
  }
  sub_folders_.clear();
  if (SubFolderProvider && !directory_.isEmpty()) sub_folders_ = SubFolderProvider(directory_);
  sub_start_ = parts;
  // Focuses the current folder, which is the last path entry, or nothing (-1) when there is no
  // folder.
  item_index_ = sub_start_ - 1;
  built_ = false;
  Changed();
}

void DirectoryListBox::Build() const {
  if (built_) return;
  built_ = true;
  items_.clear();
  item_paths_.clear();
  if (!directory_.isEmpty()) {
    const QStringList parts = directory_.split('/', Qt::SkipEmptyParts);
    QString path = "/";
    items_.append("/");
    item_paths_.append("/");
    for (const QString& part : parts) {
      // The root already ends in a slash, so "/home/user" gives the paths "/", "/home" and
      // "/home/user".
      path = path.endsWith('/') ? path + part : path + "/" + part;
      items_.append(part);
      item_paths_.append(path);
    }
  }
  for (const QString& name : sub_folders_) {
    items_.append(name);
    item_paths_.append(directory_.endsWith('/') ? directory_ + name : directory_ + "/" + name);
  }
}

void DirectoryListBox::SetItemIndex(int index) {
  // The bound comes from the counts, not from items_, which may still hold the previous folder's
  // entries.
  if (index < -1 || index >= sub_start_ + sub_folders_.size()) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed();
}

QString DirectoryListBox::ItemPath(int index) const {
  Build();
  return index >= 0 && index < item_paths_.size() ? item_paths_[index] : QString();
}

void DirectoryListBox::UserClick(int index) {
  if (!Enabled()) return;
  SetItemIndex(index);
  if (OnClick) OnClick();
}

void DirectoryListBox::UserOpen(int index) {
  // Must come before the range check, which reads the built entries.
  Build();
  if (!Enabled() || index < 0 || index >= items_.size()) return;
  SetDirectory(item_paths_[index]);
}

}  // namespace qv::form
