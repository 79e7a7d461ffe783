#include "widgets/Binding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "form/Services.h"
#include "widgets/FormBinder.h"
#include "widgets/KeyMap.h"
#include "widgets/Style.h"

namespace qv::widgets {

namespace {
// Layout properties a .ui file may give a widget.
constexpr auto kPopupMenuProperty = "popupMenu";
constexpr auto kShowHintProperty = "showHint";
constexpr auto kElideProperty = "elide";
}  // namespace

Binding::Binding(form::Control& control, QObject& view, FormBinder& binder)
    : control_(&control), view_(&view), binder_(binder) {
  connect(&control, &form::Control::changed, this, &Binding::Refresh);
  connect(&control, &QObject::destroyed, this, [this] { control_ = nullptr; });
  if (QWidget* w = Widget()) {
    base_font_ = w->font();
    base_palette_ = w->palette();
    show_hint_ = w->property(kShowHintProperty).toBool();
    ForwardEvents(w);
  }
}

Binding::~Binding() = default;

void Binding::Refresh() {
  if (!control_ || !view_ || updating_) return;
  updating_ = true;
  Apply();
  updating_ = false;
}

void Binding::ApplyCommon() {
  QWidget* w = Widget();
  if (!w || !control_) return;
  const bool enabled = control_->Enabled();
  // The control's own state is the widget's explicit one: a child of a disabled group is
  // disabled with it, yet must still be disabled in its own right, or it wakes up with the
  // group.
  if (w->testAttribute(Qt::WA_ForceDisabled) == enabled) w->setEnabled(enabled);
  if (apply_visibility_ && w->isHidden() == control_->Visible()) {
    w->setVisible(control_->Visible());
  }
  // Fonts and colours are worked out again only when the model's font changes.
  const form::Font model_font = control_->GetFont();
  if (font_applied_ && model_font == applied_font_) {
    ApplyHint(*w);
    return;
  }
  font_applied_ = true;
  applied_font_ = model_font;
  const QFont font = ToQFont(model_font, base_font_);
  if (w->font() != font) w->setFont(font);
  // Only text colours the model asks for are touched; other kinds keep their own palette.
  const QColor color = ToQColor(model_font.color);
  if (color.isValid() || colored_) {
    QPalette palette = w->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, role, color.isValid() ? color : base_palette_.color(group, role));
      }
    }
    if (w->palette() != palette) w->setPalette(palette);
    colored_ = color.isValid();
  }
  ApplyHint(*w);
}

void Binding::ApplyHint(QWidget& w) {
  if (show_hint_ && w.toolTip() != control_->Hint()) {
    w.setToolTip(control_->Hint());
  }
}

void Binding::ForwardEvents(QObject* target) {
  if (!target) return;
  target->installEventFilter(this);
  if (QWidget* w = qobject_cast<QWidget*>(target); w && w->property(kPopupMenuProperty).isValid()) {
    // Right button presses and releases reach the widget itself; the pop-up opens on
    // the release, after the control's own mouse-up handling.
    w->setContextMenuPolicy(Qt::PreventContextMenu);
  }
}

bool Binding::eventFilter(QObject* watched, QEvent* event) {
  if (!control_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // Only the focused part answers, so a key that a child passes on to its parent
      // reaches the model once.
      if (watched != QApplication::focusWidget()) return false;
      return KeyEvent(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return MouseEvent(event);
    case QEvent::Enter:
    case QEvent::Leave:
      binder_.PointerMoved();
      return false;
    case QEvent::ToolTip:
      // Pop-up tips follow the application's switch (the status line shows hints anyway).
      return !form::Services::App().ShowHint();
    case QEvent::ContextMenu:
      return Widget() && Widget()->property(kPopupMenuProperty).isValid();
    case QEvent::Show:
      if (watched == view_) OnShown();
      return false;
    case QEvent::Resize:
      if (watched == view_ && Widget()->property(kElideProperty).toBool()) Refresh();
      return false;
    default:
      return false;
  }
}

bool Binding::KeyEvent(QEvent* event) {
  auto* key_event = static_cast<QKeyEvent*>(event);
  const int model_key = ModelKey(key_event->key());
  const form::ShiftState shift = ModelShift(key_event->modifiers());
  if (event->type() == QEvent::KeyRelease) {
    if (key_event->isAutoRepeat() || model_key == 0) return false;
    int key = model_key;
    control_->UserKeyUp(key, shift);
    return key == 0;
  }
  if (model_key != 0) {
    int key = model_key;
    control_->UserKeyDown(key, shift);
    if (!control_ || key == 0) return true;
    if ((key == form::kKeyReturn || key == form::kKeyEscape) && binder_.DialogKey(key)) {
      return true;
    }
  }
  return OnNavigationKey(key_event->key(), key_event->modifiers());
}

bool Binding::MouseEvent(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const form::MouseButton button = ModelButton(mouse->button());
  const form::ShiftState shift = ModelShift(mouse->modifiers());
  const QPoint pos = mouse->position().toPoint();
  QWidget* w = Widget();
  const bool has_popup = w && w->property(kPopupMenuProperty).isValid();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const bool consumed = OnMousePress(mouse);
      if (control_) control_->UserMouseDown(button, shift, pos.x(), pos.y());
      return consumed || (has_popup && button == form::MouseButton::Right);
    }
    case QEvent::MouseButtonRelease:
      OnMouseRelease(mouse);
      if (!control_) return false;
      control_->UserMouseUp(button, shift, pos.x(), pos.y());
      if (has_popup && button == form::MouseButton::Right && control_) {
        binder_.OpenPopup(w, mouse->globalPosition().toPoint());
        return true;
      }
      return false;
    case QEvent::MouseButtonDblClick:
      if (OnMouseDoubleClick(mouse)) return true;
      if (button == form::MouseButton::Left) control_->UserDblClick();
      return false;
    default:
      return false;
  }
}

}  // namespace qv::widgets
