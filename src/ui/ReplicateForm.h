// The replicate notice: explains what replication does and sets how long the later
// deletion warning counts down. The number of seconds is not kept here: it lives on
// the "Delete Unmatched" check box (its tag), which this notice reads and writes.
#pragma once

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Form.h"
#include "ui/ControlMacros.h"

namespace qv::ui {

class TReplicateForm : public form::Form {
 public:
  explicit TReplicateForm(form::CheckBox& delay_holder);

  // Shows the notice modally; true when closed with OK (the delay was stored).
  bool Execute();

  QV_CONTROL(Label, Label1);
  QV_CONTROL(Label, Label2);
  QV_CONTROL(Label, Label3);
  QV_CONTROL(Label, Label21);
  QV_CONTROL(Edit, Edit1);
  QV_CONTROL(Label, Label32);
  QV_CONTROL(Button, Button1);
  QV_CONTROL(Button, Button2);

 private:
  void FormShow();
  void Button1Click();
  form::CheckBox& delay_holder_;
};

}  // namespace qv::ui
