// Qt's keys and modifiers in the terms of the control model (the classic virtual-key
// numbers and shift flags the handlers compare with).
#pragma once

#include <QKeyEvent>

#include "form/Control.h"

namespace qv::widgets {

// The model's key code for a Qt key; 0 for a key the model has no code for.
int ModelKey(int qt_key);
form::ShiftState ModelShift(Qt::KeyboardModifiers modifiers);
form::MouseButton ModelButton(Qt::MouseButton button);

}  // namespace qv::widgets
