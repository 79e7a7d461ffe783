// The synchronization log, the pre-synchronization report and the error log.
#include "report/LogWriter.h"

#include "engine/DosDateTime.h"
#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "platform/QtText.h"

namespace qv::report {

namespace {

using Kind = engine::RunReport;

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
  // Both kinds of slash and a drive colon count as folder parts: "C:\logs\run.txt" becomes
  // "run.txt" here and "run.Log" at the end.
  const int slash = std::max(bare.lastIndexOf('/'), bare.lastIndexOf('\\'));
  if (slash >= 0) bare = bare.mid(slash + 1);
  const int colon = bare.lastIndexOf(':');
  if (colon >= 0) bare = bare.mid(colon + 1);
  if (bare.isEmpty() || bare == "." || bare == "..") return fallback;
  const int dot = bare.lastIndexOf('.');
  // Only the last extension goes, so "a.b.txt" gives "a.b.Log". A name such as ".Log" has nothing
  // left and takes the fallback.
  if (dot >= 0) bare.truncate(dot);
  if (bare.isEmpty()) return fallback;
  return bare + kLogExtension;
}

QString DateAndTimeText(const platform::LocaleFormats& formats, const QDate& date,
                        const QTime& time) {
  QString text = platform::FormatShortDate(formats, date);
  // A time of exactly midnight is left out and the date stands alone.
  if (time != QTime(0, 0)) text += ' ' + platform::FormatLongTime(formats, time);
  return text;
}

}  // namespace

LogWriter::LogWriter(platform::Platform& fs, std::function<QDateTime()> now,
                     const platform::LocaleFormats& formats)
    : fs_(fs), now_(std::move(now)), formats_(formats) {}

LogWriter::~LogWriter() = default;

QString LogWriter::LogName(const QString& name, bool sync_log) {
  return NormalizeLogName(name, sync_log ? kSyncLogDefault : kPreLogDefault);
}

QString LogWriter::ProgramFolder() const { return Q(fs_.ProgramFolder()); }

QString LogWriter::DateTimeText(const QDateTime& when) const {
  return DateAndTimeText(formats_, when.date(), when.time());
}

QString LogWriter::DosTimeText(uint32_t dos_time) const {
  const engine::DosDateAndTime when = engine::DosToDateAndTime(dos_time);
  return DateAndTimeText(formats_, when.date, when.time);
}

void LogWriter::WriteLine(const QString& line) {
  if (!file_) return;
  // Write failures lose the line and nothing else.
  const QByteArray bytes = line.toUtf8() + kLineEnd;
  file_->Write(std::string_view(bytes.constData(), size_t(bytes.size())));
}

void LogWriter::Close() {
  if (!file_) return;
  file_->Close();
  file_.reset();
}

void LogWriter::LogEvent(const QString& event_text, int kind, const LogOptions& options,
                         const FileColumns& file) {
  // A failure of this run is logged once, though a run before may have logged it too.
  if (kind == Kind::LogOpenSync || kind == Kind::LogOpenPreSync) recorded_failure_set_.clear();
  if (!options.use_log && kind != Kind::LogAppError) return;
  // Log texts carry names and paths: shown escaped, so that no name can split a line or
  // put bytes that are not text into the file.
  const QString text = DisplayText(event_text);

  switch (kind) {
    case Kind::LogOpenSync:
    case Kind::LogOpenPreSync: {
      const bool sync = kind == Kind::LogOpenSync;
      const QString name = LogName(sync ? options.sync_name : options.pre_name, sync);
      // An open request while a log is open follows a run that ended badly: close it.
      Close();
      const bool overwrite = sync ? options.overwrite_sync : options.overwrite_pre;
      // Never through a link at its name: a log writes (or empties) itself only.
      auto opened = fs_.OpenForAppend(Std(ProgramFolder() + name), overwrite, kLogMode);
      if (!opened.ok()) return;  // a log that cannot be written yields no lines
      file_ = std::move(opened.value);
      WriteLine(QStringLiteral(" "));
      WriteLine(QString(sync ? kSyncRule : kPreRule, '='));
      WriteLine((sync ? kSyncStarted : kPreStarted) + DateTimeTextNow());
      return;
    }
    case Kind::LogCloseSync:
    case Kind::LogClosePreSync: {
      if (!file_) return;
      const bool sync = kind == Kind::LogCloseSync;
      const bool stopped = options.run_stopped;
      const QString& words = sync ? (stopped ? kSyncStopped : kSyncCompleted)
                                  : (stopped ? kPreStopped : kPreCompleted);
      WriteLine(words + DateTimeTextNow());
      WriteLine(QString(sync ? kSyncRule : kPreRule, '='));
      WriteLine(QStringLiteral(" "));
      Close();
      return;
    }
    case Kind::LogAdded:
    case Kind::LogUpdated: {
      if (!file_) return;
      if (!(kind == Kind::LogAdded ? options.added_files : options.updated_files)) return;
      QString line;
      line.reserve(text.size() + 48);
      line += text;
      if (line.size() < 15) line.resize(15, u' ');
      line += u'\t';
      const engine::DosDateAndTime when = engine::DosToDateAndTime(file.dos_time);
      auto column = [&](bool on, int width, auto cell_text) {
        if (!on) return;
        // Without a file the column is there, blank.
        const QString cell = file.present ? cell_text() : QString();
        line += u'\t';
        if (cell.size() < width) line.resize(line.size() + width - cell.size(), u' ');
        line += cell;
      };
      column(options.size_column, 9, [&] { return QString::number(file.size); });
      column(options.date_column, 9,
             [&] { return platform::FormatShortDate(formats_, when.date); });
      column(options.time_column, 12,
             [&] { return platform::FormatLongTime(formats_, when.time); });
      WriteLine(line);
      return;
    }
    case Kind::LogAppError:
      if (file_ && options.app_errors && !recorded_failure_set_.contains(text)) WriteLine(text);
      WriteErrorLog(text);
      return;
    case Kind::LogFileError:
      if (options.file_errors) WriteLine(text);
      return;
    case Kind::LogFolderCreated:
      if (options.folder_creation) WriteLine(text);
      return;
    default:
      WriteLine(text);
      return;
  }
}

void LogWriter::WriteErrorLog(const QString& text) {
  // Told once per run, in every log and in the summary: the same folder that cannot be made
  // comes up for each folder below it.
  if (recorded_failure_set_.contains(text)) return;
  recorded_failure_set_.insert(text);
  recorded_failures_.append(text);
  // Appended through the platform, never through a link at the log's name.
  const QByteArray entry = (kErrorReported + DateTimeTextNow()).toUtf8() + kLineEnd +
                           text.toUtf8() + kLineEnd + kLineEnd;
  fs_.AppendToFile(Std(ProgramFolder() + kErrorLogName),
                   std::string_view(entry.constData(), size_t(entry.size())), kLogMode);
}

void LogWriter::RecordFailure(const QString& event_text, bool sync_log) {
  const QString text = DisplayText(event_text);
  if (sync_log && !recorded_failure_set_.contains(text)) WriteLine(text);
  WriteErrorLog(text);
}

QString LogWriter::Reason(int error) { return engine::Reason(error); }

void LogWriter::LogDeletion(const QString& path, const LogOptions& options) {
  // A plain line: a log always tells what a run removed, whichever lines the user chose.
  LogEvent(kDeletedWord.rightJustified(8, u' ') + u' ' + path, Kind::LogLine, options);
}

bool LogWriter::OpenLogForDeletions(const LogOptions& options) {
  if (file_ || !options.use_log) return false;
  const QString name = LogName(options.sync_name, true);
  // Always appended: the lines follow the block of the run that listed the items.
  auto opened = fs_.OpenForAppend(Std(ProgramFolder() + name), false, kLogMode);
  if (!opened.ok()) return false;
  file_ = std::move(opened.value);
  return true;
}

int64_t LogWriter::LogFileBlocks(const QString& path) const {
  // The log itself, never what a link at its name points to.
  const auto entry = fs_.Stat(Std(path));
  if (!entry.ok() || entry.value.kind != platform::EntryKind::kFile) return 0;
  return entry.value.size / kLogBlock;
}

void LogWriter::TrimOversizeLog(const QString& file_name, int64_t limit, bool sync_log) {
  if (limit <= 0) return;
  // The file the log is written to (its name as a log takes it, with the ".Log" extension),
  // so that a log name naming another file of the program folder never deletes that file.
  const QString path = ProgramFolder() + LogName(file_name, sync_log);
  if (LogFileBlocks(path) > limit) fs_.DeleteFile(Std(path));
}

}  // namespace qv::report
