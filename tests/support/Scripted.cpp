/*
 * Stands in for the toolkit's message boxes and dialogs, so that a test decides the answers
 * beforehand and reads afterwards what was asked. Answers leave their queues from the front, one
 * per request. ScriptedServices hands the doubles to form::Services, which owns them from then on,
 * and keeps the replaced services until its destructor puts them back. RunUntil drives the event
 * loop for work that finishes later.
 */
#include "support/Scripted.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "form/Headless.h"

namespace qv::test {

form::ModalResult ScriptedMessageBoxes::MessageDlg(const QString& text, form::MsgType type,
                                                   form::MsgButtons buttons,
                                                   form::ModalResult fallback) {
  ShownBox box{text, type, buttons, form::ModalResult::None};
  // Runs before the queue is read, so a callback that queues an answer can still decide this very
  // box. The box it sees has the answer None and is not yet in `shown`.
  if (on_show) on_show(box);
  if (!answers.empty()) {
    box.answer = answers.front();
    answers.pop_front();
  } else {
    box.answer = form::DefaultAnswer(buttons, fallback);
  }
  shown.push_back(box);
  return box.answer;
}

std::vector<QString> ScriptedMessageBoxes::Texts() const {
  std::vector<QString> out;
  for (const ShownBox& b : shown) out.push_back(b.text);
  return out;
}

namespace {
// An empty queue gives the same nullopt as a queued one, so a dialog without a scripted answer
// returns no choice instead of failing.
template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& q) {
  if (q.empty()) return std::nullopt;
  auto v = q.front();
  q.pop_front();
  return v;
}
}  // namespace

std::optional<QString> ScriptedDialogs::OpenFile(const form::FileDialogOptions& o) {
  open_asked.push_back(o);
  return Next(open_answers);
}
std::optional<QString> ScriptedDialogs::SaveFile(const form::FileDialogOptions& o) {
  save_asked.push_back(o);
  return Next(save_answers);
}
std::optional<form::Font> ScriptedDialogs::ChooseFont(const form::Font&) {
  return Next(font_answers);
}
// One standing answer serves every job, and a refused job leaves no entry in `printed`.
bool ScriptedDialogs::Print(const form::PrintJob& job) {
  if (print_answer) printed.push_back(job);
  return print_answer;
}
std::optional<QString> ScriptedDialogs::SelectFolder(const QString& start, bool) {
  folder_asked.push_back(start);
  return Next(folder_answers);
}

namespace {
ScriptedMessageBoxes* NewBoxes(std::unique_ptr<form::MessageBoxes>& old) {
  auto boxes = std::make_unique<ScriptedMessageBoxes>();
  ScriptedMessageBoxes* raw = boxes.get();
  old = form::Services::Install(std::move(boxes));
  return raw;
}
ScriptedDialogs* NewDialogs(std::unique_ptr<form::Dialogs>& old) {
  auto dialogs = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs* raw = dialogs.get();
  old = form::Services::Install(std::move(dialogs));
  return raw;
}
}  // namespace

ScriptedServices::ScriptedServices()
    : boxes(*NewBoxes(old_boxes_)), dialogs(*NewDialogs(old_dialogs_)) {
  EnsureCoreApplication();
  old_app_ = form::Services::Install(std::make_unique<form::HeadlessApplication>());
  old_clip_ = form::Services::Install(std::make_unique<form::HeadlessClipboard>());
}

// Each Install returns the double it replaces, and dropping that result destroys it, so `boxes`
// and `dialogs` must not be used afterwards.
ScriptedServices::~ScriptedServices() {
  form::Services::Install(std::move(old_boxes_));
  form::Services::Install(std::move(old_dialogs_));
  form::Services::Install(std::move(old_app_));
  form::Services::Install(std::move(old_clip_));
}

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  EnsureCoreApplication();
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // Checked only after `done`, so a condition met during the last pass still counts, even if
    // that pass ended at 5003 ms of 5000.
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

void EnsureCoreApplication() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does,
  // hence static.
  static int argc = 1;
  static char name[] = "quorvane-test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

}  // namespace qv::test
