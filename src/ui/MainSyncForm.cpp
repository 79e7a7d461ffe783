/*
 * Builds the main window in a fixed order: Fs falls back to the default platform when null, then
 * the controls get their start state, and only then the subsystems attach their handlers.
 */
#include "ui/MainSyncForm.h"

#include "platform/Platform.h"
#include "ui/ReportForm.h"

namespace qv::ui {

namespace {
constexpr int kDefaultWarningDelay = 10;  // seconds of the deletion warning
}  // namespace

TMainSyncForm::TMainSyncForm(platform::Platform* fs)
    : form::Form(QStringLiteral("TMainSyncForm")),
      Fs(fs ? fs : &platform::DefaultPlatform()),
      ReportForm1(std::make_unique<TReportForm1>()) {
  Formats = Fs->Locale();
  InitControls();
  DeleteUnmatched.SetTag(kDefaultWarningDelay);
  Timer2.OnTimer = [this] { Timer2Timer(); };
  WireListingHandlers();
  WireRunHandlers();
  WireReportHandlers();
  WireSettingsHandlers();
  WireBatchHandlers();
  WireEditorHandlers();
  WireZipHandlers();
  WireWindowHandlers();
  WirePaneHandlers();
  WireFileCommandHandlers();
}

// Defaulted here because unique_ptr needs the complete TReportForm1 to delete it.
TMainSyncForm::~TMainSyncForm() = default;

}  // namespace qv::ui
