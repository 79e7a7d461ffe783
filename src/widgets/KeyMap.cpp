/*
 * Translates Qt keys, modifiers and mouse buttons into the model's values, through three
 * independent functions that share no state.
 */
#include "widgets/KeyMap.h"

#include <QHash>

namespace qv::widgets {

// Letters, digits and F1 to F12 are consecutive in Qt, so an offset from the start of the run
// gives the code: F5 is 112 + 4 = 116. The other keys come from a table built on the first call,
// where Return and the keypad's Enter share one code.
int ModelKey(int qt_key) {
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return 112 + (qt_key - Qt::Key_F1);
  static const QHash<int, int> kKeys = {
      {Qt::Key_Backspace, 8},
      {Qt::Key_Tab, 9},
      {Qt::Key_Return, form::kKeyReturn},
      {Qt::Key_Enter, form::kKeyReturn},
      {Qt::Key_Shift, 16},
      {Qt::Key_Control, 17},
      {Qt::Key_Alt, 18},
      {Qt::Key_Escape, form::kKeyEscape},
      {Qt::Key_Space, 32},
      {Qt::Key_PageUp, 33},
      {Qt::Key_PageDown, 34},
      {Qt::Key_End, 35},
      {Qt::Key_Home, 36},
      {Qt::Key_Left, 37},
      {Qt::Key_Up, 38},
      {Qt::Key_Right, 39},
      {Qt::Key_Down, 40},
      {Qt::Key_Insert, 45},
      {Qt::Key_Delete, form::kKeyDelete},
  };
  return kKeys.value(qt_key, 0);
}

// Flags add up, so Ctrl+Shift gives both; other modifiers are dropped.
form::ShiftState ModelShift(Qt::KeyboardModifiers modifiers) {
  form::ShiftState shift = form::kShiftNone;
  if (modifiers & Qt::ShiftModifier) shift |= form::kShift;
  if (modifiers & Qt::AltModifier) shift |= form::kAlt;
  if (modifiers & Qt::ControlModifier) shift |= form::kCtrl;
  return shift;
}

form::MouseButton ModelButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton:
      return form::MouseButton::Right;
    case Qt::MiddleButton:
      return form::MouseButton::Middle;
    // Extra buttons, and no button, also count as left.
    default:
      return form::MouseButton::Left;
  }
}

}  // namespace qv::widgets
