#include "widgets/ListModel.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

#include "engine/RunTypes.h"
#include "platform/QtText.h"
#include "widgets/DisplayPacer.h"

namespace qv::widgets {

namespace {
constexpr int kStandardTabStop = 32;    // dialog units
constexpr int kDialogUnitsPerChar = 4;  // dialog units per average character width
constexpr int kTextMargin = 3;
// Held-back changes of a list beyond which one reset tells the views of them more cheaply.
constexpr size_t kMaxHeldChanges = 256;
// Field widths kept for measuring entries; the cache starts over when full.
constexpr qsizetype kMaxKnownSegments = 4096;

// The average character width the dialog units are based on.
int AverageCharWidth(const QFontMetrics& metrics) {
  static const QString kAlphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2;
}

// What an entry shows. A listed file's entry is a bare name: all of it is shown escaped, a tab
// or a line end included. Other lines (the report lists') are fields between tabs, each shown
// escaped, so their columns stay; their names were escaped when the line was made.
QString Shown(const form::ListBox& list, int row) {
  const QString& text = list.Text(row);
  if (list.Data(row).type() == typeid(engine::TFileData)) return DisplayText(text);
  if (!text.contains(u'\t')) return DisplayText(text);
  QStringList fields = text.split(u'\t');
  for (QString& field : fields) field = DisplayText(field);
  return fields.join(u'\t');
}

// The width of a line whose segments between tabs are `segment_width(start, length)` wide.
template <class SegmentWidth>
int TabbedWidth(const QFontMetrics& metrics, const TabLayout& tabs, const QString& text,
                SegmentWidth&& segment_width) {
  const int distance =
      std::max(1, tabs.distance > 0 ? tabs.distance : metrics.averageCharWidth() * 8);
  int x = 0;
  qsizetype start = 0;
  while (true) {
    const qsizetype tab = text.indexOf('\t', start);
    const qsizetype length = (tab < 0 ? text.size() : tab) - start;
    x += segment_width(start, length);
    if (tab < 0) return x;
    auto next = std::upper_bound(tabs.positions.begin(), tabs.positions.end(), x);
    if (next != tabs.positions.end()) {
      x = *next;
    } else {
      x = (x / distance + 1) * distance;
    }
    start = tab + 1;
  }
}

QTextOption OptionFor(const TabLayout& tabs) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  if (tabs.positions.empty()) {
    option.setTabStopDistance(tabs.distance);
  } else {
    QList<QTextOption::Tab> stops;
    for (int position : tabs.positions)
      stops.append(QTextOption::Tab(position, QTextOption::LeftTab));
    option.setTabs(stops);
  }
  return option;
}
}  // namespace

TabLayout TabLayoutFor(const QFont& font, const std::vector<int>& stops) {
  // A horizontal dialog unit is a quarter of the font's average character width.
  const int base_unit = AverageCharWidth(QFontMetrics(font));
  auto to_pixels = [&](int units) { return std::max(1, units * base_unit / kDialogUnitsPerChar); };
  TabLayout layout;
  if (stops.size() <= 1) {
    layout.distance = to_pixels(stops.empty() ? kStandardTabStop : stops.front());
    return layout;
  }
  for (int stop : stops) layout.positions.push_back(to_pixels(stop));
  return layout;
}

int TabbedTextWidth(const QFont& font, const TabLayout& tabs, const QString& text) {
  return TabbedTextWidth(QFontMetrics(font), tabs, text, 0);
}

int TabbedTextWidth(const QFontMetrics& metrics, const TabLayout& tabs, const QString& text,
                    int fixed_pitch) {
  // Segment by segment: cheaper than laying the whole line out, and the same stops as
  // the delegate draws with. A fixed-pitch font (the report lists) needs no shaping.
  return TabbedWidth(metrics, tabs, text, [&](qsizetype start, qsizetype length) {
    return fixed_pitch > 0 ? int(length) * fixed_pitch
                           : metrics.horizontalAdvance(text.mid(start, length));
  });
}

ListBoxModel::ListBoxModel(form::ListBox& list, QObject* parent)
    : QAbstractListModel(parent), list_(&list), metrics_(QApplication::font()) {
  connect(&list, &form::ListBox::itemsInserted, this, &ListBoxModel::Inserted);
  connect(&list, &form::ListBox::itemsRemoved, this, &ListBoxModel::Removed);
  connect(&list, &form::ListBox::itemsReset, this, &ListBoxModel::Reset);
  connect(&list, &QObject::destroyed, this, [this] {
    beginResetModel();
    list_ = nullptr;
    shown_count_ = 0;
    pending_.clear();
    pending_reset_ = false;
    widths_.clear();
    endResetModel();
  });
  font_ = QApplication::font();
  metrics_ = QFontMetrics(font_);
  tabs_ = TabLayoutFor(font_, list.TabStops());
  shown_count_ = list.Count();
  SetExtent(Remeasure());
}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !list_) return 0;
  return shown_count_;
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (!list_ || !index.isValid() || index.row() >= shown_count_ || index.row() >= list_->Count()) {
    return {};
  }
  if (role == Qt::DisplayRole) return Shown(*list_, index.row());
  return {};
}

void ListBoxModel::SetLayout(const QFont& font, const TabLayout& tabs) {
  if (font == font_ && tabs.distance == tabs_.distance && tabs.positions == tabs_.positions) {
    return;
  }
  font_ = font;
  metrics_ = QFontMetrics(font_);
  fixed_pitch_ = QFontInfo(font_).fixedPitch() ? metrics_.horizontalAdvance(QLatin1Char('M')) : 0;
  tabs_ = tabs;
  segment_widths_.clear();
  const int widest = Remeasure();
  SetExtent(size_after_del_ ? widest : std::max(widest, extent_));
  emit dataChanged(index(0), index(std::max(0, rowCount() - 1)));
}

void ListBoxModel::Inserted(int index, int count) {
  // The widths follow the list at once (the entries are at hand now); only the views wait.
  // A relisting that is still to be told measures everything anyway.
  if (!pending_reset_) {
    for (int i = index; i < index + count; ++i) {
      const int width = Measure(Shown(*list_, i));
      widths_.insert(widths_.begin() + i, width);
      pending_widest_ = std::max(pending_widest_, width);
    }
  }
  Hold({true, index, count});
}

void ListBoxModel::Removed(int index, int count) {
  if (!pending_reset_) {
    for (int i = 0; i < count && index < static_cast<int>(widths_.size()); ++i) {
      widest_gone_ = widest_gone_ || widths_[index] >= extent_;
      widths_.erase(widths_.begin() + index);
    }
  }
  Hold({false, index, count});
}

void ListBoxModel::Reset() {
  pending_reset_ = true;
  pending_.clear();
  HoldOrShow();
}

void ListBoxModel::Hold(const Change& change) {
  if (!pending_reset_) {
    Change* last = pending_.empty() ? nullptr : &pending_.back();
    if (last && change.insert && last->insert && change.index >= last->index &&
        change.index <= last->index + last->count) {
      // Inserted inside or next to the rows inserted just before: one block of new rows.
      last->count += change.count;
    } else if (last && !change.insert && !last->insert && change.index == last->index) {
      last->count += change.count;  // removing on from the same place
    } else if (last && !change.insert && !last->insert &&
               change.index + change.count == last->index) {
      last->index = change.index;  // removing backwards
      last->count += change.count;
    } else if (pending_.size() >= kMaxHeldChanges) {
      // Scattered changes: one reset tells the views of all of them more cheaply.
      pending_reset_ = true;
      pending_.clear();
    } else {
      pending_.push_back(change);
    }
  }
  HoldOrShow();
}

void ListBoxModel::HoldOrShow() {
  if (!DisplayPacer::Instance().Defer(this, [this] { ShowPending(); })) ShowPending();
}

void ListBoxModel::ShowPending() {
  if (!HasPending()) return;
  if (pending_reset_) {
    pending_reset_ = false;
    pending_.clear();
    beginResetModel();
    shown_count_ = list_ ? list_->Count() : 0;
    const int widest = Remeasure();
    endResetModel();
    pending_widest_ = 0;
    widest_gone_ = false;
    SetExtent(size_after_del_ ? widest : std::max(widest, extent_));
    return;
  }
  std::vector<Change> changes;
  changes.swap(pending_);
  for (const Change& change : changes) {
    const int last = change.index + change.count - 1;
    if (change.insert) {
      beginInsertRows({}, change.index, last);
      shown_count_ += change.count;
      endInsertRows();
    } else {
      beginRemoveRows({}, change.index, last);
      shown_count_ -= change.count;
      endRemoveRows();
    }
  }
  int extent = std::max(extent_, pending_widest_);
  if (size_after_del_ && widest_gone_) {
    extent = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
  }
  pending_widest_ = 0;
  widest_gone_ = false;
  SetExtent(extent);
}

int ListBoxModel::Measure(const QString& text) {
  if (fixed_pitch_ > 0) return TabbedTextWidth(metrics_, tabs_, text, fixed_pitch_);
  // A run's report entries repeat most of their fields (the folder, the dates, the action):
  // each distinct field is shaped once.
  return TabbedWidth(metrics_, tabs_, text, [&](qsizetype start, qsizetype length) {
    const QString segment = text.mid(start, length);
    if (auto found = segment_widths_.constFind(segment); found != segment_widths_.cend()) {
      return *found;
    }
    if (segment_widths_.size() >= kMaxKnownSegments) segment_widths_.clear();
    const int width = metrics_.horizontalAdvance(segment);
    segment_widths_.insert(segment, width);
    return width;
  });
}

int ListBoxModel::Remeasure() {
  widths_.clear();
  int widest = 0;
  const int count = list_ ? list_->Count() : 0;
  for (int i = 0; i < count; ++i) {
    widths_.push_back(Measure(Shown(*list_, i)));
    widest = std::max(widest, widths_.back());
  }
  return widest;
}

void ListBoxModel::SetExtent(int extent) {
  if (extent == extent_) return;
  extent_ = extent;
  emit extentChanged(extent_);
}

TabTextDelegate::TabTextDelegate(const ListBoxModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QString BeginEntryText(QPainter* painter, QStyleOptionViewItem opt, const ListBoxModel& model) {
  const QString text = opt.text;
  opt.text.clear();
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  painter->save();
  const bool selected = opt.state & QStyle::State_Selected;
  const QPalette::ColorGroup group =
      (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(model.Font());
  return text;
}

void TabTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = BeginEntryText(painter, opt, model_);
  QRect rect = opt.rect.adjusted(kTextMargin, 0, 0, 0);
  rect.setWidth(std::max(rect.width(), model_.Extent() + kTextMargin));
  QTextOption text_option = OptionFor(model_.Tabs());
  text_option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  painter->drawText(rect, text, text_option);
  painter->restore();
}

QSize TabTextDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  const QFontMetrics metrics(model_.Font());
  return {model_.Extent() + 2 * kTextMargin, metrics.height() + 1};
}

}  // namespace qv::widgets
