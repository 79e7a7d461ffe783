// The toolkit services of the form layer on Qt: message boxes, the file, font, print
// and folder dialogs, the clipboard and the application object.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "form/Services.h"

class QPrinter;

namespace qv::platform {
class Platform;
}

namespace qv::widgets {

class QtMessageBoxes : public form::MessageBoxes {
 public:
  form::ModalResult MessageDlg(const QString& text, form::MsgType type, form::MsgButtons buttons,
                               form::ModalResult fallback) override;
  void ShowError(const QString& text) override;
};

class QtDialogs : public form::Dialogs {
 public:
  // `fs` creates the folders the folder dialog is asked to create.
  explicit QtDialogs(platform::Platform& fs) : fs_(fs) {}
  std::optional<QString> OpenFile(const form::FileDialogOptions& options) override;
  std::optional<QString> SaveFile(const form::FileDialogOptions& options) override;
  std::optional<form::Font> ChooseFont(const form::Font& current) override;
  bool Print(const form::PrintJob& job) override;
  std::optional<QString> SelectFolder(const QString& start, bool offer_create) override;

 private:
  platform::Platform& fs_;
};

class QtClipboard : public form::Clipboard {
 public:
  void SetText(const QString& text) override;
  QString Text() const override;
};

class QtApplication : public form::Application {
 public:
  void SetTitle(const QString& title) override;
  void Beep() override;
  void Minimize(form::Form& main) override;
  void Restore(form::Form& main) override;
  bool HasDisplay() const override { return true; }
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  void SetScreenCursor(form::Cursor cursor) override;
  // A modal form gets its window as its loop starts (the small dialogs are made where
  // they are used).
  void ModalStarted(form::Form& form) override;
  bool ShowDocument(const QString& caption, const QString& html_file) override;
  // The main window's view: its title carries the application title while minimized.
  void SetMainWindow(QWidget* window) { main_window_ = window; }

 private:
  QPointer<QWidget> main_window_;
};

// Installs the Qt services (a QApplication must exist).
void InstallQtServices(platform::Platform& fs);

// Qt's name filters for a filter in the design's form "Text (*.A)|*.A|All (*.*)|*.*".
// Patterns match without regard to case, so each also appears in upper and lower case.
QStringList QtNameFilters(const QString& filter);

// Prints the lines of a job on a printer set up by the caller (a PDF file in tests):
// one entry per line, tabs expanded, new pages as the lines need. False when the
// printer cannot be started.
bool PrintLines(QPrinter& printer, const form::PrintJob& job);

// Creates a folder and the missing folders above it; 0 or the error code.
int CreateFolderPath(platform::Platform& fs, const QString& path);

}  // namespace qv::widgets
