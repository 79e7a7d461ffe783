// Check boxes, radio buttons, radio groups and push buttons.
#pragma once

#include <QStringList>
#include <vector>

#include "form/Control.h"

namespace qv::form {

// Setting Checked by program runs OnClick exactly when the check changes; a user's
// click toggles an enabled box and runs the same handler.
class CheckBox : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  void UserClick();
  std::function<void()> OnClick;

 private:
  bool checked_ = false;
};

class RadioButton;

// The buttons of one group: exactly one of them is on once any has been set.
class RadioButtonGroup {
 public:
  void Add(RadioButton* button) { buttons_.push_back(button); }
  const std::vector<RadioButton*>& Buttons() const { return buttons_; }

 private:
  std::vector<RadioButton*> buttons_;
};

// Set on by program or by the user: the others of the group go off without their
// handlers, then this button's OnClick runs. Setting it off by program runs nothing.
class RadioButton : public Control {
  Q_OBJECT
 public:
  RadioButton(const QString& name, Form* owner, RadioButtonGroup* group);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  void UserClick();
  RadioButtonGroup* Group() const { return group_; }
  std::function<void()> OnClick;

 private:
  void SetState(bool on);
  RadioButtonGroup* group_ = nullptr;
  bool checked_ = false;
};

// A framed group of radio items; ItemIndex changed runs OnClick.
class RadioGroup : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QStringList Items() const { return items_; }
  void SetItems(const QStringList& items);
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  void UserSelect(int index);
  std::function<void()> OnClick;

 private:
  QStringList items_;
  int item_index_ = -1;
};

enum class ModalResult : int {
  None = 0,
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7,
};

// A push button. Click() by program always runs the handler; a user's click only on
// an enabled, visible button. A button with a modal result closes its modal form.
class Button : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  void Click();
  void UserClick();
  bool Default() const { return default_; }
  void SetDefault(bool on);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on);
  ModalResult GetModalResult() const { return modal_result_; }
  void SetModalResult(ModalResult result) { modal_result_ = result; }
  std::function<void()> OnClick;

 private:
  bool default_ = false;
  bool cancel_ = false;
  ModalResult modal_result_ = ModalResult::None;
};

// A two-state button with a picture: Down is its state.
class SpeedButton : public Button {
  Q_OBJECT
 public:
  using Button::Button;
  bool Down() const { return down_; }
  void SetDown(bool on);
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool on) { allow_all_up_ = on; }
  QString Glyph() const { return glyph_; }
  void SetGlyph(const QString& glyph) { glyph_ = glyph; }

 private:
  bool down_ = false;
  bool allow_all_up_ = true;
  QString glyph_;
};

}  // namespace qv::form
