// The window's ways to the log writer: the log switches and names of its controls, and the
// file a line tells of from the delta list's current row.
#include "report/LogWriter.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

report::LogOptions TMainSyncForm::LogOptionsNow() const {
  report::LogOptions o;
  o.use_log = UseLogFileCheck.Checked();
  o.overwrite_sync = ReportLogOverwrite.Checked();
  o.overwrite_pre = ReportPreLogOverwrite.Checked();
  o.sync_name = LogFileName.Text();
  o.pre_name = PreReportFileName.Text();
  o.added_files = ReportAddedFilesCheck.Checked();
  o.updated_files = ReportUpdateFilesCheck.Checked();
  o.app_errors = ReportAppErrorsCheck.Checked();
  o.file_errors = ReportFileErrorsCheck.Checked();
  o.folder_creation = ReportDirectoryCreationCheck.Checked();
  o.size_column = ReportFileSizeCheck.Checked() && ReportFileSizeCheck.Enabled();
  o.date_column = ReportFileDateCheck.Checked() && ReportFileDateCheck.Enabled();
  o.time_column = ReportFileTimeCheck.Checked() && ReportFileTimeCheck.Enabled();
  o.run_stopped = Run.StopState > 0;
  return o;
}

void TMainSyncForm::LogEvent(const QString& text, int kind) {
  FinishPendingRows();  // rows the walk left to the copy workers are logged first
  const bool open = kind == LogOpenSync || kind == LogOpenPreSync;
  if (open && UseLogFileCheck.Checked()) {
    // The name box shows the name the log is written under.
    form::Edit& name_box = kind == LogOpenSync ? LogFileName : PreReportFileName;
    name_box.SetText(report::LogWriter::LogName(name_box.Text(), kind == LogOpenSync));
  }
  report::FileColumns file;
  if (kind == LogAdded || kind == LogUpdated) {
    // The file's columns come from the delta list's current row (none: blank).
    if (const engine::DeltaRow* row = CurrentDeltaRow()) {
      file.present = true;
      file.size = row->Size();
      file.dos_time = row->DosTime();
    }
  }
  log_writer_.LogEvent(text, kind, LogOptionsNow(), file);
}

void TMainSyncForm::RecordFailure(const QString& text, bool sync_log) {
  FinishPendingRows();
  log_writer_.RecordFailure(text, sync_log);
  Run.OperationFailed = true;
}

void TMainSyncForm::LogDeletion(const QString& path) {
  FinishPendingRows();
  log_writer_.LogDeletion(path, LogOptionsNow());
}

}  // namespace qv::ui
