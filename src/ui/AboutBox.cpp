/*
 * Fills the about window and gives it two ways to run, chosen in FormShow by whether the main
 * window is visible. With the main window hidden, the timer counts down, hides this window and
 * passes control to the main window's CheckForAppArguments. With it visible, the timer stays off
 * and the button ends the display.
 */
#include "ui/AboutBox.h"

#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

constexpr auto kCaption = "About QUORVANE.EXE";
constexpr auto kAppName = "Quorvane Version 3.4 for Win95/NT, December 12, 1996";
constexpr auto kDescription =
    "------  Keeps a target folder in step with its source folder  ------";
constexpr auto kVersion = "Quorvane Folder Synchronizer Version Number: " QV_VERSION;
constexpr auto kDisclaimer =
    "This program is provided as it is. No warranty, implied or otherwise, is given for use "
    "of this product.\n\nUser assumes all responsibility for any data loss or damage.";
constexpr auto kOk = "&Ok";
constexpr int kWidth = 451;
constexpr int kHeight = 300;
constexpr int kTickMs = 1000;
constexpr int kStartupSeconds = 2;

}  // namespace

TAboutBox::TAboutBox(TMainSyncForm& main) : form::Form(QStringLiteral("AboutBox")), main_(main) {
  SetStayOnTop(true);
  SetWidth(kWidth);
  SetHeight(kHeight);
  Timer1.SetInterval(kTickMs);
  Timer1.SetTimerEnabled(false);
  SecCount.SetVisible(false);
  CloseAboutDB.SetDefault(true);
  CloseAboutDB.SetCancel(true);
  OnShow = [this] { FormShow(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  CloseAboutDB.OnClick = [this] { CloseAboutDBClick(); };
}

// Runs at each showing, so the place follows the main window: with Left 100 and Width 651, the
// left edge is 100 + 325 - 225 = 200. A main window whose width is still 0 is measured by
// WindowWidth instead.
void TAboutBox::FormShow() {
  SetCaption(QString::fromUtf8(kCaption));
  App_Name.SetCaption(QString::fromUtf8(kAppName));
  Label5.SetCaption(QString::fromUtf8(kDescription));
  Label4.SetCaption(QString::fromUtf8(kVersion));
  Label3.SetCaption(QString::fromUtf8(kDisclaimer));
  CloseAboutDB.SetCaption(QString::fromUtf8(kOk));
  // Centred over the main window (as wide as the user made it), level with its top.
  SetLeft(main_.Left() + (main_.Width() > 0 ? main_.Width() : main_.WindowWidth) / 2 - Width() / 2);
  SetTop(main_.Top());
  SecCount.SetVisible(false);
  if (!main_.Visible()) {
    // The start-up display: no button, two seconds, then the command line.
    CloseAboutDB.SetVisible(false);
    // Set afresh here because the ticks use the count up.
    seconds_left_ = kStartupSeconds;
    SecCount.SetCaption(QString::number(seconds_left_));
    Timer1.SetTimerEnabled(true);
  } else {
    CloseAboutDB.SetVisible(true);
    CloseAboutDB.SetEnabled(true);
    Timer1.SetTimerEnabled(false);
  }
}

// From 2, the first tick shows 1 and returns; the second reaches 0 and goes on to the hand-over.
void TAboutBox::Timer1Timer() {
  SecCount.SetCaption(QString::number(--seconds_left_));
  if (seconds_left_ >= 1) return;
  // Stopped before the hand-over, so that no later tick can start it again.
  Timer1.SetTimerEnabled(false);
  Hide();
  main_.CheckForAppArguments(this);
}

void TAboutBox::CloseAboutDBClick() {
  main_.Show();
  main_.BringToFront();
  Hide();
}

}  // namespace qv::ui
