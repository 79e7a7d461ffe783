// The main window model. Its controls are the live settings of the program: the
// engine, the batch runner, the log writer and the settings file read and write
// them directly. Handlers live in the folder of the subsystem that owns them; each
// subsystem declares its members in its own fragment, included into this one class.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/Compare.h"
#include "engine/DeletionCount.h"
#include "engine/FileFilter.h"
#include "engine/FolderQueue.h"
#include "engine/ProgressView.h"
#include "engine/RunReport.h"
#include "engine/RunTypes.h"
#include "engine/SyncRun.h"
#include "engine/TreeOverlap.h"
#include "engine/VersionKeeper.h"
#include "engine/WalkedFolders.h"
#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Form.h"
#include "form/Lists.h"
#include "form/Menus.h"
#include "form/Pages.h"
#include "form/Timer.h"
#include "platform/LocaleFormats.h"
#include "platform/Platform.h"
#include "report/LiveCounts.h"
#include "report/LogWriter.h"
#include "report/ReportEntry.h"
#include "settings/SettingKeys.h"
#include "ui/ControlMacros.h"
#include "ui/Texts.h"
#include "ui/run/ErrorKind.h"
#include "zip/control/ZipControl.h"

namespace qv::platform {
class Platform;
}

namespace qv::ui {

class TReportForm1;

class TMainSyncForm : public form::Form, public engine::ProgressView, public engine::RunReport {
 public:
  // `fs` is the file system the window works on (tests pass a fault-injecting one).
  explicit TMainSyncForm(platform::Platform* fs = nullptr);
  ~TMainSyncForm() override;

  TMainSyncForm(const TMainSyncForm&) = delete;
  TMainSyncForm& operator=(const TMainSyncForm&) = delete;

  // ---- Controls (captions, hints and initial states are set in InitControls) ----
#include "ui/MainControls.inc"

  // ---- Window-level state ----
  engine::RunContext Run;
  QStringList ExcludeList;
  int ListingHold = 0;
  int StopPressCount = 0;
  platform::Platform* Fs = nullptr;
  std::unique_ptr<TReportForm1> ReportForm1;

  // ---- Members of each subsystem ----
#include "ui/run/RunMembers.inc"
#include "ui/run/ListingMembers.inc"
#include "ui/run/WalkMembers.inc"
#include "ui/run/KeptVersions.inc"
#include "report/ReportMembers.inc"
#include "settings/SettingsMembers.inc"
#include "batch/BatchMembers.inc"
#include "batch/EditorMembers.inc"
#include "zip/ZipMembers.inc"
#include "ui/UiMembers.inc"
#include "ui/PaneMembers.inc"
#include "ui/FileCommandMembers.inc"

 private:
  void InitControls();
  // Each subsystem ties its handlers to the controls (called once, after InitControls).
  void WireListingHandlers();   // listings, filters, delta list, copy
  void WireRunHandlers();       // folder walk, replication, Synchronize command, option pages
  void WireReportHandlers();    // report window commands and entry points
  void WireSettingsHandlers();  // settings file, recent folders
  void WireBatchHandlers();     // batch lists, batch runner, command line
  void WireEditorHandlers();    // batch list editor
  void WireZipHandlers();       // compression
  void WireWindowHandlers();    // life cycle, menus
  void WirePaneHandlers();      // drive and folder panes
  void WireFileCommandHandlers();  // file and folder commands, drag and drop, network drives
};

}  // namespace qv::ui
