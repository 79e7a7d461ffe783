#include "widgets/ReportListView.h"

#include <QBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QToolTip>

#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"

namespace qv::widgets {

namespace {

constexpr auto kFolderColumnProperty = "folderColumn";
const QString kCutMark = QStringLiteral("...");
// The entries' left margin, as the list box draws them.
constexpr int kTextMargin = 3;

QTextOption TabOption(const TabLayout& tabs) {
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
  option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return option;
}

// The longest start of `text` that fits `room` pixels together with the cut mark.
QString CutToFit(const QFontMetrics& metrics, const QString& text, int room) {
  const int mark = metrics.horizontalAdvance(kCutMark);
  qsizetype low = 0;
  qsizetype high = text.size();
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(text.left(middle)) + mark <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return text.left(low) + kCutMark;
}

// Draws the report entries, their folder cut to the visible width, and answers tooltips over a
// cut folder with the whole of it. Entries that fit are drawn by the list's own delegate.
class FolderColumnDelegate : public QStyledItemDelegate {
 public:
  FolderColumnDelegate(QListView& view, const ListBoxModel& model, QAbstractItemDelegate* plain)
      : QStyledItemDelegate(&view), view_(&view), model_(model), plain_(plain) {
    // Installed after the list's own filter, so it sees tooltip events first: the whole
    // folder is the entry's text, not a hint, and shows whether or not hints are on.
    view.viewport()->installEventFilter(this);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const FolderColumn folder = Layout(option.rect, index);
    if (!folder.present || !folder.Cut()) {
      if (plain_) return plain_->paint(painter, option, index);
      return QStyledItemDelegate::paint(painter, option, index);
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = BeginEntryText(painter, opt, model_);
    const QRect rect = opt.rect.adjusted(kTextMargin, 0, 0, 0);
    const QString shown = line.left(line.lastIndexOf(u'\t') + 1) + folder.shown;
    painter->drawText(
        QRect(rect.topLeft(), QSize(std::max(rect.width(), model_.Extent()), rect.height())), shown,
        TabOption(model_.Tabs()));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (plain_) return plain_->sizeHint(option, index);
    return QStyledItemDelegate::sizeHint(option, index);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !view_ || watched != view_->viewport()) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    if (!index.isValid()) return false;
    const QRect rect = view_->visualRect(index);
    const FolderColumn folder = Layout(rect, index);
    const int x = help->pos().x() - rect.left() - kTextMargin;
    if (!folder.present || !folder.Cut() || x < folder.left) return false;
    QToolTip::showText(help->globalPos(), folder.full, view_->viewport(), rect);
    return true;
  }

 private:
  FolderColumn Layout(const QRect& item_rect, const QModelIndex& index) const {
    // The entry's rectangle starts left of the viewport when the list is scrolled; what
    // shows ends at the viewport's right edge.
    const int visible = view_->viewport()->width() - item_rect.left() - kTextMargin;
    return LayOutFolderColumn(QFontMetrics(model_.Font()), model_.Tabs(),
                              index.data(Qt::DisplayRole).toString(), visible);
  }

  QPointer<QListView> view_;
  const ListBoxModel& model_;
  QPointer<QAbstractItemDelegate> plain_;
};

// The headings of one report list: one line drawn as the list draws an entry, in its font
// made bold, moving with the list when it is scrolled sideways.
class ReportHeading : public QWidget {
 public:
  ReportHeading(QListView& view, const ListBoxModel& model, ui::TReportForm1& report, int category,
                QWidget* parent)
      : QWidget(parent), view_(&view), model_(model), report_(&report), category_(category) {
    setObjectName(QStringLiteral("_heading") + report.List(category).Name());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(view.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    connect(&report.List(category), &form::Control::changed, this, [this] { update(); });
  }

  QSize sizeHint() const override {
    const QFontMetrics metrics(HeadingFont());
    return {0, metrics.height() + 2 * kHeadingPadding};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = rect();
    style()->drawControl(QStyle::CE_HeaderEmptyArea, &option, &painter, this);
    if (!report_) return;
    painter.setFont(HeadingFont());
    painter.setPen(palette().color(QPalette::ButtonText));
    const QRect text_rect(Origin(), 0, std::max(width(), model_.Extent()) + kTextMargin, height());
    painter.drawText(text_rect, Line(), TabOption(model_.Tabs()));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !report_) return;
    const int x = event->position().toPoint().x() - Origin();
    const int field = HeadingFieldAt(QFontMetrics(HeadingFont()), model_.Tabs(), Line(), x);
    if (field > 0) report_->UserColumnClick(category_, field);
  }

 private:
  static constexpr int kHeadingPadding = 2;

  QFont HeadingFont() const {
    QFont font = model_.Font();
    font.setBold(true);
    return font;
  }
  // Where the line starts: where the entries' text starts, less the list's sideways scroll.
  int Origin() const { return kTextMargin - (view_ ? view_->horizontalScrollBar()->value() : 0); }
  QString Line() const {
    return ui::TReportForm1::HeadingLine(category_, report_->SortedBy(category_),
                                         report_->SortDescending[category_]);
  }

  QPointer<QListView> view_;
  const ListBoxModel& model_;
  QPointer<ui::TReportForm1> report_;
  int category_;
};

}  // namespace

FolderColumn LayOutFolderColumn(const QFontMetrics& metrics, const TabLayout& tabs,
                                const QString& line, int visible) {
  FolderColumn folder;
  const qsizetype last_tab = line.lastIndexOf(u'\t');
  if (last_tab < 0) return folder;
  folder.present = true;
  folder.left = TabbedTextWidth(metrics, tabs, line.left(last_tab + 1), 0);
  folder.full = line.mid(last_tab + 1);
  const int room = visible - folder.left;
  folder.shown = metrics.horizontalAdvance(folder.full) <= room
                     ? folder.full
                     : CutToFit(metrics, folder.full, room);
  return folder;
}

int HeadingFieldAt(const QFontMetrics& metrics, const TabLayout& tabs, const QString& line, int x) {
  if (line.isEmpty() || x < 0) return 0;
  // A column runs from its heading's start to the next one's.
  int field = 1;
  for (qsizetype tab = line.indexOf(u'\t'); tab >= 0; tab = line.indexOf(u'\t', tab + 1)) {
    if (x < TabbedTextWidth(metrics, tabs, line.left(tab + 1), 0)) break;
    ++field;
  }
  return field;
}

void InstallReportHeadings(FormWindow& window) {
  auto* report = dynamic_cast<ui::TReportForm1*>(window.Model());
  if (!report) return;
  for (int category = 0; category < ui::TReportForm1::kCategoryCount; ++category) {
    if (ui::TReportForm1::Headings(category).isEmpty()) continue;
    auto* view = window.findChild<QListView*>(report->List(category).Name());
    auto* model = view ? qobject_cast<ListBoxModel*>(view->model()) : nullptr;
    auto* layout = view && view->parentWidget()
                       ? qobject_cast<QBoxLayout*>(view->parentWidget()->layout())
                       : nullptr;
    if (!model || !layout) continue;
    layout->insertWidget(0,
                         new ReportHeading(*view, *model, *report, category, view->parentWidget()));
  }
}

void InstallFolderColumns(FormWindow& window) {
  for (QListView* view : window.findChildren<QListView*>()) {
    if (!view->property(kFolderColumnProperty).toBool()) continue;
    auto* model = qobject_cast<ListBoxModel*>(view->model());
    if (!model) continue;
    view->setItemDelegate(new FolderColumnDelegate(*view, *model, view->itemDelegate()));
  }
}

}  // namespace qv::widgets
