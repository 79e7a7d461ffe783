// The custom text window: shows the lines of "Custom1.TXT" from the program folder, opened
// from the Help menu item that carries the file's first line.
#pragma once

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Form.h"
#include "form/Lists.h"
#include "ui/ControlMacros.h"

namespace qv::ui {

class TfrmCustomText : public form::Form {
 public:
  TfrmCustomText();

  QV_CONTROL(ListBox, ListBox1);
  QV_CONTROL(Panel, Panel1);
  QV_CONTROL(Button, Button1);
};

}  // namespace qv::ui
