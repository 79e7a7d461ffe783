// The services without a window: answers where a box would ask, the terminal bell
// for a beep, and the title texts on standard error while minimized.
#pragma once

#include "form/Services.h"

namespace qv::form {

class HeadlessMessageBoxes : public MessageBoxes {
 public:
  ModalResult MessageDlg(const QString& text, MsgType type, MsgButtons buttons,
                         ModalResult fallback) override;
  void ShowError(const QString& text) override;
};

class HeadlessDialogs : public Dialogs {
 public:
  std::optional<QString> OpenFile(const FileDialogOptions&) override { return std::nullopt; }
  std::optional<QString> SaveFile(const FileDialogOptions&) override { return std::nullopt; }
  std::optional<Font> ChooseFont(const Font&) override { return std::nullopt; }
  bool Print(const PrintJob&) override { return false; }
  std::optional<QString> SelectFolder(const QString&, bool) override { return std::nullopt; }
};

class HeadlessClipboard : public Clipboard {
 public:
  void SetText(const QString& text) override { text_ = text; }
  QString Text() const override { return text_; }

 private:
  QString text_;
};

class HeadlessApplication : public Application {
 public:
  void SetTitle(const QString& title) override;
  void Beep() override;
  void Minimize(Form& main) override;
  void Restore(Form& main) override;
  bool HasDisplay() const override { return false; }
  // Title texts go to standard error while this is set and it is a terminal.
  void SetEchoTitle(bool on) { echo_title_ = on; }

 private:
  bool echo_title_ = false;
};

}  // namespace qv::form
