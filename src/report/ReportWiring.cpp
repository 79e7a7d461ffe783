// Ties this subsystem's handlers to the controls of the main window.
#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::WireReportHandlers() {}

}  // namespace qv::ui
