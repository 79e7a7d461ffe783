#include "batch/Startup.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "batch/DelTimer.h"
#include "form/Services.h"
#include "platform/Terminal.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/MainSyncForm.h"

namespace qv::batch {

namespace {

const QString kAppTitle = QStringLiteral("Quorvane 3.4 for Win95/NT");
const QString kHelpFile = QStringLiteral("QVHelp32.HLP");
const QString kAutoRun = QStringLiteral("AUTORUN");
const QString kMin = QStringLiteral("MIN");
constexpr auto kCountdown = "\rAutomatic batch operation will begin in %d seconds. ";
constexpr int kInterruptPollMs = 100;
// Interrupts after which the program ends at once, whatever it is doing.
constexpr int kForcedEndInterrupts = 3;

volatile std::sig_atomic_t g_interrupts = 0;

extern "C" void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  if (g_interrupts >= kForcedEndInterrupts) std::_Exit(kExitStopped);
}

// Ctrl+C of an unattended run without a window: the first press is the Stop button (or
// Stop in the delay notice); the signal only counts, a timer on the event loop acts.
class InterruptWatch {
 public:
  explicit InterruptWatch(ui::TMainSyncForm& main) : main_(main) {
    g_interrupts = 0;
    previous_ = std::signal(SIGINT, OnInterrupt);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kInterruptPollMs);
  }
  ~InterruptWatch() { std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_); }

 private:
  void Poll() {
    if (g_interrupts <= handled_) return;
    handled_ = g_interrupts;
    if (main_.DelayTimer && main_.DelayTimer->Visible()) {
      main_.DelayTimer->Button2.Click();
    } else if (main_.StopButton.Enabled()) {
      main_.StopButton.Click();
    } else {
      form::Services::App().Terminate(kExitStopped);
    }
  }

  ui::TMainSyncForm& main_;
  QTimer timer_;
  int handled_ = 0;
  void (*previous_)(int) = SIG_DFL;
};

void EchoCountdown(int seconds) {
  if (!platform::StandardErrorIsTerminal()) return;
  std::fprintf(stderr, kCountdown, seconds);
  if (seconds <= 0) std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

int RunProgram(const QStringList& args, const StartupHooks& hooks) {
  form::Application& app = form::Services::App();
  app.SetTitle(kAppTitle);
  app.SetHelpFile(kHelpFile);

  // The main window (its creation loads the settings) and the custom text window.
  auto main = std::make_unique<ui::TMainSyncForm>();
  main->AppArguments = QStringList{QCoreApplication::applicationFilePath()} + args;
  main->FormCreate();
  main->frmCustomText = std::make_shared<ui::TfrmCustomText>();
  if (main->FindParam(kAutoRun) > 0 && main->FindParam(kMin) > 0)
    main->SetState(form::WindowState::Minimized);

  // The about window, then the delay notice. The replicate notice, the report window, the
  // deletion warning and the password dialog are made with the main window.
  main->AboutBox = std::make_shared<ui::TAboutBox>(*main);
  main->DelayTimer = std::make_shared<ui::TDelayTimer>(*main);
  if (hooks.windows_created) hooks.windows_created(*main);

  std::unique_ptr<InterruptWatch> interrupts;
  if (hooks.has_display) {
    // The about window is the start-up display; it hands over to the command line.
    main->AboutBox->Show();
    main->Show();
  } else {
    // Nothing to display: the command line is handled as soon as the loop runs.
    interrupts = std::make_unique<InterruptWatch>(*main);
    main->DelayTimer->OnCount = EchoCountdown;
    QTimer::singleShot(0, main.get(), [&main] { main->CheckForAppArguments(main.get()); });
  }
  const int code = app.Run();
  interrupts.reset();
  main->FormDestroy();
  return code;
}

QString UsageText() {
  return QStringLiteral(
             "Usage: quorvane [BATCHLIST.SNC | SOURCE TARGET] [AUTORUN] [MIN] [-Dseconds]\n"
             "       quorvane --help | --version\n"
             "\n"
             "  BATCHLIST.SNC  a batch list file to load (a first argument containing \".SNC\").\n"
             "                 A relative name is taken from the current folder when the file\n"
             "                 is there, otherwise from the program folder.\n"
             "  SOURCE TARGET  a folder pair: existing folders, absolute or relative to the\n"
             "                 current folder, even when named like a word (\"a\", \"m\").\n"
             "                 Without AUTORUN the target may be left out.\n"
             "  AUTORUN (A)    run the batch list or the pair unattended, then end.\n"
             "  MIN (M)        with AUTORUN: run minimized, progress in the title (without a\n"
             "                 display: on standard error when it is a terminal).\n"
             "  -Dseconds      with AUTORUN: count down before the run (at most 5 characters\n"
             "                 are read: -D120 and -D1200 wait 120 seconds, D1200 waits 1200).\n"
             "                 Ctrl+C or Stop in the countdown cancels the run.\n"
             "\n"
             "The words follow the batch list or the folders. A path holding a control\n"
             "character (0x00-0x1F, 0x7F) is refused, on the command line, in a batch list\n"
             "(that item does not run) and in QV30.INI.\n"
             "\n"
             "The program folder (settings QV30.INI, logs, Quorvane.PWL) is $QUORVANE_HOME when\n"
             "set, else the executable's folder when a QV30.INI stands there, else\n"
             "~/.config/quorvane.\n"
             "\n"
             "Exit codes:\n"
             "  %1   the unattended run completed and no file or folder operation failed\n"
             "  %2   the unattended run completed, but a file or folder operation failed or a\n"
             "      batch item was refused; or the batch list or target folder named for it\n"
             "      does not exist, no target was named, or a path holds a control character\n"
             "  %3   the unattended run was stopped (Stop, or Ctrl+C)\n"
             "  %4  nothing to run unattended and no display to start the window on, or an\n"
             "      argument that is none of the words (such as -D without its seconds)\n")
      .arg(kExitOk)
      .arg(kExitFailed)
      .arg(kExitStopped)
      .arg(kExitUsage);
}

}  // namespace qv::batch
