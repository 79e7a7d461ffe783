/*
 * Pairs the views of a window with the controls of a form by object name, and then passes
 * window-wide events on to those controls. BindAll fills the name and view tables once; the
 * shortcuts, focus, pointer and pop-up code look things up in them afterwards, so it has to run
 * after the widgets exist. An event's widget is often an inner part of a control, so lookups climb
 * the parent chain until they meet a bound view or the root. The form may be destroyed before the
 * window: form_ then turns null, and the entry points that use it test it first.
 */
#include "widgets/FormBinder.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "form/Menus.h"
#include "form/Timer.h"
#include "widgets/Bindings.h"

namespace qv::widgets {

namespace {
constexpr auto kPopupMenuProperty = "popupMenu";

// Unnamed objects count as layout too, so they are neither looked up in the form nor reported as
// unbound.
bool IsLayoutName(const QString& name) {
  return name.isEmpty() || name.startsWith('_') || name.startsWith(QLatin1String("qt_"));
}

// Widgets whose children are laid out in the .ui file; every other widget is one
// control, and its children are its own parts.
bool IsContainer(const QObject* object) {
  // The exact class name is compared, not the inheritance: a table also derives from QFrame, and
  // its inner widgets must not be collected as controls.
  const QString cls = QString::fromLatin1(object->metaObject()->className());
  static const QStringList kContainers = {"QWidget",  "QFrame", "QGroupBox", "QStackedWidget",
                                          "QMenuBar", "QMenu",  "QSplitter"};
  return kContainers.contains(cls);
}

void CollectShortCuts(const std::vector<form::MenuItem*>& items, QStringList& out) {
  for (const form::MenuItem* item : items) {
    const QString key = item->ShortCut();
    // Two shortcuts with the same key in one window are ambiguous to Qt, which then does not emit
    // activated. So "Ctrl+S" and "ctrl+s" give one entry, in the spelling met first.
    if (!key.isEmpty() && !out.contains(key, Qt::CaseInsensitive)) out << key;
    CollectShortCuts(item->Items(), out);
  }
}
}  // namespace

FormBinder::FormBinder(form::Form& form, QWidget& root)
    : QObject(&root), form_(&form), root_(&root) {
  connect(&form, &QObject::destroyed, this, [this] { form_ = nullptr; });
  // This signal covers the whole application; widgets outside this window are sorted out by
  // BindingOfWidget.
  connect(qApp, &QApplication::focusChanged, this, &FormBinder::FocusChanged);
}

FormBinder::~FormBinder() = default;

void FormBinder::Collect(QObject* parent) {
  for (QObject* child : parent->children()) {
    const bool is_widget = child->isWidgetType();
    const bool is_action = qobject_cast<QAction*>(child) != nullptr;
    if (!is_widget && !is_action) continue;
    const QString name = child->objectName();
    // The first object with a name wins. A container with a layout name is left out itself, but
    // its children are still collected below.
    if (!IsLayoutName(name) && !views_.contains(name)) views_.insert(name, child);
    if (is_widget && IsContainer(child)) Collect(child);
  }
}

void FormBinder::BindAll() {
  if (!form_) return;
  Collect(root_);
  for (auto it = views_.cbegin(); it != views_.cend(); ++it) {
    form::Control* control = form_->FindControl(it.key());
    std::unique_ptr<Binding> binding =
        control ? MakeBinding(*control, *it.value(), *this) : nullptr;
    // Both a name without a control and a control for which no binding could be made end up here.
    if (!binding) {
      unbound_views_ << it.key();
      continue;
    }
    // The tables hold plain pointers; bindings_ owns the objects, and moving the unique_ptr does
    // not change their address.
    by_name_.insert(it.key(), binding.get());
    by_view_.insert(it.value(), binding.get());
    bindings_.push_back(std::move(binding));
  }
  // The hash has no fixed order, so the list is sorted to read the same each time.
  unbound_views_.sort();
  BindShortCuts();
}

void FormBinder::BindShortCuts() {
  for (form::Control* control : form_->Controls()) {
    auto* menu = dynamic_cast<form::Menu*>(control);
    // Only menus shown as a menu bar get window shortcuts; the keys of other menus are skipped.
    if (!menu || !qobject_cast<QMenuBar*>(ViewFor(menu->Name()))) continue;
    QStringList keys;
    CollectShortCuts(menu->Items(), keys);
    for (const QString& key : keys) {
      auto* shortcut = new QShortcut(QKeySequence(key), root_);
      shortcut->setContext(Qt::WindowShortcut);
      QPointer<form::Menu> model(menu);
      connect(shortcut, &QShortcut::activated, this, [model, key] {
        if (model) model->UserShortCut(key);
      });
    }
  }
}

QStringList FormBinder::UnboundControls() const {
  QStringList out;
  if (!form_) return out;
  for (form::Control* control : form_->Controls()) {
    if (dynamic_cast<form::Timer*>(control)) continue;  // nothing to show
    // Tests for a binding, not just a view, so a control whose widget could not be bound is listed
    // as well.
    if (!by_name_.contains(control->Name())) out << control->Name();
  }
  out.sort();
  return out;
}

Binding* FormBinder::BindingFor(const QString& name) const { return by_name_.value(name, nullptr); }

bool FormBinder::DialogKey(int model_key) {
  if (!form_ || (model_key != form::kKeyReturn && model_key != form::kKeyEscape)) return false;
  for (form::Control* control : form_->Controls()) {
    auto* button = dynamic_cast<form::Button*>(control);
    if (!button || !button->Enabled() || !button->Visible()) continue;
    const bool takes = model_key == form::kKeyReturn ? button->Default() : button->Cancel();
    if (!takes) continue;
    // The search ends with the first button that fits, and nothing of the form is touched after
    // the click, whose handler may change or destroy it.
    button->UserClick();
    return true;
  }
  return false;
}

void FormBinder::OpenPopup(QWidget* widget, const QPoint& global_pos) {
  if (!widget) return;
  // A widget without the property gives an empty name, which is never in the table, so no menu
  // opens.
  const QString name = widget->property(kPopupMenuProperty).toString();
  if (auto* menu = dynamic_cast<MenuBinding*>(BindingFor(name))) menu->Popup(global_pos);
}

std::vector<form::Control*> FormBinder::ControlsAt(QWidget* widget) const {
  std::vector<form::Control*> out;
  bool inside = false;
  for (QObject* o = widget; o; o = o->parent()) {
    if (Binding* b = by_view_.value(o, nullptr); b && b->Model()) out.push_back(b->Model());
    if (o == root_) {
      inside = true;
      break;
    }
  }
  // Controls are gathered before it is known whether the climb reaches the root, so those found in
  // another window are dropped here.
  if (!inside) out.clear();
  return out;
}

void FormBinder::PointerMoved() {
  if (!form_) return;
  std::vector<form::Control*> now = ControlsAt(QApplication::widgetAt(QCursor::pos()));
  // Moving about within the same controls changes nothing and is not reported.
  if (now == under_pointer_) return;
  under_pointer_ = now;
  // The control under the pointer sees the move (the pointer shape follows it), and the
  // hint of the point goes to whoever shows hints.
  if (!now.empty()) now.front()->UserMouseMove();
  if (on_hover) on_hover(now);
}

Binding* FormBinder::BindingOfWidget(QWidget* widget) const {
  for (QObject* o = widget; o; o = o->parent()) {
    if (Binding* b = by_view_.value(o, nullptr)) return b;
    if (o == root_) return nullptr;
  }
  return nullptr;
}

void FormBinder::FocusChanged(QWidget* old_widget, QWidget* new_widget) {
  if (!form_) return;
  Binding* was = old_widget ? BindingOfWidget(old_widget) : nullptr;
  Binding* now = new_widget ? BindingOfWidget(new_widget) : nullptr;
  // Focus moving between two parts of one control, such as a combo box and its line edit, is no
  // change for the model.
  if (was == now) return;
  if (was && was->Model()) was->Model()->UserFocus(false);
  if (now && now->Model()) now->Model()->UserFocus(true);
}

}  // namespace qv::widgets
