// Map and disconnect network drives from the drive boxes' pop-up menu. The desktop's own tool
// ("gio mount") does the work; it is started directly with an argument list, never through a
// shell. The window waits for it (painting, but taking no input, so no second command can start
// and the window cannot close under it), shows its error text when it fails, and reads the
// drive list again once it has finished.
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/NetworkDriveForm.h"

namespace qv::ui {

namespace {

const QString kMountTool = QStringLiteral("gio");
const QString kMapCaption = QStringLiteral("Map Network Drive");
const QString kDisconnectCaption = QStringLiteral("Disconnect Network Drive");
const QString kMapPrompt =
    QStringLiteral("Location to connect (for example smb://server/share or sftp://server/folder):");
const QString kDisconnectPrompt = QStringLiteral("Network folder or location to disconnect:");
const QString kNoMountTool = QStringLiteral(
    "Network drives cannot be connected or disconnected here: the desktop's \"gio\" tool is not "
    "installed.");
const QString kCouldNotStart = QStringLiteral("Could Not Start Program:");
const QString kCouldNotMap = QStringLiteral("Could Not Map Network Drive:");
const QString kCouldNotDisconnect = QStringLiteral("Could Not Disconnect Network Drive:");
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
struct ToolRun {
  bool started = false;
  bool ok = false;
  QString error_text;  // what the tool wrote to its error output, else how it ended
};

// Runs `tool` with `args` and waits for it. With an event loop the window keeps painting while
// it waits; it takes no input meanwhile.
ToolRun RunAndWait(const QString& tool, const QStringList& args) {
  QProcess process;
  process.setProgram(tool);
  process.setArguments(args);
  // The tool may ask for a password on its terminal; it has none here and says so instead.
  process.setStandardInputFile(QProcess::nullDevice());
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  process.start();
  if (!process.waitForStarted()) return {false, false, process.errorString()};
  if (QCoreApplication::instance()) {
    while (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  } else {
    process.waitForFinished(-1);
  }
  ToolRun run;
  run.started = true;
  run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  run.error_text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  if (!run.ok && run.error_text.isEmpty()) {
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
  const ToolRun run = RunAndWait(tool, args);
  // The drive list is read again in any case, once the tool is done.
  RefreshDriveList1Click();
  app.SetScreenCursor(form::Cursor::Default);
  if (!run.started) {
    ReportError(kCouldNotStart.leftJustified(kLabelWidth) + tool, 0);
  } else if (!run.ok) {
    form::Services::Messages().MessageDlg(
        (mount ? kCouldNotMap : kCouldNotDisconnect).leftJustified(kLabelWidth - 1) + u' ' +
            *location + u'\n' + run.error_text,
        form::MsgType::Error, form::kMbOk);
  }
}

}  // namespace qv::ui
