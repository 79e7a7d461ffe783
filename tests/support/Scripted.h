// Test doubles for the toolkit services: message boxes answered from a queue,
// dialogs answered from a queue, and a way to run the event loop until something
// has happened.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "form/Services.h"

namespace qv::test {

struct ShownBox {
  QString text;
  form::MsgType type;
  form::MsgButtons buttons;
  form::ModalResult answer;
};

// Answers boxes from a queue; with the queue empty it takes the headless answer.
class ScriptedMessageBoxes : public form::MessageBoxes {
 public:
  form::ModalResult MessageDlg(const QString& text, form::MsgType type, form::MsgButtons buttons,
                               form::ModalResult fallback) override;
  void ShowError(const QString& text) override { errors.push_back(text); }

  void Answer(form::ModalResult answer) { answers.push_back(answer); }
  // Texts of every box shown, in order.
  std::vector<QString> Texts() const;

  std::deque<form::ModalResult> answers;
  std::vector<ShownBox> shown;
  std::vector<QString> errors;
  // Called for each box before it is answered (a test may press Stop here).
  std::function<void(const ShownBox&)> on_show;
};

class ScriptedDialogs : public form::Dialogs {
 public:
  std::optional<QString> OpenFile(const form::FileDialogOptions& o) override;
  std::optional<QString> SaveFile(const form::FileDialogOptions& o) override;
  std::optional<form::Font> ChooseFont(const form::Font& current) override;
  bool Print(const form::PrintJob& job) override;
  std::optional<QString> SelectFolder(const QString& start, bool offer_create) override;

  std::deque<std::optional<QString>> open_answers, save_answers, folder_answers;
  std::deque<std::optional<form::Font>> font_answers;
  bool print_answer = true;
  std::vector<form::FileDialogOptions> open_asked, save_asked;
  // The folder each folder dialog started from.
  std::vector<QString> folder_asked;
  std::vector<form::PrintJob> printed;
};

// Installs scripted services for the life of a test and puts the previous back.
class ScriptedServices {
 public:
  ScriptedServices();
  ~ScriptedServices();

 private:
  // Declared first: the references below are made while these are filled.
  std::unique_ptr<form::MessageBoxes> old_boxes_;
  std::unique_ptr<form::Dialogs> old_dialogs_;
  std::unique_ptr<form::Application> old_app_;
  std::unique_ptr<form::Clipboard> old_clip_;

 public:
  ScriptedMessageBoxes& boxes;
  ScriptedDialogs& dialogs;
};

// Runs the event loop until `done` holds or `timeout_ms` has passed; returns `done()`.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 5000);

// A QCoreApplication for tests that need an event loop (created once per process).
void EnsureCoreApplication();

}  // namespace qv::test
