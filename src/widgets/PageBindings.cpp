// Tab sets and page areas.
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>

#include "widgets/Bindings.h"
#include "widgets/FormBinder.h"

namespace qv::widgets {

namespace {
// Name of the dynamic property through which a tab bar says which QStackedWidget, by object name,
// shows its pages.
constexpr auto kPageStackProperty = "pageStack";
}  // namespace

TabSetBinding::TabSetBinding(form::TabSet& tabs, QTabBar& view, FormBinder& binder)
    : Binding(tabs, view, binder), tabs_(tabs), view_(view) {
  // A tab chosen from the keyboard; clicks go straight to the model (OnMousePress).
  connect(&view, &QTabBar::currentChanged, this, [this](int index) {
    // Apply() changes tabs through the same QTabBar, which emits currentChanged again; without
    // this check such a change would come back as a choice by the user.
    if (Updating()) return;
    UserAction([this, index] { tabs_.UserClickTab(index); });
  });
  Refresh();
}

bool TabSetBinding::OnMousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const int index = view_.tabAt(event->position().toPoint());
  if (index >= 0) UserAction([this, index] { tabs_.UserClickTab(index); });
  // A left press beside the tabs (tabAt gives -1) selects nothing but still counts as handled.
  return true;
}

void TabSetBinding::Apply() {
  ApplyCommon();
  // The bar is adjusted in place: going from five tabs to three drops the last two, renames those
  // that differ and keeps the rest.
  const QStringList tabs = tabs_.Tabs();
  while (view_.count() > tabs.size()) view_.removeTab(view_.count() - 1);
  for (int i = 0; i < tabs.size(); ++i) {
    if (i >= view_.count()) {
      view_.addTab(tabs[i]);
    } else if (view_.tabText(i) != tabs[i]) {
      view_.setTabText(i, tabs[i]);
    }
  }
  // Set after the tabs are in place, because adding or removing tabs can move the bar's current
  // index by itself.
  if (view_.currentIndex() != tabs_.TabIndex()) view_.setCurrentIndex(tabs_.TabIndex());
  const QString stack_name = view_.property(kPageStackProperty).toString();
  if (stack_name.isEmpty() || !Binder().Root()) return;
  if (auto* stack = Binder().Root()->findChild<QStackedWidget*>(stack_name)) {
    if (tabs_.TabIndex() >= 0 && tabs_.TabIndex() < stack->count()) {
      stack->setCurrentIndex(tabs_.TabIndex());
    }
  }
}

NotebookBinding::NotebookBinding(form::Notebook& book, QStackedWidget& view, FormBinder& binder)
    : Binding(book, view, binder), book_(book), view_(view) {
  Refresh();
}

void NotebookBinding::Apply() {
  ApplyCommon();
  const int index = book_.PageIndex();
  // A page index outside the stack leaves the page that is showing.
  if (index >= 0 && index < view_.count() && view_.currentIndex() != index) {
    view_.setCurrentIndex(index);
  }
}

}  // namespace qv::widgets
