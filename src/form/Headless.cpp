#include "form/Headless.h"

#include <unistd.h>

#include <cstdio>

#include "form/Form.h"
#include "platform/Terminal.h"

namespace qv::form {

namespace {
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
}  // namespace

ModalResult HeadlessMessageBoxes::MessageDlg(const QString& text, MsgType, MsgButtons buttons,
                                             ModalResult fallback) {
  // No box can be shown: say what it would have said and take the fixed answer.
  platform::EndProgressLine();  // the text starts a line of its own
  QString shown = text;
  shown.replace('\r', '\n');
  std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
  return DefaultAnswer(buttons, fallback);
}

void HeadlessMessageBoxes::ShowError(const QString& text) {
  platform::EndProgressLine();
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void HeadlessApplication::SetTitle(const QString& title) {
  const bool changed = title != Title();
  Application::SetTitle(title);
  // The unattended run's progress line, when shown, already tells what the title would.
  if (changed && echo_title_ && StderrIsTerminal() && !platform::ProgressLineInUse()) {
    std::fprintf(stderr, "\r%-60s", title.toLocal8Bit().constData());
    std::fflush(stderr);
  }
}

void HeadlessApplication::Beep() {
  if (StderrIsTerminal()) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

void HeadlessApplication::Minimize(Form& main) {
  main.SetState(WindowState::Minimized);
  echo_title_ = true;
}

void HeadlessApplication::Restore(Form& main) {
  main.SetState(WindowState::Normal);
  echo_title_ = false;
  if (StderrIsTerminal()) std::fputc('\n', stderr);
}

}  // namespace qv::form
