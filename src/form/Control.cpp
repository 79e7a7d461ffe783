/*
 * Keeps the state common to all controls and passes user input to the handlers. Each setter
 * returns early on an equal value, so views hear only of real changes; the setters here run no
 * handler, which is left to the User* methods.
 */
#include "form/Control.h"

#include "form/Form.h"

namespace qv::form {

Control::Control(const QString& name, Form* owner) : owner_(owner) {
  setObjectName(name);
  // The name is already set, but the derived part is not yet built, so Register can use this only
  // as a plain Control.
  if (owner_) owner_->Register(this);
}

Control::~Control() {
  // Derived members are already destroyed here.
  if (owner_) owner_->Unregister(this);
}

void Control::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  Changed();
}

void Control::SetVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  Changed();
}

void Control::SetHint(const QString& hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Changed();
}

void Control::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void Control::SetFont(const Font& font) {
  if (font_ == font) return;
  font_ = font;
  Changed();
}

void Control::SetFontColor(Color color) {
  if (font_.color == color) return;
  font_.color = color;
  Changed();
}

void Control::SetFocused(bool on) {
  if (focused_ == on) return;
  focused_ = on;
  Changed();
}

// The handler works on the caller's key; with the control disabled the key comes back unchanged.
void Control::UserKeyDown(int& key, ShiftState shift) {
  if (enabled_ && OnKeyDown) OnKeyDown(key, shift);
}

void Control::UserKeyUp(int& key, ShiftState shift) {
  if (enabled_ && OnKeyUp) OnKeyUp(key, shift);
}

void Control::UserMouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (enabled_ && OnMouseUp) OnMouseUp(button, shift, x, y);
}

void Control::UserMouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (enabled_ && OnMouseDown) OnMouseDown(button, shift, x, y);
}

void Control::UserMouseMove(ShiftState shift, int x, int y) {
  // Pointer moves reach even a disabled control: the window changes the pointer over it.
  if (OnMouseMove) OnMouseMove(shift, x, y);
}

void Control::UserDblClick() {
  if (enabled_ && OnDblClick) OnDblClick();
}

void Control::UserFocus(bool on) {
  // Checked here as well as in SetFocused, or a repeated focus event would run OnEnter again.
  if (focused_ == on) return;
  SetFocused(on);
  if (on && OnEnter) OnEnter();
  if (!on && OnExit) OnExit();
}

}  // namespace qv::form
