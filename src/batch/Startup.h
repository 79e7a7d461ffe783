// The program's start: the window models in their order, the settings, the hand-over to the
// command line and the event loop. Both faces (the window and the unattended run without a
// display) start here; they differ only in the services installed and in `StartupHooks`.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "settings/SettingKeys.h"

namespace qv::ui {
class TMainSyncForm;
}

namespace qv::batch {

// Exit codes of the process. An unattended run ends with kExitOk only when it completed and
// no file or folder operation failed.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // the run completed, but a file or folder operation failed
inline constexpr int kExitStopped = 2;  // the run was stopped by the user (or by Ctrl+C)
inline constexpr int kExitUsage = 64;   // nothing to run unattended and no display to start on,
                                        // or an argument or long option that means nothing
inline constexpr int kExitLocked = 75;  // another unattended run of the program folder is going on

// The long options of the command line, taken out before the words are read.
struct LongOptions {
  bool dry_run = false;   // --dry-run: a pre-synchronization report, nothing changed
  bool quiet = false;     // --quiet: nothing on the terminal but errors
  bool verbose = false;   // --verbose: the run's summary also when it succeeded
  QString settings_file;  // --settings FILE: read instead of the program folder's QV30.INI
  QList<settings::SettingOverride> settings;  // --set KEY=VALUE, in the order given
};

// Splits the long options (--name, --name=value, and "--" ending them) from the rest of the
// arguments. False, with the reason in `error`, for an option that is unknown, lacks its
// value, or contradicts another. --help and --version are no concern of this.
bool ParseLongOptions(const QStringList& args, LongOptions* options, QStringList* rest,
                      QString* error);

struct StartupHooks {
  bool has_display = false;                                 // window face or headless face
  std::function<void(ui::TMainSyncForm&)> windows_created;  // the window face attaches views
};

// Runs the program: creates the window models in their order, loads the settings, hands over
// to the command line, runs the event loop; returns the process exit code.
// A QCoreApplication (or QApplication) must exist.
int RunProgram(const QStringList& args, const StartupHooks& hooks);

// The text of --help: the command line, AUTORUN, MIN, -Dn and the exit codes.
QString UsageText();

}  // namespace qv::batch
