#include "batch/DelTimer.h"

#include "batch/Startup.h"
#include "form/Services.h"

namespace qv::ui {

namespace {

constexpr auto kCaption = "Quorvane Notice";
constexpr auto kLine1 = "Automatic batch operation will";
constexpr auto kLine2 = "begin in";
constexpr auto kLine3 = "seconds.";
constexpr auto kContinue = "&C&ontinue";
constexpr auto kStop = "&Stop";
constexpr auto kExit = "E&xit";
constexpr int kTickMs = 1000;
constexpr int kWidth = 300;
constexpr int kHeight = 160;

QString T(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TDelayTimer::TDelayTimer(form::Form& main) : form::Form(QStringLiteral("DelayTimer")), main_(main) {
  SetCaption(T(kCaption));
  SetStayOnTop(true);
  SetWidth(kWidth);
  SetHeight(kHeight);
  form::Font bold;
  bold.bold = true;
  for (auto [label, text] : {std::pair{&Label1, kLine1}, {&Label2, kLine2}, {&Label3, kLine3}}) {
    label->SetCaption(T(text));
    label->SetFont(bold);
  }
  form::Font big = bold;
  big.size = 24;
  big.color = form::Color::Red;
  SecCount.SetFont(big);
  Button1.SetCaption(T(kContinue));
  Button1.SetDefault(true);
  Button2.SetCaption(T(kStop));
  Button3.SetCaption(T(kExit));
  Timer1.SetInterval(kTickMs);
  Timer1.SetTimerEnabled(false);
  SetTag(kNormalMode);
  OnShow = [this] { FormShow(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Button1.OnClick = [this] { Button1Click(); };
  Button2.OnClick = [this] { Button2Click(); };
  Button3.OnClick = [this] { Button3Click(); };
}

TDelayTimer::Outcome TDelayTimer::Execute(int seconds) {
  exit_chosen_ = false;
  seconds_left_ = seconds;
  SecCount.SetCaption(QString::number(seconds_left_));
  Hide();
  Timer1.SetTimerEnabled(true);
  BringToFront();
  if (OnCount) OnCount(seconds);
  const form::ModalResult result = ShowModal();
  Timer1.SetTimerEnabled(false);
  return result == form::ModalResult::Ok ? Outcome::Continue : Outcome::Stop;
}

void TDelayTimer::FormShow() {
  SetLeft(main_.Left() + main_.Width() / 2 - Width() / 2);
  SetTop(main_.Top() + main_.Height() / 2 - Height() / 2);
}

void TDelayTimer::Timer1Timer() {
  SecCount.SetCaption(QString::number(--seconds_left_));
  if (OnCount) OnCount(seconds_left_);
  if (seconds_left_ >= 1) return;
  Timer1.SetTimerEnabled(false);
  SetModalResult(form::ModalResult::Ok);
}

void TDelayTimer::Button1Click() { SetModalResult(form::ModalResult::Ok); }

void TDelayTimer::Button2Click() { SetModalResult(form::ModalResult::Cancel); }

void TDelayTimer::Button3Click() {
  // The user chose to end the program instead of running.
  exit_chosen_ = true;
  Timer1.SetTimerEnabled(false);
  form::Services::App().Terminate(batch::kExitOk);
  SetModalResult(form::ModalResult::Abort);
}

}  // namespace qv::ui
