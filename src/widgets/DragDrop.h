// Dragging from the source side of the Folder Selection page onto the target file list:
// a press and a move on the source file list or the source folder list starts a drag;
// the file lists show whether they accept it, and a drop on the target file list hands
// the dragged control to the main window, which decides what the drop means.
#pragma once

class QWidget;

namespace qv::ui {
class TMainSyncForm;
}

namespace qv::widgets {

class FormWindow;

// The MIME type a drag carries: the name of the dragged control.
inline constexpr auto kDraggedControlMime = "application/x-quorvane-control";

void InstallDragAndDrop(ui::TMainSyncForm& main, FormWindow& window);

}  // namespace qv::widgets
