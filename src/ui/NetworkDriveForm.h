// The small dialog of the drive pop-up menu's network commands: the user types (or, for a
// disconnection, picks from the network folders mounted now) the location to mount or the
// folder to unmount. The same dialog, reduced to a line of text and Cancel, is the box shown
// while the mount tool works.
#pragma once

#include <optional>

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Form.h"
#include "form/Lists.h"
#include "ui/ControlMacros.h"

namespace qv::ui {

// The dialog's texts for the two commands, and the waiting box's.
inline constexpr auto kMapDriveCaption = "Map Network Drive";
inline constexpr auto kDisconnectDriveCaption = "Disconnect Network Drive";
inline constexpr auto kMapDrivePrompt =
    "Location to connect (for example smb://server/share or sftp://server/folder):";
inline constexpr auto kDisconnectDrivePrompt = "Network folder or location to disconnect:";
inline constexpr auto kWaitingForMountTool = "Waiting for gio...";

class TNetworkDriveForm : public form::Form {
 public:
  TNetworkDriveForm();

  QV_CONTROL(Label, PromptLabel);
  QV_CONTROL(Edit, LocationEdit);
  QV_CONTROL(ListBox, MountList);
  QV_CONTROL(Button, OkButton);
  QV_CONTROL(Button, CancelButton);

  // Shows the dialog modally with `caption` and `prompt`, the choices of `mounts` (none hides
  // the list) and `initial` in the box; the location typed or picked, or nothing on Cancel
  // or an empty box.
  std::optional<QString> Execute(const QString& caption, const QString& prompt,
                                 const QStringList& mounts, const QString& initial);

  // Shows the dialog modally as a box that only waits: `text` and Cancel. Ends with Cancel
  // when the user cancels or closes it, with OK once EndWaiting() is called.
  form::ModalResult ShowWaiting(const QString& caption, const QString& text);
  void EndWaiting();

  // The two faces of the dialog, set up without showing it (Execute and ShowWaiting use them).
  void PrepareLocation(const QString& caption, const QString& prompt, const QStringList& mounts,
                       const QString& initial);
  void PrepareWaiting(const QString& caption, const QString& text);

  void OkButtonClick();
  void CancelButtonClick();
  // Picking a mounted folder puts it in the box.
  void MountListClick();
};

}  // namespace qv::ui
