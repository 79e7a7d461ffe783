// Labels, framed panels and percentage bars.
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>

#include "widgets/Bindings.h"
#include "widgets/DisplayPacer.h"
#include "widgets/Style.h"

namespace qv::widgets {

namespace {
constexpr auto kElideProperty = "elide";

// While the program is busy a display control changes for every file: its view is brought up
// to date with the others a few dozen times a second (see DisplayPacer).
bool HeldBack(Binding& binding) {
  return DisplayPacer::Instance().Defer(&binding, [&binding] { binding.Refresh(); });
}
}  // namespace

LabelBinding::LabelBinding(form::Control& label, QLabel& view, FormBinder& binder)
    : Binding(label, view, binder), view_(view) {
  // Captions are plain text: file names may hold "<" or "&".
  view.setTextFormat(Qt::PlainText);
  Refresh();
}

void LabelBinding::Apply() {
  if (HeldBack(*this)) return;
  ApplyCommon();
  const QString caption = Model()->Caption();
  // A picture label keeps its picture while the model gives it no caption.
  if (caption.isEmpty() && !view_.pixmap().isNull()) return;
  QString shown = caption;
  if (view_.property(kElideProperty).toBool()) {
    // Long paths are shortened in the middle so both ends stay readable.
    shown = QFontMetrics(view_.font()).elidedText(caption, Qt::ElideMiddle, view_.width());
  }
  if (view_.text() != shown) view_.setText(shown);
}

PanelBinding::PanelBinding(form::Panel& panel, QWidget& view, FormBinder& binder)
    : Binding(panel, view, binder), panel_(panel), view_(view) {
  Refresh();
}

void PanelBinding::Apply() {
  if (HeldBack(*this)) return;
  ApplyCommon();
  if (auto* box = qobject_cast<QGroupBox*>(&view_); box && box->title() != panel_.Caption()) {
    box->setTitle(panel_.Caption());
  }
}

GaugeBinding::GaugeBinding(form::Gauge& gauge, QProgressBar& view, FormBinder& binder)
    : Binding(gauge, view, binder), gauge_(gauge), view_(view) {
  view.setTextVisible(true);
  view.setFormat(QStringLiteral("%p%"));
  view.setAlignment(Qt::AlignCenter);
  Refresh();
}

void GaugeBinding::Apply() {
  if (HeldBack(*this)) return;
  ApplyCommon();
  if (view_.minimum() != gauge_.MinValue() || view_.maximum() != gauge_.MaxValue()) {
    view_.setRange(gauge_.MinValue(), std::max(gauge_.MinValue(), gauge_.MaxValue()));
  }
  if (view_.value() != gauge_.Progress()) {
    // A progress bar repaints itself at once when its value changes; asked to update
    // instead, it is painted with the rest of the window.
    const bool updates = view_.updatesEnabled();
    if (updates) view_.setUpdatesEnabled(false);
    view_.setValue(gauge_.Progress());
    if (updates) view_.setUpdatesEnabled(true);
  }
  const QColor bar = ToQColor(gauge_.ForeColor());
  if (bar.isValid() && view_.palette().color(QPalette::Highlight) != bar) {
    QPalette palette = view_.palette();
    palette.setColor(QPalette::Highlight, bar);
    view_.setPalette(palette);
  }
}

SplitterBinding::SplitterBinding(form::Splitter& splitter, QSplitter& view, FormBinder& binder)
    : Binding(splitter, view, binder), splitter_(splitter), view_(view) {
  view.setChildrenCollapsible(false);
  connect(&view, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = view_.sizes();
    applied_ = sizes;
    UserAction([this, sizes] { splitter_.UserSetSizes(sizes); });
  });
  Refresh();
}

void SplitterBinding::Apply() {
  ApplyCommon();
  const QList<int> sizes = splitter_.Sizes();
  if (sizes.isEmpty() || sizes == applied_) return;
  applied_ = sizes;
  view_.setSizes(sizes);
}

}  // namespace qv::widgets
