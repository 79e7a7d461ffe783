#include "batch/Startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "batch/DelTimer.h"
#include "batch/Texts.h"
#include "ui/DelTFrm.h"
#include "form/Display.h"
#include "form/Headless.h"
#include "form/Services.h"
#include "platform/ErrorText.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "platform/RunLock.h"
#include "platform/Terminal.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::batch {

namespace {

const QString kAppTitle = QStringLiteral("Quorvane 3.4 for Win95/NT");
using texts::kAutoRun;
using texts::kMin;
using ui::texts::kHelpFileName;
const QString kCountdown = QStringLiteral("Automatic batch operation will begin in %1 seconds.");
const QString kLockFileName = QStringLiteral("Quorvane.lock");
const QString kLockBusy = QStringLiteral(
    "Quorvane: another unattended run of the program folder %1 is still going on%2, so this "
    "one does not start (exit code %3).");
const QString kLockUnavailable = QStringLiteral(
    "Quorvane: the run lock %1 cannot be taken (%2), so this unattended run does not start "
    "(exit code %3).");
const QString kSettingsUnreadable =
    QStringLiteral("Quorvane: the settings file given with --settings cannot be read: %1");
const QString kTryHelp = QStringLiteral("Try 'quorvane --help' for the options.");
constexpr int kInterruptPollMs = 100;
// Interrupts after which the program ends at once, whatever it is doing.
constexpr int kForcedEndInterrupts = 3;

volatile std::sig_atomic_t g_interrupts = 0;

extern "C" void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  if (g_interrupts >= kForcedEndInterrupts) std::_Exit(kExitStopped);
}

// SIGTERM (a service manager, a timeout, kill) asks nobody: the run stops at the row it is
// at, so the log, the target and the temporaries are left as a Stop leaves them.
volatile std::sig_atomic_t g_terminations = 0;

extern "C" void OnTerminate(int) {
  g_terminations = g_terminations + 1;
  if (g_terminations >= kForcedEndInterrupts) std::_Exit(kExitStopped);
}

// The one deletion warning open at a time, while it is open: warnings are made where they are
// needed, so they are told apart when their modal loop starts.
class DeletionWarningWatch {
 public:
  DeletionWarningWatch() {
    form::Application& app = form::Services::App();
    previous_ = app.OnModalStarted;
    app.OnModalStarted = [this](form::Form& form) {
      if (previous_) previous_(form);
      auto* warning = dynamic_cast<engine::TFileDelTimer*>(&form);
      if (warning == nullptr) return;
      warning_ = warning;
      if (OnShown) OnShown(*warning);
    };
  }
  ~DeletionWarningWatch() { form::Services::App().OnModalStarted = previous_; }

  // The warning counting down now, or null.
  engine::TFileDelTimer* Open() const {
    return warning_ && warning_->Visible() ? warning_.data() : nullptr;
  }
  std::function<void(engine::TFileDelTimer&)> OnShown;

 private:
  QPointer<engine::TFileDelTimer> warning_;
  std::function<void(form::Form&)> previous_;
};

// The boxes of the run without a window. The question that Ctrl+C leads to is asked on the
// terminal and answered there; every other box, and that question without a terminal that
// can answer, takes its fixed answer as before.
class TerminalMessageBoxes : public form::HeadlessMessageBoxes {
 public:
  form::ModalResult MessageDlg(const QString& text, form::MsgType type, form::MsgButtons buttons,
                               form::ModalResult fallback) override {
    const form::MsgButtons yes_no = form::kMbYes | form::kMbNo;
    if (!from_signal_ || (buttons & yes_no) != yes_no)
      return HeadlessMessageBoxes::MessageDlg(text, type, buttons, fallback);
    from_signal_ = false;
    // Asked only where someone can answer: Ctrl+C on a terminal. SIGTERM, and Ctrl+C without
    // a terminal that can answer, stop at once and write no question no one reads.
    if (!ask_) return form::ModalResult::Yes;
    ask_ = false;
    const int interrupts = g_interrupts;
    const int terminations = g_terminations;
    const std::optional<bool> answer = platform::AskOnTerminal(text, [interrupts, terminations] {
      return g_interrupts > interrupts || g_terminations > terminations;
    });
    if (!answer) return form::ModalResult::Yes;
    return *answer ? form::ModalResult::Yes : form::ModalResult::No;
  }
  // The next yes/no question comes from a signal: Ctrl+C (`ask` on the terminal) or SIGTERM.
  void NextFromSignal(bool ask) {
    from_signal_ = true;
    ask_ = ask;
  }

 private:
  bool from_signal_ = false;
  bool ask_ = false;
};

// Ctrl+C of an unattended run without a window: the first press is the Stop button (or
// Stop in the delay notice); the signal only counts, a timer on the event loop acts.
class InterruptWatch {
 public:
  InterruptWatch(ui::TMainSyncForm& main, const DeletionWarningWatch& warnings,
                 TerminalMessageBoxes* terminal)
      : main_(main), warnings_(warnings), terminal_(terminal) {
    g_interrupts = 0;
    g_terminations = 0;
    previous_ = std::signal(SIGINT, OnInterrupt);
    previous_term_ = std::signal(SIGTERM, OnTerminate);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kInterruptPollMs);
  }
  ~InterruptWatch() {
    std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
    std::signal(SIGTERM, previous_term_ == SIG_ERR ? SIG_DFL : previous_term_);
  }

 private:
  void Poll() {
    const bool terminate = g_terminations > handled_terminations_;
    if (!terminate && g_interrupts <= handled_) return;
    handled_ = g_interrupts;
    handled_terminations_ = g_terminations;
    if (main_.DelayTimer && main_.DelayTimer->Visible()) {
      main_.DelayTimer->Button2.Click();
      return;
    }
    if (!main_.StopButton.Enabled()) {
      form::Services::App().Terminate(kExitStopped);
      return;
    }
    if (terminal_) terminal_->NextFromSignal(!terminate);
    main_.StopButton.Click();
    // In the deletion countdown the question is asked at once, while nothing is deleted yet;
    // a confirmed stop keeps the unmatched items, as Cancel does.
    if (engine::TFileDelTimer* warning = warnings_.Open()) {
      if (main_.CheckStop() > 0) warning->Button2.Click();
    }
  }

  ui::TMainSyncForm& main_;
  const DeletionWarningWatch& warnings_;
  TerminalMessageBoxes* terminal_;
  QTimer timer_;
  int handled_ = 0;
  int handled_terminations_ = 0;
  void (*previous_)(int) = SIG_DFL;
  void (*previous_term_)(int) = SIG_DFL;
};

// The services without a window for --quiet: no bell and no title texts on the terminal.
class QuietApplication : public form::HeadlessApplication {
 public:
  void SetTitle(const QString& title) override { form::Application::SetTitle(title); }
  void Beep() override {}
};

// The logs of the program folder that a run wrote, as the log writer names them: the
// synchronization log (or, for a dry run, the pre-synchronization report) and the error log.
// Only those that exist are named.
QString ExistingLogs(ui::TMainSyncForm& main, bool dry_run) {
  QString folder = Q(main.Fs->ProgramFolder());
  if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
  QString log_name = dry_run ? main.PreReportFileName.Text() : main.LogFileName.Text();
  log_name = log_name.mid(std::max(log_name.lastIndexOf('/'), log_name.lastIndexOf('\\')) + 1);
  const int dot = log_name.lastIndexOf('.');
  if (dot > 0) log_name.truncate(dot);
  log_name = log_name.isEmpty() ? (dry_run ? ui::texts::kPreLogDefault : ui::texts::kSyncLogDefault)
                                : log_name + ui::texts::kLogExtension;
  QStringList logs;
  for (const QString& name : {log_name, ui::texts::kErrorLogName})
    if (main.Fs->FileExists(Std(folder + name))) logs.append(folder + name);
  if (logs.isEmpty()) return {};
  return (logs.size() == 1 ? QStringLiteral("Log: ") : QStringLiteral("Logs: ")) +
         logs.join(QStringLiteral(" and ")) + '\n';
}

// The failures an unattended run recorded, each once: what its summaries count and list.
class RunFailures {
 public:
  explicit RunFailures(const ui::TMainSyncForm& main)
      : main_(main), first_(main.RecordedFailures().size()) {}
  QStringList Lines() const {
    QStringList lines;
    QSet<QString> seen;
    const QStringList& all = main_.RecordedFailures();
    for (qsizetype i = first_; i < all.size(); ++i) {
      if (seen.contains(all[i])) continue;
      seen.insert(all[i]);
      lines.append(all[i]);
    }
    return lines;
  }

 private:
  const ui::TMainSyncForm& main_;
  qsizetype first_;
};

// What a failed unattended run went through, told on standard error when it ends: cron mails
// what a job writes there, so the mail says what went wrong, why, and where to look.
void PrintFailureSummary(ui::TMainSyncForm& main, const RunFailures& failures, bool dry_run) {
  constexpr qsizetype kSummaryLines = 5;
  const QStringList lines = failures.Lines();
  QString out =
      QStringLiteral("Quorvane: the run ended with errors (exit code %1).").arg(kExitFailed);
  if (!lines.isEmpty()) {
    out += QStringLiteral(" %1 failed %2 in the logs:\n")
               .arg(lines.size())
               .arg(lines.size() == 1 ? QStringLiteral("operation") : QStringLiteral("operations"));
    for (qsizetype i = 0; i < std::min(lines.size(), kSummaryLines); ++i)
      out += QStringLiteral("  ") + QString(lines[i]).replace('\t', ' ').trimmed() + '\n';
    if (lines.size() > kSummaryLines)
      out += QStringLiteral("  ... and %1 more\n").arg(lines.size() - kSummaryLines);
  } else {
    out += '\n';
  }
  out += ExistingLogs(main, dry_run);
  std::fputs(out.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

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
  // While a countdown has the line, the figures wait.
  void Pause(bool on) { paused_ = on; }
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
    if (text.endsWith(ui::texts::kMegabytes)) unit = 1048576.0;
    if (text.endsWith(ui::texts::kKilobytes)) unit = 1024.0;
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
    if (!main_.Run.RunInProgress || paused_) return;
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
    if (file.isEmpty() || file == ui::texts::kNone) {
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
  bool paused_ = false;
};

// The countdowns of an unattended run on the terminal's one line: the delay before the run
// and the deletion warning before unmatched items go, each second as the window would show
// it, and the line given back to the run's figures when the countdown ends.
class TerminalCountdowns {
 public:
  ~TerminalCountdowns() {
    main_.DelayTimer->OnCount = nullptr;
    warnings_.OnShown = nullptr;
  }
  TerminalCountdowns(ui::TMainSyncForm& main, DeletionWarningWatch& warnings,
                     TerminalProgress* progress)
      : main_(main), warnings_(warnings), progress_(progress) {
    main.DelayTimer->OnCount = [this](int seconds) {
      if (seconds > 0) {
        Show(kCountdown.arg(seconds));
      } else {
        End();
      }
    };
    QObject::connect(main.DelayTimer.get(), &form::Control::changed, &context_, [this, &main] {
      if (!main.DelayTimer->Visible()) End();
    });
    warnings.OnShown = [this](engine::TFileDelTimer& warning) {
      Deletion(warning);
      QObject::connect(&warning.Label4, &form::Control::changed, &context_,
                       [this, &warning] { Deletion(warning); });
      QObject::connect(&warning, &form::Control::changed, &context_, [this, &warning] {
        if (!warning.Visible()) End();
      });
    };
  }

 private:
  // "3 UnMatched file(s) and/or folder(s) in target will be deleted in 9 seconds!", from the
  // warning's own labels.
  void Deletion(engine::TFileDelTimer& warning) {
    if (!warning.Visible()) return;
    QStringList parts;
    for (const form::Label* label :
         {&warning.Label5, &warning.Label1, &warning.Label2, &warning.Label4, &warning.Label3}) {
      const QString text = label->Caption().simplified();
      if (!text.isEmpty()) parts.append(text);
    }
    Show(parts.join(' ') + QStringLiteral(" (Ctrl+C to stop)"));
  }

  void Show(const QString& text) {
    if (progress_) progress_->Pause(true);
    shown_ = true;
    platform::ShowProgressLine(text);
  }

  void End() {
    if (!shown_) return;
    shown_ = false;
    platform::EndProgressLine();
    if (progress_) progress_->Pause(false);
  }

  ui::TMainSyncForm& main_;
  DeletionWarningWatch& warnings_;
  TerminalProgress* progress_;
  QObject context_;
  bool shown_ = false;
};

// What a run did, on standard output at its end: with --verbose after every run, and after
// every dry run unless --quiet (failures are told on standard error in any case).
class RunSummary {
 public:
  RunSummary(ui::TMainSyncForm& main, bool dry_run, const RunFailures& failures)
      : main_(main), dry_run_(dry_run), failures_(failures) {}

  void Print(int code) const {
    auto count = [this](int category) { return main_.ReportForm1->List(category).Count(); };
    QString out;
    if (dry_run_) {
      // Unmatched files, a folder by the files in it: what a run would delete.
      out = QStringLiteral(
                "Quorvane: pre-synchronization report, nothing was changed: %1 to add, %2 to "
                "update, %3 unmatched in the target%4.\n")
                .arg(count(ui::TMainSyncForm::ReportAdded))
                .arg(count(ui::TMainSyncForm::ReportUpdated))
                .arg(main_.UnmatchedFileCount())
                .arg(main_.DeleteUnmatched.Checked() ? QStringLiteral(" (a run would delete them)")
                                                     : QString());
      QString folder = Q(main_.Fs->ProgramFolder());
      if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
      QString name = main_.PreReportFileName.Text();
      name = name.mid(std::max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
      out += QStringLiteral("Report: %1\n")
                 .arg(folder + (name.isEmpty() ? ui::texts::kPreLogDefault : name));
    } else {
      // The failures are those the failure summary lists, counted the same way.
      out = QStringLiteral(
                "Quorvane: the run %1 (exit code %2): %3 added, %4 updated, %5 "
                "deleted, %6 failed.\n")
                .arg(code == kExitStopped  ? QStringLiteral("was stopped")
                     : code == kExitFailed ? QStringLiteral("ended with errors")
                                           : QStringLiteral("completed"))
                .arg(code)
                .arg(count(ui::TMainSyncForm::ReportAdded))
                .arg(count(ui::TMainSyncForm::ReportUpdated))
                .arg(count(ui::TMainSyncForm::ReportDeletions))
                .arg(failures_.Lines().size());
      if (main_.Run.FilesVerified > 0 || main_.VerifyCopies.Checked()) {
        out += QStringLiteral(
                   "%1 copies were verified: read back from the target and compared with the "
                   "source.\n")
                   .arg(main_.Run.FilesVerified);
      }
      out += ExistingLogs(main_, dry_run_);
    }
    // Files of the same time and another size are never copied: each is named.
    const form::ListBox& messages = main_.ReportForm1->List(ui::TMainSyncForm::ReportMessages);
    QStringList discrepancies;
    for (int i = 0; i < messages.Count(); ++i) {
      const QString& line = messages.Text(i);
      if (!line.startsWith(ui::texts::kSizeDiscrepancy)) continue;
      // The name, then the lines with each side's size, folder and time.
      QString text = line.mid(26).trimmed();
      for (int j = i + 1; j <= i + 2 && j < messages.Count(); ++j) {
        if (messages.Text(j).startsWith(QStringLiteral("--")))
          text += QStringLiteral(";") + messages.Text(j).mid(26).trimmed().prepend(' ');
      }
      discrepancies.append(text);
    }
    if (!discrepancies.isEmpty()) {
      out += QStringLiteral(
                 "%1 not copied: the same time as the target's file, another size "
                 "(File Size Discrepancy):\n")
                 .arg(discrepancies.size());
      for (const QString& name : discrepancies) out += QStringLiteral("  ") + name + '\n';
    }
    std::fputs(out.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
  }

 private:
  ui::TMainSyncForm& main_;
  bool dry_run_;
  const RunFailures& failures_;
};

}  // namespace

bool ParseLongOptions(const QStringList& args, LongOptions* options, QStringList* rest,
                      QString* error) {
  *options = {};
  rest->clear();
  bool options_end = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (options_end || !arg.startsWith(QStringLiteral("--"))) {
      rest->append(arg);
      continue;
    }
    if (arg == QStringLiteral("--")) {
      options_end = true;  // what follows are paths and words, even when they begin with --
      continue;
    }
    const qsizetype equals = arg.indexOf('=');
    const QString name = equals < 0 ? arg : arg.left(equals);
    if (name == QStringLiteral("--set")) {
      QString value;
      if (equals >= 0) {
        value = arg.mid(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      settings::SettingOverride setting;
      if (!settings::ParseSettingOverride(value, &setting, error)) return false;
      options->settings.append(setting);
      continue;
    }
    if (name == QStringLiteral("--settings")) {
      QString value;
      if (equals >= 0) {
        value = arg.mid(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.isEmpty()) {
        *error = QStringLiteral("Quorvane: --settings needs the settings file to read.");
        return false;
      }
      options->settings_file = value;
      continue;
    }
    bool* flag = nullptr;
    if (name == QStringLiteral("--dry-run")) flag = &options->dry_run;
    if (name == QStringLiteral("--quiet")) flag = &options->quiet;
    if (name == QStringLiteral("--verbose")) flag = &options->verbose;
    if (flag == nullptr) {
      *error = QStringLiteral(
                   "Quorvane: unknown option '%1' (the options are --dry-run, --quiet, "
                   "--verbose, --settings FILE, --set KEY=VALUE, --help and --version); nothing "
                   "is run.")
                   .arg(name);
      return false;
    }
    if (equals >= 0) {
      *error = QStringLiteral("Quorvane: the option %1 takes no value.").arg(name);
      return false;
    }
    *flag = true;
  }
  if (options->quiet && options->verbose) {
    *error = QStringLiteral("Quorvane: --quiet and --verbose cannot be given together.");
    return false;
  }
  return true;
}

int RunProgram(const QStringList& given_args, const StartupHooks& hooks) {
  LongOptions options;
  QStringList args;
  QString error;
  if (!ParseLongOptions(given_args, &options, &args, &error)) {
    std::fprintf(stderr, "%s\n%s\n", error.toLocal8Bit().constData(),
                 kTryHelp.toLocal8Bit().constData());
    return kExitUsage;
  }
  // Without a window, --quiet keeps the terminal for errors; the Ctrl+C question is asked on
  // the terminal when there is one.
  std::unique_ptr<form::Application> previous_app;
  std::unique_ptr<form::MessageBoxes> previous_boxes;
  TerminalMessageBoxes* terminal_boxes = nullptr;
  if (!hooks.has_display) {
    if (options.quiet) previous_app = form::Services::Install(std::make_unique<QuietApplication>());
    auto boxes = std::make_unique<TerminalMessageBoxes>();
    terminal_boxes = boxes.get();
    previous_boxes = form::Services::Install(std::move(boxes));
  }
  form::Application& app = form::Services::App();
  app.SetTitle(kAppTitle);
  app.SetHelpFile(kHelpFileName);

  // The main window (its creation loads the settings) and the custom text window.
  auto main = std::make_unique<ui::TMainSyncForm>();
  main->AppArguments = QStringList{QCoreApplication::applicationFilePath()} + args;
  main->DryRun = options.dry_run;
  main->SettingOverrides = options.settings;
  // A dry run is a run: the words need not say AUTORUN as well.
  if (options.dry_run && main->FindParam(kAutoRun) <= 0) main->AppArguments.append(kAutoRun);
  const bool unattended = main->FindParam(kAutoRun) > 0;

  auto restore_services = [&] {
    if (previous_boxes) form::Services::Install(std::move(previous_boxes));
    if (previous_app) form::Services::Install(std::move(previous_app));
  };
  if (!options.settings_file.isEmpty()) {
    const QString path =
        Q(platform::MakeAbsolute(Std(options.settings_file), main->Fs->CurrentFolder()));
    // A regular file (or a link to one) that the user may read.
    if (!main->Fs->OpenForRead(Std(path), platform::Follow::kYes)) {
      std::fprintf(stderr, "%s\n", kSettingsUnreadable.arg(path).toLocal8Bit().constData());
      restore_services();
      return kExitFailed;
    }
    main->GivenSettingsFile = path;
  }

  // One unattended run per program folder at a time: a second one would share its logs and
  // its temporary folder. The lock is taken before the settings are read.
  platform::RunLock lock;
  if (unattended) {
    QString folder = Q(main->Fs->ProgramFolder());
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    const platform::RunLock::Outcome taken = lock.Acquire(Std(folder + kLockFileName));
    if (taken == platform::RunLock::Outcome::kUnavailable) {
      // Without the lock nothing keeps a second run out of the same folders and logs.
      const QString why = Q(platform::ErrorText(lock.error()));
      std::fprintf(stderr, "%s\n",
                   kLockUnavailable.arg(folder + kLockFileName, why)
                       .arg(kExitLocked)
                       .toLocal8Bit()
                       .constData());
      restore_services();
      return kExitLocked;
    }
    if (taken == platform::RunLock::Outcome::kBusy) {
      const QString holder =
          lock.holder().empty() ? QString() : QStringLiteral(" (process %1)").arg(Q(lock.holder()));
      std::fprintf(stderr, "%s\n",
                   kLockBusy.arg(folder, holder).arg(kExitLocked).toLocal8Bit().constData());
      restore_services();
      return kExitLocked;
    }
  }

  main->FormCreate();
  main->frmCustomText = std::make_shared<ui::TfrmCustomText>();
  if (unattended && main->FindParam(kMin) > 0) main->SetState(form::WindowState::Minimized);

  // The about window, then the delay notice. The replicate notice, the report window, the
  // deletion warning and the password dialog are made with the main window.
  main->AboutBox = std::make_shared<ui::TAboutBox>(*main);
  main->DelayTimer = std::make_shared<ui::TDelayTimer>(*main);
  if (hooks.windows_created) hooks.windows_created(*main);

  std::unique_ptr<DeletionWarningWatch> warnings;
  std::unique_ptr<InterruptWatch> interrupts;
  std::unique_ptr<RunFailures> failures;
  std::unique_ptr<TerminalProgress> progress;
  std::unique_ptr<TerminalCountdowns> countdowns;
  if (hooks.has_display) {
    // The about window is the start-up display; it hands over to the command line.
    main->AboutBox->Show();
    main->Show();
  } else {
    // Nothing to display: the command line is handled as soon as the loop runs.
    warnings = std::make_unique<DeletionWarningWatch>();
    interrupts = std::make_unique<InterruptWatch>(*main, *warnings, terminal_boxes);
    QTimer::singleShot(0, main.get(), [&main] { main->CheckForAppArguments(main.get()); });
    if (unattended) {
      failures = std::make_unique<RunFailures>(*main);
      if (platform::StandardErrorIsTerminal() && !options.quiet) {
        progress = std::make_unique<TerminalProgress>(*main);
        countdowns = std::make_unique<TerminalCountdowns>(*main, *warnings, progress.get());
      }
    }
  }
  const int code = app.Run();
  interrupts.reset();
  countdowns.reset();
  progress.reset();
  warnings.reset();
  if (failures && code == kExitFailed) PrintFailureSummary(*main, *failures, options.dry_run);
  const bool ran = main->UnattendedRun;
  if (failures && ran && !options.quiet && (options.verbose || options.dry_run) &&
      code != kExitUsage)
    RunSummary(*main, options.dry_run, *failures).Print(code);
  main->FormDestroy();
  restore_services();
  return code;
}

QString UsageText() {
  return QStringLiteral(
             "Usage: quorvane [OPTIONS] [BATCHLIST.SNC | SOURCE TARGET]\n"
             "                [AUTORUN] [MIN] [-Dseconds]\n"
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
             "Options (anywhere on the line; \"--\" ends them):\n"
             "  --dry-run        run a pre-synchronization report instead: nothing is copied\n"
             "                   or deleted, PreSync.Log is written and a summary printed.\n"
             "                   Implies AUTORUN.\n"
             "  --quiet          nothing on the terminal but errors (no progress line,\n"
             "                   countdown, bell or summary).\n"
             "  --verbose        print the summary after a run that succeeded too: files\n"
             "                   added, updated and deleted, and where the logs are.\n"
             "  --settings FILE  read the settings from FILE instead of the program folder's\n"
             "                   QV30.INI; FILE is never written, not even on exit.\n"
             "  --set KEY=VALUE  a QV30.INI key for this run only, over the settings file\n"
             "                   (repeatable; Section.KEY where two sections have the name;\n"
             "                   switches are 0 or 1). The file is then never written.\n"
             "                   Replicate: --set DeleteUnmatched=1 --set ReplicateFolders=1\n"
             "                   Straight into TARGET: --set CreateSubFolderOption=0\n"
             "                   Only some files: --set MinFileSize=1024 --set CheckHidden=0\n"
             "                   An unknown key or a value it cannot hold ends with code 64.\n"
             "  --help, --version\n"
             "\n"
             "Without a display an unattended run shows one progress line on standard error\n"
             "when it is a terminal (nothing otherwise), and the start delay and the deletion\n"
             "warning count down on it. Ctrl+C during the run asks there whether to stop\n"
             "(answer y or n); without a terminal it stops the run, and SIGTERM stops it\n"
             "without asking. A run that ends with code %2 prints its first failures and\n"
             "where the logs are there.\n"
             "\n"
             "The words follow the batch list or the folders. A path holding a control\n"
             "character (0x00-0x1F, 0x7F) is refused, on the command line, in a batch list\n"
             "(that item does not run) and in QV30.INI.\n"
             "\n"
             "The program folder (settings QV30.INI, logs, Quorvane.PWL, the run lock\n"
             "Quorvane.lock) is $QUORVANE_HOME when set, else the executable's folder when a\n"
             "QV30.INI stands there, else ~/.config/quorvane. One unattended run per program\n"
             "folder runs at a time.\n"
             "\n"
             "Safeguards (on the File Options and Replicate pages; [File Options] keys of\n"
             "QV30.INI, all off by default but the guard):\n"
             "  VerifyCopies         read each copy back before it takes its name and compare\n"
             "                       it with the source's data (Verify copied files).\n"
             "  TimeTolerance, IgnoreHourShifts\n"
             "                       times equal within N seconds, or one hour apart\n"
             "                       within N seconds (a daylight-saving shift; two or more\n"
             "                       hours never), count as the same.\n"
             "  KeepVersions, KeepVersionsIn, KeepVersionsDays, KeepVersionsCount\n"
             "                       move each file a run would replace or delete into\n"
             "                       TARGET/.quorvane-versions/<date time>/ (or the desktop\n"
             "                       trash) instead, pruned after N days or N versions.\n"
             "  MassDeletionPercent, MassDeletionMinFiles, MassDeletionUnattended\n"
             "                       a replicate run that would delete more than 50 % of the\n"
             "                       target's files (and at least 100) asks first; an\n"
             "                       unattended one refuses (code 1) unless allowed.\n"
             "\n"
             "Exit codes:\n"
             "  %1   the unattended run completed and no file or folder operation failed\n"
             "  %2   the unattended run completed, but a file or folder operation failed or a\n"
             "      batch item was refused; or the batch list, source or target folder\n"
             "      named for it does not exist (\"Folder Not Accessible:\"), no target was\n"
             "      named, a path holds a control character, or the --settings file cannot\n"
             "      be read\n"
             "  %3   the unattended run was stopped (Stop, Ctrl+C or SIGTERM), also in the\n"
             "      start delay\n"
             "  %4  nothing to run unattended and no display to start the window on, or an\n"
             "      argument that is none of the words (such as -D without its seconds), or an\n"
             "      unknown long option\n"
             "  %5  another unattended run of the same program folder is still going on, or\n"
             "      the run lock (Quorvane.lock in the program folder) cannot be taken\n")
      .arg(kExitOk)
      .arg(kExitFailed)
      .arg(kExitStopped)
      .arg(kExitUsage)
      .arg(kExitLocked);
}

}  // namespace qv::batch
