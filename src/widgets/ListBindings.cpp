// List boxes (with multiple selection, tab stops and the horizontal extent) and the
// folder list. The model owns selection and the focused entry: clicks and navigation
// keys go to it, and the view only shows what it holds.
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "platform/QtText.h"
#include "widgets/Bindings.h"
#include "widgets/DisplayPacer.h"
#include "widgets/KeyMap.h"
#include "widgets/ListModel.h"

namespace qv::widgets {

namespace {
constexpr auto kSizeAfterDelProperty = "sizeAfterDel";
constexpr int kFolderIndent = 8;  // pixels per level of the folder list

// The entry a navigation key moves to from `current` in a list of `count` entries
// showing `page` entries at a time; -1 when the key does not navigate.
int NavigationTarget(int qt_key, int current, int count, int page) {
  if (count == 0) return -1;
  const int from = std::max(current, 0);
  switch (qt_key) {
    case Qt::Key_Up:
      return std::max(current < 0 ? 0 : from - 1, 0);
    case Qt::Key_Down:
      return std::min(current < 0 ? 0 : from + 1, count - 1);
    case Qt::Key_Home:
      return 0;
    case Qt::Key_End:
      return count - 1;
    case Qt::Key_PageUp:
      return std::max(from - page, 0);
    case Qt::Key_PageDown:
      return std::min(from + page, count - 1);
    default:
      return -1;
  }
}

int PageRows(const QAbstractItemView& view) {
  const int row_height = std::max(1, view.sizeHintForRow(0));
  return std::max(1, view.viewport()->height() / row_height - 1);
}

// The folder list draws each entry indented by its level.
class FolderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    opt.rect.adjust(index.data(Qt::UserRole).toInt() * kFolderIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, opt, index);
  }
};
}  // namespace

// ---- ListBox ----

ListBoxBinding::ListBoxBinding(form::ListBox& list, QListView& view, FormBinder& binder)
    : Binding(list, view, binder),
      list_(list),
      view_(view),
      model_(std::make_unique<ListBoxModel>(list, nullptr)) {
  const QVariant size_after_del = view.property(kSizeAfterDelProperty);
  model_->SetSizeAfterDel(!size_after_del.isValid() || size_after_del.toBool());
  view.setModel(model_.get());
  delegate_ = new TabTextDelegate(*model_, &view);
  view.setItemDelegate(delegate_);
  view.setUniformItemSizes(true);
  view.setSelectionMode(QAbstractItemView::NoSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  ForwardEvents(view.viewport());
  connect(model_.get(), &ListBoxModel::extentChanged, this, [this] { view_.doItemsLayout(); });
  connect(&list, &form::ListBox::selectionChanged, this, &ListBoxBinding::ScheduleSelectionSync);
  connect(&list, &form::ListBox::itemsReset, this, &ListBoxBinding::ScheduleSelectionSync);
  // Changes held back may reach the view as one reset, which drops the view's selection.
  connect(model_.get(), &QAbstractItemModel::modelReset, this,
          &ListBoxBinding::ScheduleSelectionSync);
  Refresh();
  SyncSelection();
}

ListBoxBinding::~ListBoxBinding() { view_.setModel(nullptr); }

void ListBoxBinding::Apply() {
  // A run adds entries one by one: the view follows a few dozen times a second.
  if (HeldBack()) return;
  // The focused entry and the selection are rows of the list as it is now.
  model_->ShowPending();
  ApplyCommon();
  // Entries are measured again only when the font or the tab stops change (Apply runs
  // for every entry a run adds).
  if (view_.font() != measured_font_ || list_.TabStops() != measured_stops_) {
    measured_font_ = view_.font();
    measured_stops_ = list_.TabStops();
    model_->SetLayout(measured_font_, TabLayoutFor(measured_font_, measured_stops_));
  }
  if (list_.ItemIndex() != shown_item_index_) {
    shown_item_index_ = list_.ItemIndex();
    const QModelIndex index = model_->index(shown_item_index_);
    view_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (index.isValid()) view_.scrollTo(index);
  }
}

void ListBoxBinding::ScheduleSelectionSync() {
  // Commands select entries one by one; the view shows the outcome once.
  if (sync_pending_) return;
  sync_pending_ = true;
  if (HeldBack()) return;
  QTimer::singleShot(0, this, [this] { ShowHeldBack(); });
}

bool ListBoxBinding::HeldBack() {
  return DisplayPacer::Instance().Defer(this, [this] { ShowHeldBack(); });
}

void ListBoxBinding::ShowHeldBack() {
  if (!sync_pending_) {
    Refresh();
    return;
  }
  SyncSelection();  // shows the rest of the list's state too
}

void ListBoxBinding::SyncSelection() {
  if (!Model()) return;
  model_->ShowPending();
  sync_pending_ = false;
  QItemSelection selection;
  const int count = list_.Count();
  for (int i = 0; i < count;) {
    if (!list_.Selected(i)) {
      ++i;
      continue;
    }
    int end = i;
    while (end + 1 < count && list_.Selected(end + 1)) ++end;
    selection.select(model_->index(i), model_->index(end));
    i = end + 1;
  }
  view_.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  shown_item_index_ = -2;
  Refresh();
}

bool ListBoxBinding::OnMousePress(QMouseEvent* event) {
  pending_row_ = -1;
  if (event->button() != Qt::LeftButton) return true;  // a right click selects nothing
  view_.setFocus(Qt::MouseFocusReason);
  const QModelIndex index = view_.indexAt(event->position().toPoint());
  if (index.isValid()) {
    const form::ShiftState shift = ModelShift(event->modifiers());
    const bool plain_or_ctrl = (shift & ~form::kCtrl) == form::kShiftNone;
    if (list_.MultiSelect() && plain_or_ctrl && index.row() < list_.Count() &&
        list_.Selected(index.row())) {
      pending_row_ = index.row();
      pending_shift_ = shift;
      pressed_at_ = event->position().toPoint();
      return true;
    }
    UserAction([this, &index, shift] { list_.UserClick(index.row(), shift); });
    SyncSelection();
  }
  return true;
}

void ListBoxBinding::OnMouseRelease(QMouseEvent* event) {
  const int row = pending_row_;
  pending_row_ = -1;
  if (row < 0 || event->button() != Qt::LeftButton || row >= list_.Count()) return;
  // A pointer that travelled as far as a drag needs was dragging, not clicking.
  if ((event->position().toPoint() - pressed_at_).manhattanLength() >=
      QApplication::startDragDistance())
    return;
  const form::ShiftState shift = pending_shift_;
  UserAction([this, row, shift] { list_.UserClick(row, shift); });
  SyncSelection();
}

bool ListBoxBinding::OnMouseDoubleClick(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) UserAction([this] { list_.UserDblClick(); });
  return true;
}

bool ListBoxBinding::OnNavigationKey(int qt_key, Qt::KeyboardModifiers modifiers) {
  const int target = NavigationTarget(qt_key, list_.ItemIndex(), list_.Count(), PageRows(view_));
  if (target < 0) return false;
  const form::ShiftState shift = ModelShift(modifiers) & form::kShift;
  UserAction([this, target, shift] { list_.UserClick(target, shift); });
  SyncSelection();
  return true;
}

// ---- DirectoryListBox ----

DirectoryListBinding::DirectoryListBinding(form::DirectoryListBox& list, QListWidget& view,
                                           FormBinder& binder)
    : Binding(list, view, binder), list_(list), view_(view) {
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setItemDelegate(new FolderDelegate(&view));
  ForwardEvents(view.viewport());
  Refresh();
}

void DirectoryListBinding::Apply() {
  // A run moves the folder list through every folder of the tree.
  if (DisplayPacer::Instance().Defer(this, [this] { Refresh(); })) return;
  ApplyCommon();
  const QStringList items = list_.Items();
  const int sub_start = list_.SubFolderStart();
  if (items != shown_items_ || sub_start != shown_sub_start_) {
    view_.clear();
    // The style makes its folder pictures from image files each time it is asked.
    if (open_icon_.isNull()) {
      open_icon_ = view_.style()->standardIcon(QStyle::SP_DirOpenIcon);
      closed_icon_ = view_.style()->standardIcon(QStyle::SP_DirIcon);
    }
    for (int i = 0; i < items.size(); ++i) {
      // The path down to the current folder, one level each, then its sub-folders
      // one level further in.
      const bool on_path = i < sub_start;
      auto* item = new QListWidgetItem(on_path ? open_icon_ : closed_icon_, DisplayText(items[i]));
      item->setData(Qt::UserRole, on_path ? i : sub_start);
      view_.addItem(item);
    }
    shown_items_ = items;
    shown_sub_start_ = sub_start;
  }
  if (view_.currentRow() != list_.ItemIndex()) {
    view_.setCurrentRow(list_.ItemIndex());
    if (QListWidgetItem* item = view_.currentItem()) view_.scrollToItem(item);
  }
}

bool DirectoryListBinding::OnMousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return true;
  view_.setFocus(Qt::MouseFocusReason);
  const QModelIndex index = view_.indexAt(event->position().toPoint());
  if (index.isValid()) UserAction([this, &index] { list_.UserClick(index.row()); });
  return true;
}

bool DirectoryListBinding::OnMouseDoubleClick(QMouseEvent* event) {
  // Opening an entry moves the list to that folder.
  const QModelIndex index = view_.indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    UserAction([this, &index] { list_.UserOpen(index.row()); });
  }
  return true;
}

bool DirectoryListBinding::OnNavigationKey(int qt_key, Qt::KeyboardModifiers) {
  if (qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter) {
    if (list_.ItemIndex() >= 0) UserAction([this] { list_.UserOpen(list_.ItemIndex()); });
    return true;
  }
  const int target =
      NavigationTarget(qt_key, list_.ItemIndex(), list_.Items().size(), PageRows(view_));
  if (target < 0) return false;
  UserAction([this, target] { list_.UserClick(target); });
  return true;
}

}  // namespace qv::widgets
