/*
 * Holds one current object per service and hands out references to it, starting with the headless
 * versions. Install() swaps an object in and gives the old one back to the caller. The rest is the
 * shared application behaviour: the main loop with its exit code, and the busy state reported to
 * one process-wide observer.
 */
#include "form/Services.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "form/Form.h"
#include "form/Headless.h"

namespace qv::form {

namespace {
struct Installed {
  std::unique_ptr<MessageBoxes> messages = std::make_unique<HeadlessMessageBoxes>();
  std::unique_ptr<Dialogs> dialogs = std::make_unique<HeadlessDialogs>();
  std::unique_ptr<Clipboard> clipboard = std::make_unique<HeadlessClipboard>();
  std::unique_ptr<Application> app = std::make_unique<HeadlessApplication>();
};
// Built on first call, so a service can be used even during the start-up of other static objects.
Installed& Current() {
  static Installed installed;
  return installed;
}
// Kept outside Application so that the observer survives an Install() of another one.
std::function<void(bool)>& BusyObserver() {
  static std::function<void(bool)> observer;
  return observer;
}
}  // namespace

MessageBoxes& Services::Messages() { return *Current().messages; }
Dialogs& Services::Dialog() { return *Current().dialogs; }
Clipboard& Services::Clip() { return *Current().clipboard; }
Application& Services::App() { return *Current().app; }

// References from Messages() point at the installed object itself, so one taken earlier stays good
// only while the caller keeps the returned pointer. A null must not be installed, since Messages()
// dereferences it.
std::unique_ptr<MessageBoxes> Services::Install(std::unique_ptr<MessageBoxes> s) {
  std::swap(s, Current().messages);
  return s;
}
std::unique_ptr<Dialogs> Services::Install(std::unique_ptr<Dialogs> s) {
  std::swap(s, Current().dialogs);
  return s;
}
std::unique_ptr<Clipboard> Services::Install(std::unique_ptr<Clipboard> s) {
  std::swap(s, Current().clipboard);
  return s;
}
std::unique_ptr<Application> Services::Install(std::unique_ptr<Application> s) {
  std::swap(s, Current().app);
  return s;
}

ModalResult DefaultAnswer(MsgButtons buttons, ModalResult fallback) {
  // Returned even when the box has no such button.
  if (fallback != ModalResult::None) return fallback;
  static const std::pair<MsgButton, ModalResult> kOrder[] = {
      {kMbYes, ModalResult::Yes},       {kMbOk, ModalResult::Ok},
      {kMbAbort, ModalResult::Abort},   {kMbRetry, ModalResult::Retry},
      {kMbIgnore, ModalResult::Ignore}, {kMbNo, ModalResult::No},
      {kMbCancel, ModalResult::Cancel},
  };
  // The first match wins: No with Cancel gives No, and an empty set falls through to Ok.
  for (const auto& [button, result] : kOrder) {
    if (buttons & button) return result;
  }
  return ModalResult::Ok;
}

void Application::ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::Terminate(int exit_code) {
  terminated_ = true;
  exit_code_ = exit_code;
  // Only a running main loop is told to quit: telling Qt while none runs would make every
  // later modal loop of the process return at once.
  if (running_ && QCoreApplication::instance()) QCoreApplication::exit(exit_code);
}

int Application::Run() {
  // A Terminate() that came before the loop started still counts: its code is returned without
  // entering exec().
  if (terminated_) return exit_code_;
  if (!QCoreApplication::instance()) return exit_code_;
  running_ = true;
  QCoreApplication::exec();
  running_ = false;
  return exit_code_;
}

void Application::SetBusy(bool on) {
  // Calls do not nest: after two with true, a single false ends the busy state.
  if (busy_ == on) return;
  busy_ = on;
  if (BusyObserver()) BusyObserver()(on);
}

void Application::SetBusyObserver(std::function<void(bool busy)> observer) {
  BusyObserver() = std::move(observer);
}

void Application::ModalStarted(Form& form) {
  if (OnModalStarted) OnModalStarted(form);
}

}  // namespace qv::form
