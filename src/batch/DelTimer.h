// The delay notice: a countdown shown before an unattended run, with Continue, Stop and
// Exit. Left alone it continues by itself when the count reaches zero.
#pragma once

#include <functional>

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Form.h"
#include "form/Timer.h"
#include "ui/ControlMacros.h"

namespace qv::ui {

class TDelayTimer : public form::Form {
 public:
  // Outcomes of the notice.
  enum class Outcome { Continue, Stop };
  // Modes kept in the tag.
  static constexpr int kMinimizedMode = 1;
  static constexpr int kNormalMode = 2;

  // `main` is the window the notice centres on.
  explicit TDelayTimer(form::Form& main);

  // Shows the notice modally, counting down from `seconds`.
  Outcome Execute(int seconds);

  QV_CONTROL(Label, Label1);
  QV_CONTROL(Label, Label2);
  QV_CONTROL(Label, SecCount);
  QV_CONTROL(Label, Label3);
  QV_CONTROL(Button, Button1);
  QV_CONTROL(Button, Button2);
  QV_CONTROL(Button, Button3);
  QV_CONTROL(Timer, Timer1);

  void FormShow();
  void Timer1Timer();
  void Button1Click();
  void Button2Click();
  void Button3Click();

  // Told every time the count changes (the headless face shows it on a terminal).
  std::function<void(int seconds)> OnCount;
  // True after Exit: the program is ending.
  bool ExitChosen() const { return exit_chosen_; }

 private:
  form::Form& main_;
  bool exit_chosen_ = false;
  int seconds_left_ = 0;  // SecCount shows it
};

}  // namespace qv::ui
