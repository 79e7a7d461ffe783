#include "ui/MainSyncForm.h"

#include "platform/Platform.h"
#include "ui/ReportForm.h"

namespace qv::ui {

TMainSyncForm::TMainSyncForm(platform::Platform* fs)
    : form::Form(QStringLiteral("TMainSyncForm")),
      Fs(fs ? fs : &platform::DefaultPlatform()),
      ReportForm1(std::make_unique<TReportForm1>()) {
  InitControls();
}

TMainSyncForm::~TMainSyncForm() = default;

}  // namespace qv::ui
