// Binds a window laid out in a .ui file to its form model by name: every named widget
// and action is tied to the control of the same name by the binding of its kind.
// Names beginning with "_" or "qt_" belong to the layout (pages, internal parts).
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "form/Form.h"

class QWidget;

namespace qv::widgets {

class Binding;

class FormBinder : public QObject {
  Q_OBJECT
 public:
  FormBinder(form::Form& form, QWidget& root);
  ~FormBinder() override;

  // Ties every named object under the root to its control; run once after setupUi.
  void BindAll();

  // Named widgets and actions that found no control, and controls (other than the
  // timers, which have nothing to show) that found no widget.
  QStringList UnboundViews() const { return unbound_views_; }
  QStringList UnboundControls() const;

  // The model, or null once it has been destroyed.
  form::Form* Model() const { return form_; }
  QWidget* Root() const { return root_; }
  QObject* ViewFor(const QString& name) const { return views_.value(name, nullptr); }
  Binding* BindingFor(const QString& name) const;

  // Enter and Esc: press the form's enabled, visible default or cancel button. True
  // when a button took the key.
  bool DialogKey(int model_key);
  // Opens the pop-up menu that the widget's "popupMenu" property names, as a right
  // button release does.
  void OpenPopup(QWidget* widget, const QPoint& global_pos);
  // The pointer entered or left a bound widget: finds the controls now under it.
  void PointerMoved();
  // The controls under the pointer, innermost first (empty outside this window).
  std::vector<form::Control*> ControlsAt(QWidget* widget) const;

  // Called whenever the controls under the pointer change (hints in the status line).
  std::function<void(const std::vector<form::Control*>&)> on_hover;

 private:
  void Collect(QObject* parent);
  void BindShortCuts();
  void FocusChanged(QWidget* old_widget, QWidget* new_widget);
  Binding* BindingOfWidget(QWidget* widget) const;

  form::Form* form_;
  QWidget* root_;
  QHash<QString, QObject*> views_;
  QStringList unbound_views_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  QHash<QString, Binding*> by_name_;
  QHash<const QObject*, Binding*> by_view_;
  std::vector<form::Control*> under_pointer_;
};

}  // namespace qv::widgets
