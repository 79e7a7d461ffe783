// The tie between one control of the model and the Qt object that shows it. The
// control's state shows in the widget as soon as it changes; a user's action in the
// widget calls the control's User* method, so its handler runs exactly once. Updating
// the widget from the model never calls back into the model.
#pragma once

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "form/Control.h"

class QMouseEvent;

namespace qv::widgets {

class FormBinder;

class Binding : public QObject {
  Q_OBJECT
 public:
  Binding(form::Control& control, QObject& view, FormBinder& binder);
  ~Binding() override;

  // The control, or null once it has been destroyed.
  form::Control* Model() const { return control_; }
  QObject* View() const { return view_; }
  QWidget* Widget() const { return qobject_cast<QWidget*>(view_.data()); }
  FormBinder& Binder() const { return binder_; }

  // Shows the control's state in the widget.
  void Refresh();

 protected:
  // Kind-specific part of Refresh: model state into the widget.
  virtual void Apply() = 0;
  // Enabled, visible, font and colour, common to every kind.
  void ApplyCommon();
  bool Updating() const { return updating_; }
  // Runs a user's action on the live control, then shows its state again (the model
  // may have refused or changed what the widget did).
  template <class F>
  void UserAction(F&& action) {
    if (updating_ || !control_) return;
    action();
    Refresh();
  }
  // Input events of `target` (the widget or a part of it) reach the control's key,
  // mouse and pop-up handling.
  void ForwardEvents(QObject* target);
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Hooks for kinds that handle some input themselves; true consumes the event.
  virtual bool OnMousePress(QMouseEvent* event) { return false; }
  virtual void OnMouseRelease(QMouseEvent* event) {}
  virtual bool OnMouseDoubleClick(QMouseEvent* event) { return false; }
  virtual bool OnNavigationKey(int qt_key, Qt::KeyboardModifiers modifiers) { return false; }
  // Called when a hidden widget shows (kinds that defer work while hidden).
  virtual void OnShown() {}

  // Whether ApplyCommon sets the widget's visibility (top-level windows do it themselves).
  bool apply_visibility_ = true;

 private:
  void ApplyHint(QWidget& w);
  bool KeyEvent(QEvent* event);
  bool MouseEvent(QEvent* event);

  form::Control* control_;
  QPointer<QObject> view_;
  FormBinder& binder_;
  bool updating_ = false;
  QFont base_font_;
  QPalette base_palette_;
  bool colored_ = false;
  bool font_applied_ = false;
  bool show_hint_ = false;  // the layout lets this widget show its hint as a tip
  form::Font applied_font_;
};

}  // namespace qv::widgets
