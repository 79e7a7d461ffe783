// The synchronization log, the pre-synchronization report and the error log.
#include <QFileInfo>

#include "engine/DosDateTime.h"
#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"

namespace qv::ui {

namespace {

using texts::kErrorLogName;
using texts::kLogExtension;
using texts::kPreLogDefault;
using texts::kSyncLogDefault;
const QString kSyncStarted = QStringLiteral("Synchronization Started: ");
const QString kSyncCompleted = QStringLiteral("Synchronization Completed: ");
const QString kSyncStopped = QStringLiteral("Synchronization Stopped: ");
const QString kPreStarted = QStringLiteral("Pre-Synchronization Report Started: ");
const QString kPreCompleted = QStringLiteral("Pre-Synchronization Report Completed: ");
const QString kPreStopped = QStringLiteral("Pre-Synchronization Report Stopped: ");
const QString kErrorReported = QStringLiteral("Error Reported: ");
const QString kDeletedWord = QStringLiteral("Deleted:");
constexpr int kSyncRule = 49;
constexpr int kPreRule = 55;
constexpr int kLogBlock = 128;
constexpr uint32_t kLogMode = 0666;  // less the umask, as any file the user makes
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// A log name is a bare file name in the program folder: any folder part is dropped,
// and the extension becomes ".Log".
QString NormalizeLogName(const QString& name, const QString& fallback) {
  QString bare = name;
  const int slash = std::max(bare.lastIndexOf('/'), bare.lastIndexOf('\\'));
  if (slash >= 0) bare = bare.mid(slash + 1);
  const int colon = bare.lastIndexOf(':');
  if (colon >= 0) bare = bare.mid(colon + 1);
  if (bare.isEmpty() || bare == "." || bare == "..") return fallback;
  const int dot = bare.lastIndexOf('.');
  if (dot >= 0) bare.truncate(dot);
  if (bare.isEmpty()) return fallback;
  return bare + kLogExtension;
}

QString ProgramFolder(platform::Platform& fs) { return Q(fs.ProgramFolder()); }

}  // namespace

namespace {

QString DateAndTimeText(const platform::LocaleFormats& formats, const QDate& date,
                        const QTime& time) {
  QString text = platform::FormatShortDate(formats, date);
  if (time != QTime(0, 0)) text += ' ' + platform::FormatLongTime(formats, time);
  return text;
}

}  // namespace

QString TMainSyncForm::DateTimeText(const QDateTime& when) const {
  return DateAndTimeText(Formats, when.date(), when.time());
}

QString TMainSyncForm::DosTimeText(uint32_t dos_time) const {
  const engine::DosDateAndTime when = engine::DosToDateAndTime(dos_time);
  return DateAndTimeText(Formats, when.date, when.time);
}

void TMainSyncForm::WriteLogLine(const QString& line) {
  if (!log_file_) return;
  // Write failures lose the line and nothing else.
  const QByteArray bytes = line.toUtf8() + kLineEnd;
  log_file_->Write(std::string_view(bytes.constData(), size_t(bytes.size())));
}

void TMainSyncForm::CloseLogFile() {
  if (!log_file_) return;
  log_file_->Close();
  log_file_.reset();
}

void TMainSyncForm::LogEvent(const QString& event_text, int kind) {
  FinishPendingRows();  // rows the walk left to the copy workers are logged first
  // A failure of this run is logged once, though a run before may have logged it too.
  if (kind == LogOpenSync || kind == LogOpenPreSync) recorded_failure_set_.clear();
  if (!UseLogFileCheck.Checked() && kind != LogAppError) return;
  // Log texts carry names and paths: shown escaped, so that no name can split a line or
  // put bytes that are not text into the file.
  const QString text = DisplayText(event_text);

  switch (kind) {
    case LogOpenSync:
    case LogOpenPreSync: {
      const bool sync = kind == LogOpenSync;
      form::Edit& name_box = sync ? LogFileName : PreReportFileName;
      const QString name =
          NormalizeLogName(name_box.Text(), sync ? kSyncLogDefault : kPreLogDefault);
      name_box.SetText(name);
      // An open request while a log is open follows a run that ended badly: close it.
      CloseLogFile();
      const bool overwrite = sync ? ReportLogOverwrite.Checked() : ReportPreLogOverwrite.Checked();
      // Never through a link at its name: a log writes (or empties) itself only.
      auto file = Fs->OpenForAppend(Std(ProgramFolder(*Fs) + name), overwrite, kLogMode);
      if (!file.ok()) return;  // a log that cannot be written yields no lines
      log_file_ = std::move(file.value);
      WriteLogLine(QStringLiteral(" "));
      WriteLogLine(QString(sync ? kSyncRule : kPreRule, '='));
      WriteLogLine((sync ? kSyncStarted : kPreStarted) + DateTimeTextNow());
      return;
    }
    case LogCloseSync:
    case LogClosePreSync: {
      if (!log_file_) return;
      const bool sync = kind == LogCloseSync;
      const bool stopped = Run.StopState > 0;
      const QString& words = sync ? (stopped ? kSyncStopped : kSyncCompleted)
                                  : (stopped ? kPreStopped : kPreCompleted);
      WriteLogLine(words + DateTimeTextNow());
      WriteLogLine(QString(sync ? kSyncRule : kPreRule, '='));
      WriteLogLine(QStringLiteral(" "));
      CloseLogFile();
      return;
    }
    case LogAdded:
    case LogUpdated: {
      if (!log_file_) return;
      const bool on =
          kind == LogAdded ? ReportAddedFilesCheck.Checked() : ReportUpdateFilesCheck.Checked();
      if (!on) return;
      QString line;
      line.reserve(text.size() + 48);
      line += text;
      if (line.size() < 15) line.resize(15, u' ');
      line += u'\t';
      struct Column {
        const form::CheckBox& box;
        int width;
        int delta_col;
      };
      const Column columns[] = {{ReportFileSizeCheck, 9, kDeltaSize},
                                {ReportFileDateCheck, 9, kDeltaDate},
                                {ReportFileTimeCheck, 12, kDeltaTime}};
      // The file's columns come from the delta list's current row (none: blank).
      const engine::DeltaRow* row = CurrentDeltaRow();
      for (const Column& c : columns) {
        if (!c.box.Checked() || !c.box.Enabled()) continue;
        const QString cell = row ? DeltaCellText(*row, c.delta_col) : QString();
        line += u'\t';
        if (cell.size() < c.width) line.resize(line.size() + c.width - cell.size(), u' ');
        line += cell;
      }
      WriteLogLine(line);
      return;
    }
    case LogAppError:
      if (log_file_ && ReportAppErrorsCheck.Checked() && !recorded_failure_set_.contains(text))
        WriteLogLine(text);
      WriteErrorLog(text);
      return;
    case LogFileError:
      if (ReportFileErrorsCheck.Checked()) WriteLogLine(text);
      return;
    case LogFolderCreated:
      if (ReportDirectoryCreationCheck.Checked()) WriteLogLine(text);
      return;
    default:
      WriteLogLine(text);
      return;
  }
}

void TMainSyncForm::WriteErrorLog(const QString& text) {
  // Told once per run, in every log and in the summary: the same folder that cannot be made
  // comes up for each folder below it.
  if (recorded_failure_set_.contains(text)) return;
  recorded_failure_set_.insert(text);
  recorded_failures_.append(text);
  // Appended through the platform, never through a link at the log's name.
  const QByteArray entry = (kErrorReported + DateTimeTextNow()).toUtf8() + kLineEnd +
                           text.toUtf8() + kLineEnd + kLineEnd;
  Fs->AppendToFile(Std(ProgramFolder(*Fs) + kErrorLogName),
                   std::string_view(entry.constData(), size_t(entry.size())), kLogMode);
}

void TMainSyncForm::RecordFailure(const QString& event_text, bool sync_log) {
  FinishPendingRows();
  const QString text = DisplayText(event_text);
  if (sync_log && !recorded_failure_set_.contains(text)) WriteLogLine(text);
  WriteErrorLog(text);
  Run.OperationFailed = true;
}

QString TMainSyncForm::Reason(int error) {
  if (error == 0) return {};
  return QStringLiteral(" (") + QString::fromStdString(platform::ErrorText(error)) + ')';
}

void TMainSyncForm::LogDeletion(const QString& path) {
  // A plain line: a log always tells what a run removed, whichever lines the user chose.
  LogEvent(kDeletedWord.rightJustified(8, u' ') + u' ' + path, LogLine);
}

bool TMainSyncForm::OpenLogForDeletions() {
  if (log_file_ || !UseLogFileCheck.Checked()) return false;
  const QString name = NormalizeLogName(LogFileName.Text(), kSyncLogDefault);
  // Always appended: the lines follow the block of the run that listed the items.
  auto file = Fs->OpenForAppend(Std(ProgramFolder(*Fs) + name), false, kLogMode);
  if (!file.ok()) return false;
  log_file_ = std::move(file.value);
  return true;
}

int64_t TMainSyncForm::LogFileBlocks(const QString& path) const {
  // The log itself, never what a link at its name points to.
  const auto entry = Fs->Stat(Std(path));
  if (!entry.ok() || entry.value.kind != platform::EntryKind::kFile) return 0;
  return entry.value.size / kLogBlock;
}

void TMainSyncForm::TrimOversizeLog(const QString& file_name, int64_t limit, bool sync_log) {
  if (limit <= 0) return;
  // The file the log is written to (its name as a log takes it, with the ".Log" extension),
  // so that a log name naming another file of the program folder never deletes that file.
  const QString bare = NormalizeLogName(file_name, sync_log ? kSyncLogDefault : kPreLogDefault);
  const QString path = ProgramFolder(*Fs) + bare;
  if (LogFileBlocks(path) > limit) Fs->DeleteFile(Std(path));
}

}  // namespace qv::ui
