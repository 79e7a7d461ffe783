// The about window: the program's name and version. At start-up it is the start-up display:
// it counts down two seconds, hides itself and hands over to the command line.
#pragma once

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Form.h"
#include "form/Timer.h"
#include "ui/ControlMacros.h"

namespace qv::ui {

class TMainSyncForm;

class TAboutBox : public form::Form {
 public:
  explicit TAboutBox(TMainSyncForm& main);

  QV_CONTROL(Label, App_Name);
  QV_CONTROL(Label, Label5);
  QV_CONTROL(Panel, Image1);
  QV_CONTROL(Label, Label4);
  QV_CONTROL(Label, Label3);
  QV_CONTROL(Panel, ProgramIcon);
  QV_CONTROL(Button, CloseAboutDB);
  QV_CONTROL(Label, SecCount);  // hidden: shows the start-up display's seconds left
  QV_CONTROL(Timer, Timer1);

  void FormShow();
  void Timer1Timer();
  void CloseAboutDBClick();

 private:
  TMainSyncForm& main_;
  int seconds_left_ = 0;
};

}  // namespace qv::ui
