/*
 * User clicks pass through the User* methods, which ignore a disabled or hidden control and then
 * share the program's own path. A setter stores a new value, signals the views, and only then runs
 * any OnClick, so the handler reads the new state.
 */
#include "form/Buttons.h"

#include "form/Form.h"

namespace qv::form {

void CheckBox::SetChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  Changed();
  if (OnClick) OnClick();
}

void CheckBox::UserClick() {
  if (!Enabled() || !Visible()) return;
  SetChecked(!checked_);
}

RadioButton::RadioButton(const QString& name, Form* owner, RadioButtonGroup* group)
    : Control(name, owner), group_(group) {
  if (group_) group_->Add(this);
}

// Runs no OnClick, which lets SetChecked switch off the rest of the group silently.
void RadioButton::SetState(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  Changed();
}

void RadioButton::SetChecked(bool on) {
  if (!on) {
    SetState(false);
    return;
  }
  if (checked_) return;
  // The others go off first, so the views are not shown two buttons on at once.
  if (group_) {
    for (RadioButton* other : group_->Buttons()) {
      if (other != this) other->SetState(false);
    }
  }
  SetState(true);
  if (OnClick) OnClick();
}

void RadioButton::UserClick() {
  if (!Enabled() || !Visible()) return;
  SetChecked(true);
}

void RadioGroup::SetItems(const QStringList& items) {
  if (items_ == items) return;
  items_ = items;
  // With item 2 selected, a new list of two items leaves -1, and OnClick does not run.
  if (item_index_ >= items_.size()) item_index_ = -1;
  Changed();
}

void RadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= items_.size()) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed();
  if (OnClick) OnClick();
}

void RadioGroup::UserSelect(int index) {
  if (!Enabled() || !Visible()) return;
  SetItemIndex(index);
}

void Button::Click() {
  if (OnClick) OnClick();
  // Read after the handler, so a result the handler sets still counts.
  if (modal_result_ != ModalResult::None && Owner()) Owner()->SetModalResult(modal_result_);
}

void Button::UserClick() {
  if (!Enabled() || !Visible()) return;
  Click();
}

void Button::SetDefault(bool on) {
  if (default_ == on) return;
  default_ = on;
  Changed();
}

void Button::SetCancel(bool on) {
  if (cancel_ == on) return;
  cancel_ = on;
  Changed();
}

void SpeedButton::SetDown(bool on) {
  if (down_ == on) return;
  down_ = on;
  Changed();
}

}  // namespace qv::form
