// Which binding ties which kind of control to which kind of Qt object.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

#include "widgets/Bindings.h"

namespace qv::widgets {

namespace {

// Turns a failed qobject_cast at the call site into a null result: the cast yields null when the
// view is of the wrong class, and no binding is built. Past the check both pointers can be
// dereferenced, which the binding constructors need because they take references.
template <class B, class C, class W>
std::unique_ptr<Binding> Bind(C* control, W* widget, FormBinder& binder) {
  if (!control || !widget) return nullptr;
  return std::make_unique<B>(*control, *widget, binder);
}

// A menu item may be laid out as a plain action or as a whole submenu. For a submenu the binding
// drives the menu's own menuAction(), while the view handed on stays the QMenu, so Widget() finds
// a widget there but is null for a plain action.
std::unique_ptr<Binding> BindMenuItem(form::MenuItem& item, QObject& view, FormBinder& binder) {
  if (auto* action = qobject_cast<QAction*>(&view)) {
    return std::make_unique<MenuItemBinding>(item, *action, view, binder);
  }
  if (auto* menu = qobject_cast<QMenu*>(&view)) {
    return std::make_unique<MenuItemBinding>(item, *menu->menuAction(), view, binder);
  }
  return nullptr;
}

}  // namespace

// The first control kind that matches decides. If its view does not fit, the result is null and
// later kinds are not tried, so a CheckBox laid out as a QLabel gets no binding. The caller owns
// the result.
std::unique_ptr<Binding> MakeBinding(form::Control& control, QObject& view, FormBinder& binder) {
  // Must come before the widget cast: a QAction is a QObject but not a QWidget, so the check below
  // would reject it.
  if (auto* item = dynamic_cast<form::MenuItem*>(&control))
    return BindMenuItem(*item, view, binder);
  auto* w = qobject_cast<QWidget*>(&view);
  if (!w) return nullptr;
  form::Control* c = &control;
  if (auto* menu = dynamic_cast<form::Menu*>(c)) {
    if (!qobject_cast<QMenuBar*>(w) && !qobject_cast<QMenu*>(w)) return nullptr;
    return std::make_unique<MenuBinding>(*menu, *w, binder);
  }
  if (auto* box = dynamic_cast<form::CheckBox*>(c)) {
    return Bind<CheckBoxBinding>(box, qobject_cast<QCheckBox*>(w), binder);
  }
  if (auto* radio = dynamic_cast<form::RadioButton*>(c)) {
    return Bind<RadioButtonBinding>(radio, qobject_cast<QRadioButton*>(w), binder);
  }
  if (auto* group = dynamic_cast<form::RadioGroup*>(c)) {
    return Bind<RadioGroupBinding>(group, qobject_cast<QGroupBox*>(w), binder);
  }
  if (auto* speed = dynamic_cast<form::SpeedButton*>(c)) {
    return Bind<SpeedButtonBinding>(speed, qobject_cast<QToolButton*>(w), binder);
  }
  if (auto* button = dynamic_cast<form::Button*>(c)) {
    return Bind<ButtonBinding>(button, qobject_cast<QPushButton*>(w), binder);
  }
  if (auto* edit = dynamic_cast<form::Edit*>(c)) {
    return Bind<EditBinding>(edit, qobject_cast<QLineEdit*>(w), binder);
  }
  if (auto* combo = dynamic_cast<form::ComboBox*>(c)) {
    return Bind<ComboBoxBinding>(combo, qobject_cast<QComboBox*>(w), binder);
  }
  if (auto* drives = dynamic_cast<form::DriveComboBox*>(c)) {
    return Bind<DriveComboBoxBinding>(drives, qobject_cast<QComboBox*>(w), binder);
  }
  // Wants the very QListWidget that the ListBox branch below refuses.
  if (auto* folders = dynamic_cast<form::DirectoryListBox*>(c)) {
    return Bind<DirectoryListBinding>(folders, qobject_cast<QListWidget*>(w), binder);
  }
  if (auto* list = dynamic_cast<form::ListBox*>(c)) {
    // A list widget keeps its own items; a list box needs a plain list view.
    if (qobject_cast<QListWidget*>(w)) return nullptr;
    return Bind<ListBoxBinding>(list, qobject_cast<QListView*>(w), binder);
  }
  if (auto* grid = dynamic_cast<form::StringGrid*>(c)) {
    return Bind<StringGridBinding>(grid, qobject_cast<QTableWidget*>(w), binder);
  }
  if (auto* gauge = dynamic_cast<form::Gauge*>(c)) {
    return Bind<GaugeBinding>(gauge, qobject_cast<QProgressBar*>(w), binder);
  }
  if (auto* tabs = dynamic_cast<form::TabSet*>(c)) {
    return Bind<TabSetBinding>(tabs, qobject_cast<QTabBar*>(w), binder);
  }
  if (auto* book = dynamic_cast<form::Notebook*>(c)) {
    return Bind<NotebookBinding>(book, qobject_cast<QStackedWidget*>(w), binder);
  }
  if (auto* splitter = dynamic_cast<form::Splitter*>(c)) {
    return Bind<SplitterBinding>(splitter, qobject_cast<QSplitter*>(w), binder);
  }
  if (auto* label = dynamic_cast<form::Label*>(c)) {
    // Naming form::Control as C passes the label as its base, so labels and text panels share one
    // Bind instantiation.
    return Bind<LabelBinding, form::Control>(label, qobject_cast<QLabel*>(w), binder);
  }
  // The QLabel test has to precede PanelBinding, which accepts any widget but shows a caption only
  // in a QGroupBox; a status line bound that way would stay without its text.
  if (auto* panel = dynamic_cast<form::Panel*>(c)) {
    // A text panel (the status line) is a framed label; other panels are frames.
    if (auto* text = qobject_cast<QLabel*>(w)) {
      return Bind<LabelBinding, form::Control>(panel, text, binder);
    }
    return std::make_unique<PanelBinding>(*panel, *w, binder);
  }
  return nullptr;
}

}  // namespace qv::widgets
