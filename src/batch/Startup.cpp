#include "batch/Startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "batch/DelTimer.h"
#include "form/Display.h"
#include "form/Services.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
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

// What a failed unattended run left in its logs, told on standard error when it ends: cron mails
// what a job writes there, so the mail says what went wrong and where to look.
class FailureSummary {
 public:
  explicit FailureSummary(ui::TMainSyncForm& main) {
    folder_ = Q(main.Fs->ProgramFolder());
    if (!folder_.isEmpty() && !folder_.endsWith('/')) folder_ += '/';
    QString log_name = main.LogFileName.Text();
    log_name = log_name.mid(std::max(log_name.lastIndexOf('/'), log_name.lastIndexOf('\\')) + 1);
    if (log_name.isEmpty()) log_name = kSyncLogName;
    const int dot = log_name.lastIndexOf('.');
    if (dot > 0) log_name.truncate(dot);
    logs_ = {folder_ + log_name + QStringLiteral(".Log"), folder_ + kErrorLogName};
    for (const QString& log : logs_) sizes_.append(QFileInfo(log).size());
  }

  void Print() const {
    QStringList failures;
    for (int i = 0; i < logs_.size(); ++i) {
      for (const QString& line : LinesAdded(logs_[i], sizes_[i])) {
        const QString text = QString(line).replace('\t', ' ').trimmed();
        if (IsFailure(text, i == 1)) failures.append(text);
      }
    }
    QString out =
        QStringLiteral("Quorvane: the run ended with errors (exit code %1).").arg(kExitFailed);
    if (!failures.isEmpty()) {
      out += QStringLiteral(" %1 failed %2 in the logs:\n")
                 .arg(failures.size())
                 .arg(failures.size() == 1 ? QStringLiteral("operation")
                                           : QStringLiteral("operations"));
      for (int i = 0; i < std::min<qsizetype>(failures.size(), kSummaryLines); ++i)
        out += QStringLiteral("  ") + failures[i] + '\n';
      if (failures.size() > kSummaryLines)
        out += QStringLiteral("  ... and %1 more\n").arg(failures.size() - kSummaryLines);
    } else {
      out += '\n';
    }
    out += QStringLiteral("Logs: %1 and %2\n").arg(logs_[0], logs_[1]);
    std::fputs(out.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
  }

 private:
  static constexpr qsizetype kSummaryLines = 5;

  // The lines a log gained since the start (all of it when the run overwrote it).
  static QStringList LinesAdded(const QString& path, qint64 size_before) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() >= size_before) file.seek(size_before);
    return QString::fromUtf8(file.readAll()).remove('\r').split('\n', Qt::SkipEmptyParts);
  }

  // Every line of the error log but its time stamps; in the synchronization log, the lines
  // of operations that failed.
  static bool IsFailure(const QString& text, bool error_log) {
    if (text.isEmpty()) return false;
    if (error_log) return !text.startsWith(QStringLiteral("Error Reported: "));
    for (const char* start : {"Could Not ", "Cannot ", "Unable ", "Error", "File Access"})
      if (text.startsWith(QLatin1String(start), Qt::CaseInsensitive)) return true;
    return false;
  }

  const QString kSyncLogName = QStringLiteral("Quorvane.Log");
  const QString kErrorLogName = QStringLiteral("QVError.LOG");
  QString folder_;
  QStringList logs_;
  QList<qint64> sizes_;
};

// The unattended run's progress on a terminal: one line, redrawn as the run's figures change,
// with folders done of all, files and bytes copied, the rate, the time left once the done part
// is large enough to tell it, and the current file. It follows the labels the run writes, so it
// shows what the window would.
class TerminalProgress {
 public:
  explicit TerminalProgress(ui::TMainSyncForm& main) : main_(main) {
    platform::SetProgressLineInUse(true);
    for (form::Control* watched : {static_cast<form::Control*>(&main.CurrentFileName),
                                   static_cast<form::Control*>(&main.TotFilesAdded),
                                   static_cast<form::Control*>(&main.TotFilesUpdated),
                                   static_cast<form::Control*>(&main.FolderGauge)}) {
      QObject::connect(watched, &form::Control::changed, &context_, [this, watched] {
        if (watched == &main_.TotFilesAdded || watched == &main_.TotFilesUpdated) Copied();
        Redraw(false);
      });
    }
    // The rate and the time left move on while a large file is copied.
    QObject::connect(&tick_, &QTimer::timeout, &context_, [this] { Redraw(true); });
    tick_.start(kTickMs);
  }
  ~TerminalProgress() {
    // The figures the run ended with, when a line was shown: the last redraws may have been
    // skipped as too close together.
    if (drawn_at_ >= 0) Draw();
    platform::EndProgressLine();
    platform::SetProgressLineInUse(false);
  }

 private:
  static constexpr int kTickMs = 500;
  static constexpr int kRedrawMs = 100;
  // Before this share of the folders and this time, a time left would only be a guess.
  static constexpr double kEstimateShare = 0.05;
  static constexpr qint64 kEstimateAfterMs = 3000;

  // A file is done: its size (as the window shows it) joins the bytes copied.
  void Copied() {
    const qint64 files = main_.Run.FilesAdded + main_.Run.FilesUpdated;
    if (files < run_files_) run_files_ = 0;  // the next item of a batch list counts from 0
    if (files == run_files_) return;
    files_ += files - run_files_;
    run_files_ = files;
    bytes_ += ParseSize(main_.ActiveFileSize.Caption());
  }

  // "1,234.50 KB", "500 bytes" back into bytes, with the user's separators.
  qint64 ParseSize(QString text) const {
    double unit = 1;
    if (text.endsWith(QStringLiteral(" MB"))) unit = 1048576.0;
    if (text.endsWith(QStringLiteral(" KB"))) unit = 1024.0;
    text = text.section(' ', 0, 0);
    if (!main_.Formats.thousands_separator.isEmpty())
      text.remove(main_.Formats.thousands_separator);
    if (!main_.Formats.decimal_separator.isEmpty())
      text.replace(main_.Formats.decimal_separator, QStringLiteral("."));
    return static_cast<qint64>(text.toDouble() * unit);
  }

  static QString Size(double bytes) {
    if (bytes >= 1048576.0) return QString::number(bytes / 1048576.0, 'f', 1) + " MB";
    if (bytes >= 1024.0) return QString::number(bytes / 1024.0, 'f', 1) + " KB";
    return QString::number(static_cast<qint64>(bytes)) + " B";
  }

  static QString Duration(qint64 secs) {
    if (secs >= 3600)
      return QStringLiteral("%1h%2m").arg(secs / 3600).arg((secs / 60) % 60, 2, 10, QChar('0'));
    if (secs >= 60)
      return QStringLiteral("%1m%2s").arg(secs / 60).arg(secs % 60, 2, 10, QChar('0'));
    return QStringLiteral("%1s").arg(secs);
  }

  void Redraw(bool timed) {
    if (!main_.Run.RunInProgress) return;
    if (!clock_.isValid()) clock_.start();
    const qint64 now = clock_.elapsed();
    if (!timed && drawn_at_ >= 0 && now - drawn_at_ < kRedrawMs) return;
    drawn_at_ = now;
    Draw();
  }

  void Draw() {
    const qint64 now = clock_.elapsed();
    // The bar is reset when the run ends: the line keeps the last figures of the run.
    const form::Gauge& folders = main_.FolderGauge;
    if (main_.Run.RunInProgress) {
      total_ = std::max(folders.MaxValue(), 1);
      done_ = std::clamp(folders.Progress(), 0, total_);
    }
    const int total = total_;
    const int done = done_;
    QString line = QStringLiteral("Folders %1/%2  Files %3  %4")
                       .arg(done)
                       .arg(total)
                       .arg(files_)
                       .arg(Size(bytes_));
    const double secs = now / 1000.0;
    if (secs > 0.5) line += QStringLiteral("  %1/s").arg(Size(bytes_ / secs));
    const double share = static_cast<double>(done) / total;
    if (share >= kEstimateShare && share < 1 && now >= kEstimateAfterMs)
      line += QStringLiteral("  %1 left")
                  .arg(Duration(static_cast<qint64>(secs * (1 - share) / share)));
    QString file = main_.CurrentFileName.Caption();
    if (file.isEmpty() || file == QStringLiteral("none")) {
      platform::ShowProgressLine(line);
      return;
    }
    // The file's name fills what the figures leave of the width; a long one keeps its end.
    const qsizetype room = platform::TerminalColumns() - 1 - line.size() - 2;
    if (room < 8) {
      platform::ShowProgressLine(line);
      return;
    }
    if (file.size() > room) file = QStringLiteral("...") + file.right(room - 3);
    platform::ShowProgressLine(line + QStringLiteral("  ") + file);
  }

  ui::TMainSyncForm& main_;
  QObject context_;
  QTimer tick_;
  QElapsedTimer clock_;
  qint64 drawn_at_ = -1;
  qint64 files_ = 0;      // files copied, over all items of a batch list
  qint64 run_files_ = 0;  // files copied by the current item
  qint64 bytes_ = 0;
  int total_ = 1;
  int done_ = 0;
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
  std::unique_ptr<FailureSummary> summary;
  std::unique_ptr<TerminalProgress> progress;
  if (hooks.has_display) {
    // The about window is the start-up display; it hands over to the command line.
    main->AboutBox->Show();
    main->Show();
  } else {
    // Nothing to display: the command line is handled as soon as the loop runs.
    interrupts = std::make_unique<InterruptWatch>(*main);
    main->DelayTimer->OnCount = EchoCountdown;
    QTimer::singleShot(0, main.get(), [&main] { main->CheckForAppArguments(main.get()); });
    if (main->FindParam(kAutoRun) > 0) {
      summary = std::make_unique<FailureSummary>(*main);
      if (platform::StandardErrorIsTerminal()) progress = std::make_unique<TerminalProgress>(*main);
    }
  }
  const int code = app.Run();
  interrupts.reset();
  progress.reset();
  if (summary && code == kExitFailed) summary->Print();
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
             "  MIN (M)        with AUTORUN: run minimized, progress in the title.\n"
             "  -Dseconds      with AUTORUN: count down before the run (at most 5 characters\n"
             "                 are read: -D120 and -D1200 wait 120 seconds, D1200 waits 1200).\n"
             "                 Ctrl+C or Stop in the countdown cancels the run.\n"
             "\n"
             "Without a display an unattended run shows one progress line on standard error\n"
             "when it is a terminal (nothing otherwise); a run that ends with code %2 prints\n"
             "its first failures and where the logs are there.\n"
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
