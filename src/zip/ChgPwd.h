// The password change dialog: the archive password changes only here (apart from the
// settings load and batch items), and only when the old one is given right.
#pragma once

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Form.h"
#include "ui/ControlMacros.h"

namespace qv::zip {

class TPassWordCheckForm : public form::Form {
 public:
  // `password_name` is the main window's PassWordName box, which holds the password.
  explicit TPassWordCheckForm(form::Edit& password_name);

  QV_CONTROL(Label, Label1);
  QV_CONTROL(Edit, OldPassword);
  QV_CONTROL(Label, Label2);
  QV_CONTROL(Edit, NewPassword);
  QV_CONTROL(Button, Button1);
  QV_CONTROL(Button, Button2);

  void FormShow();
  // "&Ok": takes the new password when the old one matches, else says so and stays open.
  void Button1Click();
  // "&Cancel": closes with the cancel result.
  void Button2Click();

 private:
  form::Edit& password_name_;
};

}  // namespace qv::zip
