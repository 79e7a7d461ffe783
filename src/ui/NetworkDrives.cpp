// Map and disconnect network drives from the drive boxes' pop-up menu. The desktop's own tool
// ("gio mount") does the work; it is started directly with an argument list, never through a
// shell. The window waits for it (painting, but taking no input, so no second command can start
// and the window cannot close under it), shows its error text when it fails, and reads the
// drive list again once it has finished. A tool that takes long (a server that never answers)
// gets a small box with Cancel, and is stopped at a time limit in any case.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/ProcessGroup.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/NetworkDriveForm.h"

namespace qv::ui {

namespace {

const QString kMountTool = QStringLiteral("gio");
const QString kMapCaption = QString::fromLatin1(kMapDriveCaption);
const QString kDisconnectCaption = QString::fromLatin1(kDisconnectDriveCaption);
const QString kMapPrompt = QString::fromLatin1(kMapDrivePrompt);
const QString kDisconnectPrompt = QString::fromLatin1(kDisconnectDrivePrompt);
const QString kNoMountTool = QStringLiteral(
    "Network drives cannot be connected or disconnected here: the desktop's \"gio\" tool is not "
    "installed.");
const QString kCouldNotStart = QStringLiteral("Could Not Start Program:");
const QString kCouldNotMap = QStringLiteral("Could Not Map Network Drive:");
const QString kCouldNotDisconnect = QStringLiteral("Could Not Disconnect Network Drive:");
const QString kWaiting = QString::fromLatin1(kWaitingForMountTool);
const QString kCancelled = QStringLiteral("\"gio\" was cancelled before it finished.");
const QString kTimedOut =
    QStringLiteral("\"gio\" did not finish within %1 seconds and was stopped.");
// A tool that answers at once never shows the waiting box.
constexpr int kWaitBoxDelayMs = 500;
// The file system type under which the desktop's virtual file system shows its mounts, one
// sub-folder per connected location.
const std::string kDesktopMounts = "fuse.gvfsd-fuse";
constexpr int kLabelWidth = 26;

// The network folders mounted now: network file systems, and each location the desktop's
// virtual file system has connected.
QStringList NetworkFolders(platform::Platform& fs) {
  QStringList folders;
  for (const platform::MountInfo& m : fs.MountPoints()) {
    if (m.fs_type == kDesktopMounts) {
      auto listed = fs.ListFolder(m.mount_point);
      if (!listed.ok()) continue;
      for (const platform::DirEntry& e : listed.value) {
        if (e.kind == platform::EntryKind::kFolder) folders << Q(m.mount_point + e.name);
      }
    } else if (m.network) {
      folders << Q(platform::WithoutTrailingSeparator(m.mount_point));
    }
  }
  return folders;
}

// How a run of the mount tool ended.
enum class Stopped { kNo, kCancelled, kTimedOut };
struct ToolRun {
  bool started = false;
  bool ok = false;
  Stopped stopped = Stopped::kNo;
  QString error_text;  // what the tool wrote to its error output, else how it ended
};

// Runs `tool` with `args` and waits for it, at most `limit_seconds`. With an event loop the
// window keeps painting while it waits and takes no input; after a moment a box titled
// `caption` offers Cancel. A tool that is cancelled or runs out of time is killed together
// with whatever it started.
ToolRun RunAndWait(const QString& tool, const QStringList& args, const QString& caption,
                   int limit_seconds) {
  QProcess process;
  process.setProgram(tool);
  process.setArguments(args);
  // The tool may ask for a password on its terminal; it has none here and says so instead.
  process.setStandardInputFile(QProcess::nullDevice());
  platform::StartInOwnProcessGroup(process);
  process.start();
  if (!process.waitForStarted()) return {false, false, Stopped::kNo, process.errorString()};
  ToolRun run;
  run.started = true;
  const qint64 pid = process.processId();
  auto stop = [&](Stopped why) {
    if (process.state() == QProcess::NotRunning) return;
    if (run.stopped == Stopped::kNo) run.stopped = why;
    platform::KillProcessGroup(pid);
  };
  const int limit_ms = std::max(1, limit_seconds) * 1000;
  if (QCoreApplication::instance()) {
    QEventLoop loop;
    TNetworkDriveForm box;
    bool box_due = false;
    bool box_shown = false;
    auto ended = [&] {
      loop.quit();
      box.EndWaiting();
    };
    QObject::connect(&process, &QProcess::finished, &loop, ended);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, ended);
    QTimer box_timer;
    box_timer.setSingleShot(true);
    QObject::connect(&box_timer, &QTimer::timeout, &loop, [&] {
      box_due = true;
      loop.quit();
    });
    QTimer limit_timer;
    limit_timer.setSingleShot(true);
    QObject::connect(&limit_timer, &QTimer::timeout, &loop, [&] { stop(Stopped::kTimedOut); });
    box_timer.start(kWaitBoxDelayMs);
    limit_timer.start(limit_ms);
    form::Application& app = form::Services::App();
    while (process.state() != QProcess::NotRunning) {
      if (box_due && !box_shown) {
        box_shown = true;
        // The box takes input (the window behind it still does not); its Cancel needs no
        // hourglass over it.
        const form::Cursor cursor = app.ScreenCursor();
        app.SetScreenCursor(form::Cursor::Default);
        if (box.ShowWaiting(caption, kWaiting) == form::ModalResult::Cancel) {
          stop(Stopped::kCancelled);
        }
        app.SetScreenCursor(cursor);
        continue;
      }
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
  } else if (!process.waitForFinished(limit_ms)) {
    stop(Stopped::kTimedOut);
    process.waitForFinished(-1);
  }
  run.ok = run.stopped == Stopped::kNo && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  run.error_text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  if (run.stopped == Stopped::kCancelled) {
    run.error_text = kCancelled;
  } else if (run.stopped == Stopped::kTimedOut) {
    run.error_text = kTimedOut.arg(std::max(1, limit_seconds));
  } else if (!run.ok && run.error_text.isEmpty()) {
    run.error_text = process.exitStatus() == QProcess::NormalExit
                         ? QStringLiteral("exit code %1").arg(process.exitCode())
                         : process.errorString();
  }
  return run;
}

}  // namespace

QString TMainSyncForm::NetworkMountTool() const {
  return QStandardPaths::findExecutable(kMountTool);
}

void TMainSyncForm::MapNetworkDrive1Click() { RunNetworkDriveCommand(true); }

void TMainSyncForm::DisconnectNetworkDrive1Click() { RunNetworkDriveCommand(false); }

void TMainSyncForm::RunNetworkDriveCommand(bool mount) {
  form::Application& app = form::Services::App();
  const QString tool = NetworkMountTool();
  if (tool.isEmpty()) {
    form::Services::Messages().MessageDlg(kNoMountTool, form::MsgType::Information, form::kMbOk);
    return;
  }

  const QStringList mounted = mount ? QStringList() : NetworkFolders(*Fs);
  QString initial;
  if (!mount && !mounted.isEmpty()) {
    // The target's network folder when it lies on one, else the first one mounted.
    initial = mounted.front();
    const QString target = DirectoryListBox2.Directory();
    for (const QString& folder : mounted) {
      if (target == folder || target.startsWith(folder + u'/')) initial = folder;
    }
  }
  TNetworkDriveForm dialog;
  const std::optional<QString> location =
      dialog.Execute(mount ? kMapCaption : kDisconnectCaption,
                     mount ? kMapPrompt : kDisconnectPrompt, mounted, initial);
  if (!location) return;

  app.SetScreenCursor(form::Cursor::HourGlass);
  // "--" ends the tool's options: a location can never be read as one.
  QStringList args = {QStringLiteral("mount")};
  if (!mount) args << QStringLiteral("-u");
  args << QStringLiteral("--") << *location;
  const ToolRun run =
      RunAndWait(tool, args, mount ? kMapCaption : kDisconnectCaption, NetworkToolTimeLimit);
  // The drive list is read again in any case, once the tool is done.
  RefreshDriveList1Click();
  app.SetScreenCursor(form::Cursor::Default);
  if (!run.started) {
    ReportError(kCouldNotStart.leftJustified(kLabelWidth) + tool, ErrorKind::Notice);
  } else if (!run.ok) {
    form::Services::Messages().MessageDlg(
        (mount ? kCouldNotMap : kCouldNotDisconnect).leftJustified(kLabelWidth - 1) + u' ' +
            *location + u'\n' + run.error_text,
        // A cancel was the user's own choice: told, not reported as an error.
        run.stopped == Stopped::kCancelled ? form::MsgType::Information : form::MsgType::Error,
        form::kMbOk);
  }
}

}  // namespace qv::ui
