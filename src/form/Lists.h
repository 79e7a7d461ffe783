// List boxes (with a data record per entry), string grids, the drive box and the
// folder list.
#pragma once

#include <QStringList>
#include <any>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "form/Control.h"

namespace qv::form {

struct ListItem {
  QString text;
  std::any data;  // the record an entry owns (a listed file, for example)
  bool selected = false;
};

// Where a list box of many entries of one shape keeps them instead: each entry packed in a
// record of its own, its text and record made when someone asks for them (a report list
// holds an entry for every file a run added, a million of them and more).
class PackedEntries {
 public:
  virtual ~PackedEntries() = default;
  virtual int Count() const = 0;
  virtual QString Text(int index) const = 0;
  virtual std::any Data(int index) const = 0;
  virtual bool Selected(int index) const = 0;
  virtual void SetSelected(int index, bool on) = 0;
  // An entry given as its text and record; the store keeps what it cannot pack as given.
  virtual void Insert(int index, const QString& text, const std::any& data, bool selected) = 0;
  virtual void Erase(int index) = 0;
  virtual void Clear() = 0;
  // Entry i takes the place of entry order[i].
  virtual void Reorder(const std::vector<int>& order) = 0;
};

// Entries are kept in a deque: the report lists insert at the top and near it
// many thousand times a run. Views follow the fine-grained signals below.
class ListBox : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  ~ListBox() override;

  // Keeps the entries in `store` from now on (the list is emptied first).
  void UsePackedEntries(std::unique_ptr<PackedEntries> store);
  PackedEntries* Packed() const { return packed_.get(); }

  int Count() const { return packed_ ? packed_->Count() : static_cast<int>(items_.size()); }
  // In a list of packed entries, the entry is made for the asking: the reference stays good
  // until a few more entries of the same list have been asked for.
  const ListItem& Item(int index) const;
  QString Text(int index) const { return packed_ ? packed_->Text(index) : items_[index].text; }
  const std::any& Data(int index) const;
  QStringList Texts() const;
  int Add(const QString& text, std::any data = {});
  void Insert(int index, const QString& text, std::any data = {});
  void Delete(int index);
  void Clear();
  void SetText(int index, const QString& text);
  void SetItems(const QStringList& texts);
  // Replaces the entries with these (texts, records and selection kept) in one change.
  void SetItems(std::vector<ListItem> items);
  // Removes the entries for which `doomed` holds, in one change (a replication may remove
  // many thousands); the others keep their selection.
  void DeleteWhere(const std::function<bool(int index)>& doomed);
  void DeleteSelected() {
    DeleteWhere([this](int i) { return Selected(i); });
  }
  int IndexOf(const QString& text) const;
  // Puts the entries in a new order in one change: entry i takes the place of entry order[i]
  // (records and selection go with their entries).
  void Reorder(const std::vector<int>& order);
  // Moves an entry (used by drag sorting and by keeping the focused entry visible).
  void Move(int from, int to);

  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool on) { multi_select_ = on; }
  bool Selected(int index) const {
    return packed_ ? packed_->Selected(index) : items_[index].selected;
  }
  void SetSelected(int index, bool on);
  int SelCount() const;
  void ClearSelection();
  // The focused entry, -1 for none.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  // The order of a sorted list: alphabetical without regard to letter case.
  static bool SortsBefore(const QString& a, const QString& b);
  std::vector<int> TabStops() const { return tab_stops_; }
  void SetTabStops(const std::vector<int>& stops);
  int TopIndex() const { return top_index_; }
  void SetTopIndex(int index);

  // Grows with every change of the entries, whoever makes it (indexes kept beside a
  // list use it to notice edits they did not make).
  uint64_t Revision() const { return revision_; }

  // While an update is open, changes are announced once, as a reset, at its end.
  void BeginUpdate() { ++update_depth_; }
  void EndUpdate();

  // A user's click on an entry (with Ctrl or Shift for multiple selection).
  void UserClick(int index, ShiftState shift = kShiftNone);
  std::function<void()> OnClick;

 signals:
  void itemsInserted(int index, int count);
  void itemsRemoved(int index, int count);
  void itemsReset();
  void selectionChanged();

 private:
  void AnnounceInsert(int index);
  void AnnounceRemove(int index);
  void AnnounceReset();
  // The entries in their order after a case-blind stable sort by text.
  std::vector<int> SortedOrder() const;
  void SetSelectedAt(int index, bool on) {
    if (packed_) {
      packed_->SetSelected(index, on);
    } else {
      items_[index].selected = on;
    }
  }

  std::deque<ListItem> items_;
  std::unique_ptr<PackedEntries> packed_;
  // Entries of a packed list made for Item and Data, used in turn.
  mutable std::array<ListItem, 4> made_;
  mutable size_t next_made_ = 0;
  uint64_t revision_ = 0;
  int item_index_ = -1;
  int top_index_ = 0;
  bool multi_select_ = false;
  bool sorted_ = false;
  int update_depth_ = 0;
  bool update_dirty_ = false;
  std::vector<int> tab_stops_;
};

// A grid of texts with fixed (heading) rows and columns. Setting the current Row by
// program runs OnClick as a user's row selection does.
class StringGrid : public Control {
  Q_OBJECT
 public:
  using Control::Control;

  int ColCount() const { return col_count_; }
  void SetColCount(int n);
  int RowCount() const { return static_cast<int>(cells_.size()); }
  void SetRowCount(int n);
  int FixedRows() const { return fixed_rows_; }
  void SetFixedRows(int n);
  int FixedCols() const { return fixed_cols_; }
  void SetFixedCols(int n);
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  QStringList RowTexts(int row) const;
  void SetRowTexts(int row, const QStringList& texts);
  // Current row and column.
  int Row() const { return row_; }
  void SetRow(int row);
  int Col() const { return col_; }
  void SetCol(int col);
  // Column widths in pixels; a width of -1 hides the column.
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int DefaultColWidth() const { return default_col_width_; }
  void SetDefaultColWidth(int width) { default_col_width_ = width; }
  bool RowSelect() const { return row_select_; }
  void SetRowSelect(bool on);
  bool RowMoving() const { return row_moving_; }
  void SetRowMoving(bool on) { row_moving_ = on; }
  bool Editing() const { return editing_; }
  void SetEditing(bool on);

  // Moves a row as a user's drag does and runs OnRowMoved.
  void MoveRow(int from, int to);
  void UserSelectRow(int row);
  void UserSelectCell(int col, int row);
  void UserMoveRow(int from, int to);
  void UserEditCell(int col, int row, const QString& text);

  std::function<void()> OnClick;
  std::function<void(int from, int to)> OnRowMoved;
  std::function<void(int col, int row, bool& can_select)> OnSelectCell;
  std::function<void(int col, int row, const QString& text)> OnSetEditText;

 private:
  int col_count_ = 5;
  int fixed_rows_ = 1;
  int fixed_cols_ = 1;
  int row_ = 1;
  int col_ = 1;
  int default_col_width_ = 64;
  bool row_select_ = false;
  bool row_moving_ = false;
  bool editing_ = false;
  std::vector<QStringList> cells_ = std::vector<QStringList>(5);
  std::vector<int> col_widths_;
};

// The list of the machine's drives; on Linux its entries are mount points.
class DriveComboBox : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QStringList Items() const { return items_; }
  void SetItems(const QStringList& items);
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  // The drive shown (the selected entry's text), empty for none.
  QString Drive() const;
  void SetDrive(const QString& drive);
  void UserChoose(int index);
  std::function<void()> OnChange;
  std::function<void()> OnClick;

 private:
  QStringList items_;
  int item_index_ = -1;
};

// The folder list: the path from the root down to the current folder, then the
// current folder's sub-folders. The window gives it a provider of sub-folder names.
class DirectoryListBox : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QString Directory() const { return directory_; }
  // Moves to a folder; OnChange runs when the folder changes.
  void SetDirectory(const QString& dir);
  // Re-reads the entries for the current folder from the provider.
  void Update();
  QStringList Items() const {
    Build();
    return items_;
  }
  QStringList ItemPaths() const {
    Build();
    return item_paths_;
  }
  // Entries before this index are the path down to the current folder.
  int SubFolderStart() const { return sub_start_; }
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  QString ItemPath(int index) const;

  // A user's click focuses an entry; opening it (double click, Enter) moves there.
  void UserClick(int index);
  void UserOpen(int index);

  std::function<QStringList(const QString& dir)> SubFolderProvider;
  std::function<void()> OnChange;
  std::function<void()> OnClick;

 private:
  // Makes the entries when they are first looked at after a change of folder: a run moves
  // through thousands of folders and nobody may look in between.
  void Build() const;

  QString directory_;
  QStringList sub_folders_;
  mutable QStringList items_;
  mutable QStringList item_paths_;
  mutable bool built_ = true;
  int sub_start_ = 0;
  int item_index_ = -1;
};

}  // namespace qv::form
