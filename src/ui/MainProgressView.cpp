// The main window's side of the engine's progress display.
#include "form/Services.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {
using texts::kNone;
using texts::kReady;
using texts::kWorking;
}  // namespace

void TMainSyncForm::StatusMsg(const QString& status) {
  const QString text = DisplayText(status);  // a status may name a file: shown escaped
  if (StatusPanel.Caption() == text) return;
  if (Run.RunInProgress && text == kReady) return;
  StatusPanel.SetCaption(text);
}

void TMainSyncForm::SetCursor(engine::CursorKind kind) {
  CheckStop();
  Run.BusyDepth += kind == engine::CursorKind::Busy ? 1 : -1;
  form::Application& app = form::Services::App();
  // The window paces its display of the run's progress while busy and shows the final
  // state when the outermost section closes.
  app.SetBusy(Run.BusyDepth >= 1);
  // Busy sections open and close for every folder of a run; the pointer of every window is
  // set only when it changes.
  if (Run.BusyDepth >= 1) {
    StopButton.SetEnabled(true);
    if (app.ScreenCursor() == form::Cursor::Default) {
      app.SetScreenCursor(form::Cursor::HourGlass);
    }
    return;
  }
  Run.BusyDepth = 0;
  StopButton.SetEnabled(false);
  if (app.ScreenCursor() != form::Cursor::Default) app.SetScreenCursor(form::Cursor::Default);
}

void TMainSyncForm::StartTimingEvent() {
  Run.StartTime = Now().time();
  StatusMsg(kWorking);
  ElapsedTime.SetCaption(QStringLiteral("0:00:00"));
  Timer2.SetTimerEnabled(true);
}

void TMainSyncForm::Timer2Timer() {
  int secs = Run.StartTime.secsTo(Now().time());
  if (secs < 0) secs += 24 * 3600;  // the run went past midnight
  ElapsedTime.SetCaption(QStringLiteral("%1:%2:%3")
                             .arg(secs / 3600)
                             .arg((secs / 60) % 60, 2, 10, QChar('0'))
                             .arg(secs % 60, 2, 10, QChar('0')));
}

void TMainSyncForm::ShowCounters() {
  const std::pair<form::Label*, int64_t> counters[kShownCounters] = {
      {&TotFilesAdded, Run.FilesAdded},         {&TotFilesUpdated, Run.FilesUpdated},
      {&TotalFilesCheckedValue, Run.FilesChecked}, {&TotalFileCount, Run.FilesSeen},
      {&PreFolderCount, Run.FoldersRemaining},   {&AddByteValue, Run.BytesToAdd},
      {&UpdateByteValue, Run.BytesToUpdate},     {&DeltaCount, Run.DeltaRowCount}};
  // Called after every file: a label whose figure has not changed since we wrote it (and
  // that nobody wrote since) keeps its text.
  for (int i = 0; i < kShownCounters; ++i) {
    auto [label, value] = counters[i];
    ShownCounter& shown = shown_counters_[i];
    if (shown.value == value && label->Caption().constData() == shown.text.constData()) continue;
    shown.value = value;
    shown.text = QString::number(value);
    label->SetCaption(shown.text);
  }
}

void TMainSyncForm::SetFolderGauge(int64_t position, int64_t maximum) {
  // The bar holds 32-bit values: scale very large trees down to a percentage.
  if (maximum > 1000000) {
    position = maximum > 0 ? position * 100 / maximum : 0;
    maximum = 100;
  }
  FolderGauge.SetMaxValue(static_cast<int>(std::max<int64_t>(maximum, 1)));
  FolderGauge.SetProgress(static_cast<int>(position));
}

void TMainSyncForm::SetDirGauge(int percent) { DirGauge.SetProgress(percent); }

void TMainSyncForm::SetFileGauge(int percent) { FileGauge.SetProgress(percent); }

void TMainSyncForm::SetCurrentFile(const QString& name, int64_t size) {
  CurrentFileName.SetCaption(name.isEmpty() ? kNone : name);
  ActiveFileSize.SetCaption(name.isEmpty() ? QStringLiteral("0") : FormatSize(size));
}

void TMainSyncForm::SetCurrentFileNo(int64_t number) {
  current_file_no_ = number;
  CurrentFileNo.SetCaption(QString::number(number));
}

void TMainSyncForm::SetFolderFileCounts(int64_t current, int64_t total) {
  SetCurrentFileNo(current);
  DirFileCount.SetCaption(QString::number(total));
}

void TMainSyncForm::ShowTargetFreeSpace() {
  const QString text = Run.TargetFreeSpace < 0 ? texts::kUnknown : FormatSize(Run.TargetFreeSpace);
  TDriveSpaceValue.SetCaption(text);
  RemainingTargetSpace.SetCaption(text);
}

void TMainSyncForm::SetSyncPaths(const QString& source, const QString& target) {
  SyncSource.SetCaption(source);
  SyncTarget.SetCaption(target);
}

void TMainSyncForm::ShowTitleProgress(const QString& text) {
  if (!Run.Minimized) return;
  form::Services::App().SetTitle(text);
}

}  // namespace qv::ui
