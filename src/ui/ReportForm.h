// The report window model: six report lists, one per page of its tab set, each with
// an item count and a size total, and the menus that act on the list of the active page.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Form.h"
#include "form/Lists.h"
#include "form/Menus.h"
#include "form/Pages.h"
#include "ui/ControlMacros.h"

namespace qv::ui {

class TReportForm1 : public form::Form {
 public:
  // Number of report lists (and pages); a list's index is its report category.
  static constexpr int kCategoryCount = 6;

  TReportForm1();

  // Page tabs; the tab index is the report category of the list shown.
  QV_CONTROL(TabSet, TabbedNotebook1);

  // The six report lists, by category.
  QV_CONTROL(ListBox, MemoAdded);
  QV_CONTROL(ListBox, MemoUpdated);
  QV_CONTROL(ListBox, MemoExcluded);
  QV_CONTROL(ListBox, MemoUnmatched);
  QV_CONTROL(ListBox, MemoMessages);
  QV_CONTROL(ListBox, MemoDeletion);

  // Counters of each page: they show ItemCount and SizeTotal.
  QV_CONTROL(Label, AddedItemCount);
  QV_CONTROL(Label, AddedFileSizeTotal);
  QV_CONTROL(Label, UpdatedItemCount);
  QV_CONTROL(Label, UpdatedFileSizeTotal);
  QV_CONTROL(Label, ExcludedItemCount);
  QV_CONTROL(Label, ExcludedFileSizeTotal);
  QV_CONTROL(Label, UnMatchedItemCount);
  QV_CONTROL(Label, UnMatchedFileSizeTotal);
  QV_CONTROL(Label, MessagesItemCount);
  QV_CONTROL(Label, MessagesFileSizeTotal);
  QV_CONTROL(Label, DeletionItemCount);
  QV_CONTROL(Label, DeletionFileSizeTotal);

  // Caption labels in front of the counters, per page.
  QV_CONTROL(Label, AddedCountCaption);
  QV_CONTROL(Label, AddedSizeCaption);
  QV_CONTROL(Label, UpdatedCountCaption);
  QV_CONTROL(Label, UpdatedSizeCaption);
  QV_CONTROL(Label, ExcludedCountCaption);
  QV_CONTROL(Label, ExcludedSizeCaption);
  QV_CONTROL(Label, UnMatchedCountCaption);
  QV_CONTROL(Label, UnMatchedSizeCaption);
  QV_CONTROL(Label, MessagesCountCaption);
  QV_CONTROL(Label, MessagesSizeCaption);
  QV_CONTROL(Label, DeletionCountCaption);
  QV_CONTROL(Label, DeletionSizeCaption);

  // Bottom panel with the close button; hidden text buffer for Copy and Print.
  QV_CONTROL(Panel, BottomPanel);
  QV_CONTROL(Button, Button1);
  QV_CONTROL(ListBox, Memo1);

  // Main menu: File, Edit, View.
  QV_CONTROL(Menu, MainMenu1);
  QV_CONTROL(MenuItem, File1);
  QV_CONTROL(MenuItem, LoadReport1);
  QV_CONTROL(MenuItem, SaveAs1);
  QV_CONTROL(MenuItem, N1);
  QV_CONTROL(MenuItem, Print1);
  QV_CONTROL(MenuItem, N2);
  QV_CONTROL(MenuItem, Close1);
  QV_CONTROL(MenuItem, Hide1);
  QV_CONTROL(MenuItem, Edit1);
  QV_CONTROL(MenuItem, Copy1);
  QV_CONTROL(MenuItem, N3);
  QV_CONTROL(MenuItem, Delete1);
  QV_CONTROL(MenuItem, N4);
  QV_CONTROL(MenuItem, SelectAll1);
  QV_CONTROL(MenuItem, UnSelectAll1);
  QV_CONTROL(MenuItem, N5);
  QV_CONTROL(MenuItem, ClearList1);
  QV_CONTROL(MenuItem, View1);
  QV_CONTROL(MenuItem, Font1);

  // Pop-up menu of the six lists (same commands as the Edit menu).
  QV_CONTROL(Menu, PopupMenu1);
  QV_CONTROL(MenuItem, Copy2);
  QV_CONTROL(MenuItem, N6);
  QV_CONTROL(MenuItem, Delete2);
  QV_CONTROL(MenuItem, N7);
  QV_CONTROL(MenuItem, SelectAll2);
  QV_CONTROL(MenuItem, UnSelectAll2);
  QV_CONTROL(MenuItem, N8);
  QV_CONTROL(MenuItem, ClearList2);

  // Per list: its entries name members of a zip archive (shown in red). Only the
  // Added, Updated and UnMatched lists ever get it.
  bool ArchiveMark[kCategoryCount] = {};
  // Sets a list's archive mark and shows it: red text in the list and its two counters.
  void SetArchiveMark(int category, bool on);

  // The controls of one category (0..5); out-of-range categories are a program error.
  form::ListBox& List(int category);
  form::Label& ItemCountLabel(int category);
  form::Label& SizeTotalLabel(int category);
  static QString PageCaption(int category);

  // A list's item count and the total of its entries' sizes; the two labels show them.
  int64_t ItemCount(int category) const { return item_count_.at(category); }
  int64_t SizeTotal(int category) const { return size_total_.at(category); }
  void SetItemCount(int category, int64_t count);
  void SetSizeTotal(int category, int64_t total);
  // The counters a report file carries: each label shows the file's text as it stands, and
  // its figure is that text's number (0 when it is none).
  void SetCountersFromText(int category, const QString& count, const QString& total);

  // The column headings of a list, one per field of its entries (none for the Messages list,
  // whose entries are plain messages), and the heading line laid out as an entry is.
  // With `sort_field`, that heading carries a mark of the order (up or down).
  static QStringList Headings(int category);
  static QString HeadingLine(int category, int sort_field = 0, bool descending = false);
  // The column a list is sorted by (a field number from 1, 0: the order entries came in)
  // and whether from the largest down.
  int SortField[kCategoryCount] = {};
  bool SortDescending[kCategoryCount] = {};
  // The list's revision right after it was sorted: any later change (entries added, a report
  // file loaded) leaves it no longer sorted.
  uint64_t SortRevision[kCategoryCount] = {};
  // The column the list stands sorted by now, 0 when none.
  int SortedBy(int category) {
    return SortRevision[category] == List(category).Revision() ? SortField[category] : 0;
  }
  // A click on a column heading of a list (wired by the main window).
  std::function<void(int category, int field)> OnColumnClick;
  void UserColumnClick(int category, int field) {
    if (OnColumnClick) OnColumnClick(category, field);
  }

 private:
  void InitControls();
  std::array<int64_t, kCategoryCount> item_count_ = {};
  std::array<int64_t, kCategoryCount> size_total_ = {};
};

}  // namespace qv::ui
