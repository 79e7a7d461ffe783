#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::InitControls() {}

}  // namespace qv::ui
