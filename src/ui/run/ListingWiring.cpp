// Ties this subsystem's handlers to the controls of the main window. The listings are
// rebuilt by the folder panes and the option pages, which own those handlers; the delta
// list has no control of its own to wire. The panes keep their entries packed.
#include <memory>

#include "ui/run/PaneRows.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::WireListingHandlers() {
  for (form::ListBox* list : {&SourceFileList, &TargetFileList}) {
    list->UsePackedEntries(std::make_unique<engine::PaneRows>());
  }
}

}  // namespace qv::ui
