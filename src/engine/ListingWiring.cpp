// Ties this subsystem's handlers to the controls of the main window. The listings are
// rebuilt by the folder panes and the option pages, which own those handlers; the delta
// list has no control of its own to wire.
#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::WireListingHandlers() {}

}  // namespace qv::ui
