// Ties the settings file's handlers to the controls of the main window.
#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::WireSettingsHandlers() {
  LoadDefaultSettings1.OnClick = [this] { LoadDefaultSettings1Click(); };
  SaveDefaultData1.OnClick = [this] { SaveDefaultData1Click(); };
  for (form::MenuItem* item : {&RecentFolder1, &RecentFolder2, &RecentFolder3, &RecentFolder4})
    item->OnClick = [this, item] { RecentFolder1Click(item); };
}

}  // namespace qv::ui
