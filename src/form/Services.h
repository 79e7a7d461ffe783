// The services a window toolkit gives: message boxes, common dialogs, clipboard,
// printing and the application object. The window face installs Qt versions; the
// headless face and the tests install their own.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "form/Buttons.h"
#include "form/Control.h"

namespace qv::form {

class Form;

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

// Button sets of a message box.
enum MsgButton : unsigned {
  kMbYes = 1u << 0,
  kMbNo = 1u << 1,
  kMbOk = 1u << 2,
  kMbCancel = 1u << 3,
  kMbAbort = 1u << 4,
  kMbRetry = 1u << 5,
  kMbIgnore = 1u << 6,
};
using MsgButtons = unsigned;

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a modal box and returns the button pressed; a box closed without a button
  // answers Cancel. `fallback` is the answer to give where no box can be shown
  // (None: the first button of the set in the order Yes, OK, Abort, Retry, Ignore, No, Cancel).
  virtual ModalResult MessageDlg(const QString& text, MsgType type, MsgButtons buttons,
                                 ModalResult fallback = ModalResult::None) = 0;
  // The application's own error box (for conversion errors and the like).
  virtual void ShowError(const QString& text) = 0;
};

struct FileDialogOptions {
  QString title;
  QString filter;  // "Sync Files (*.SNC)|*.SNC|All Files (*.*)|*.*"
  int filter_index = 1;
  QString default_ext;
  QString initial_dir;
  QString file_name;
  bool must_exist = false;
  bool overwrite_prompt = false;
};

struct PrintJob {
  QString title;
  QStringList lines;
  Font font;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<QString> OpenFile(const FileDialogOptions& options) = 0;
  virtual std::optional<QString> SaveFile(const FileDialogOptions& options) = 0;
  virtual std::optional<Font> ChooseFont(const Font& current) = 0;
  // Shows the print dialog and prints; false when cancelled or no printer.
  virtual bool Print(const PrintJob& job) = 0;
  // Folder selection; when `offer_create`, a missing folder may be created on request,
  // otherwise the desktop's dialog for choosing an existing folder opens.
  virtual std::optional<QString> SelectFolder(const QString& start, bool offer_create) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const QString& text) = 0;
  virtual QString Text() const = 0;
};

enum class Cursor { Default, HourGlass, Arrow };

class Application {
 public:
  virtual ~Application() = default;
  QString Title() const { return title_; }
  virtual void SetTitle(const QString& title) { title_ = title; }
  QString HelpFile() const { return help_file_; }
  void SetHelpFile(const QString& file) { help_file_ = file; }
  // Lets pending input, timers and repainting run.
  virtual void ProcessMessages();
  virtual void Beep() = 0;
  virtual void Minimize(Form& main) = 0;
  virtual void Restore(Form& main) = 0;
  // Ends the process's main loop with an exit code.
  virtual void Terminate(int exit_code);
  bool Terminated() const { return terminated_; }
  int ExitCode() const { return exit_code_; }
  // Runs the main loop until Terminate; returns the exit code.
  virtual int Run();
  virtual bool HasDisplay() const = 0;
  virtual int ScreenWidth() const { return 1024; }
  virtual int ScreenHeight() const { return 768; }
  Cursor ScreenCursor() const { return cursor_; }
  virtual void SetScreenCursor(Cursor cursor) { cursor_ = cursor; }
  bool ShowHint() const { return show_hint_; }
  virtual void SetShowHint(bool on) { show_hint_ = on; }
  // The program is busy: a run or another long command is under way (the busy pointer's
  // section). A window may then show rapid changes of its controls a few dozen times a
  // second instead of at every change; when the section ends it shows them all at once.
  bool Busy() const { return busy_; }
  void SetBusy(bool on);
  // Told of every change of the busy state, whichever application is installed.
  static void SetBusyObserver(std::function<void(bool busy)> observer);
  // Shows an HTML document (a file) in a browsing window of the program until the user
  // closes it; false where there is no such window (headless).
  virtual bool ShowDocument(const QString& caption, const QString& html_file) { return false; }
  // Called when a form's modal loop starts (tests answer modal forms here).
  virtual void ModalStarted(Form& form);
  std::function<void(Form&)> OnModalStarted;

 private:
  QString title_;
  QString help_file_;
  bool terminated_ = false;
  bool running_ = false;
  int exit_code_ = 0;
  Cursor cursor_ = Cursor::Default;
  bool show_hint_ = true;
  bool busy_ = false;
};

// The installed services. Every one starts as its headless version.
class Services {
 public:
  static MessageBoxes& Messages();
  static Dialogs& Dialog();
  static Clipboard& Clip();
  static Application& App();
  // Install a replacement; the previous one is returned so that it can be restored.
  static std::unique_ptr<MessageBoxes> Install(std::unique_ptr<MessageBoxes> s);
  static std::unique_ptr<Dialogs> Install(std::unique_ptr<Dialogs> s);
  static std::unique_ptr<Clipboard> Install(std::unique_ptr<Clipboard> s);
  static std::unique_ptr<Application> Install(std::unique_ptr<Application> s);
};

// The answer a box gives where none can be shown.
ModalResult DefaultAnswer(MsgButtons buttons, ModalResult fallback);

}  // namespace qv::form
