// The windows of the program: which .ui layout shows which form model, and how the
// window is framed. A form gets its window the first time it is needed (the program's
// start for the lasting windows, the start of a modal loop for the small dialogs that
// are made where they are used).
#pragma once

#include <QStringList>

#include "form/Form.h"

namespace qv::ui {
class TMainSyncForm;
}

namespace qv::widgets {

class FormWindow;

// The window of a form, made on first use; null for a form without a layout.
FormWindow* EnsureWindow(form::Form& form);
// The window a form already has, or null.
FormWindow* WindowOf(const form::Form& form);
// Names of the forms that have a layout.
QStringList LaidOutForms();

// The windows of the main window and of the windows it holds from the start (report,
// about, delay notice, custom text).
void CreateProgramWindows(ui::TMainSyncForm& main);

}  // namespace qv::widgets
