// Map and disconnect network drives from the drive boxes' pop-up menu. The desktop's own tool
// ("gio mount") does the work; it is started directly with an argument list, never through a
// shell, and the drive list is read again afterwards.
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
  std::vector<std::string> args = {"mount"};
  if (!mount) args.push_back("-u");
  args.push_back("--");
  args.push_back(location->toStdString());
  const int result = Fs->StartProgram(Std(tool), args, {});
  if (result != platform::kOk) ReportError(kCouldNotStart.leftJustified(kLabelWidth) + tool, 0);
  // The drive list is read again in any case.
  RefreshDriveList1Click();
  app.SetScreenCursor(form::Cursor::Default);
}

}  // namespace qv::ui
