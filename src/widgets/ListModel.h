// The Qt item model over a list box of the control model, following its fine-grained
// signals, and the delegate that draws entries with their tab stops. The model also
// keeps the list's horizontal extent: the widest entry added or inserted so far.
//
// While the program is busy the list's changes reach the views in batches: a run adds a
// report entry for every file and lists both panes for every folder, and telling a view of
// each one costs a layout pass. Entries that arrive next to each other become one insertion
// of many rows, a relisting becomes one reset, and the views hear of them a few dozen times a
// second (see DisplayPacer).
#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStyledItemDelegate>
#include <deque>
#include <vector>

#include "form/Lists.h"

namespace qv::widgets {

// Tab stops in pixels for a list box's stops in dialog units (an empty list: one stop
// every 32 units, the standard list box stops).
struct TabLayout {
  int distance = 0;            // every `distance` pixels when `positions` is empty
  std::vector<int> positions;  // explicit stops
};
TabLayout TabLayoutFor(const QFont& font, const std::vector<int>& stops_in_dialog_units);
// Width of a line of text with its tabs expanded.
int TabbedTextWidth(const QFont& font, const TabLayout& tabs, const QString& text);
// With `fixed_pitch` above 0 every character is that wide.
int TabbedTextWidth(const QFontMetrics& metrics, const TabLayout& tabs, const QString& text,
                    int fixed_pitch);

class ListBoxModel : public QAbstractListModel {
  Q_OBJECT
 public:
  ListBoxModel(form::ListBox& list, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The font and tab stops the entries are measured with.
  void SetLayout(const QFont& font, const TabLayout& tabs);
  const QFont& Font() const { return font_; }
  const TabLayout& Tabs() const { return tabs_; }
  // When false (a report list), the extent never shrinks.
  void SetSizeAfterDel(bool on) { size_after_del_ = on; }
  int Extent() const { return extent_; }

  // Tells the views of every change of the list they have not heard of yet.
  void ShowPending();
  bool HasPending() const { return pending_reset_ || !pending_.empty(); }

 signals:
  void extentChanged(int extent);

 private:
  // A run of rows inserted or removed together, in the order the list changed.
  struct Change {
    bool insert;
    int index;
    int count;
  };
  void Inserted(int index, int count);
  void Removed(int index, int count);
  void Reset();
  void Hold(const Change& change);
  void HoldOrShow();
  // The width of an entry's text with its tabs expanded.
  int Measure(const QString& text);
  // Measures every entry again; returns the widest.
  int Remeasure();
  void SetExtent(int extent);

  form::ListBox* list_;
  // Rows the views know of; the list itself may be ahead of them while changes are held.
  int shown_count_ = 0;
  std::vector<Change> pending_;
  bool pending_reset_ = false;
  int pending_widest_ = 0;    // widest entry inserted since the views last heard
  bool widest_gone_ = false;  // the widest entry was removed since then
  QFont font_;
  QFontMetrics metrics_;
  int fixed_pitch_ = 0;  // character width of a fixed-pitch font, else 0
  TabLayout tabs_;
  bool size_after_del_ = true;
  std::deque<int> widths_;
  QHash<QString, int> segment_widths_;
  int extent_ = 0;
};

// Draws the style's background of an entry (opt as initStyleOption made it) without its
// text, and readies the painter, saved, for the text in the view's colours and the list's
// font; returns the text. The caller draws it and restores the painter.
QString BeginEntryText(QPainter* painter, QStyleOptionViewItem opt, const ListBoxModel& model);

// Draws an entry's text with its tab stops over the style's item background.
class TabTextDelegate : public QStyledItemDelegate {
 public:
  TabTextDelegate(const ListBoxModel& model, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const ListBoxModel& model_;
};

}  // namespace qv::widgets
