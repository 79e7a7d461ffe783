// The writer of the three log files (the synchronization log, the pre-synchronization
// report's log and the error log) and the run's record of failures. It knows nothing of the
// window: the log switches and names come in as they stand when a line is written.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/RunReport.h"
#include "platform/LocaleFormats.h"

namespace qv::platform {
class Platform;
class AppendFile;
}  // namespace qv::platform

namespace qv::report {

namespace texts {
// The logs' names in the program folder, and the extension a log's name takes.
inline const QString kSyncLogDefault = QStringLiteral("Quorvane.Log");
inline const QString kPreLogDefault = QStringLiteral("PreSync.Log");
inline const QString kErrorLogName = QStringLiteral("QVError.LOG");
inline const QString kLogExtension = QStringLiteral(".Log");
}  // namespace texts

// The log switches and names of the moment.
struct LogOptions {
  bool use_log = false;          // the logs are on (error lines are written either way)
  bool overwrite_sync = false;   // a new synchronization log empties the file first
  bool overwrite_pre = false;    // as overwrite_sync, for the pre-synchronization log
  QString sync_name;             // the synchronization log's name as typed
  QString pre_name;              // the pre-synchronization log's name as typed
  bool added_files = false;      // lines of added files
  bool updated_files = false;    // lines of updated files
  bool app_errors = false;       // error lines in the open log too
  bool file_errors = false;      // lines of files that could not be dealt with
  bool folder_creation = false;  // lines of folders made
  // The columns of a file line (each when its switch is on and can be used).
  bool size_column = false;
  bool date_column = false;
  bool time_column = false;
  bool run_stopped = false;  // the run was stopped: its block closes as "Stopped"
};

// The file an added or updated line tells of; without one its columns are blank.
struct FileColumns {
  bool present = false;
  int64_t size = 0;
  uint32_t dos_time = 0;
};

class LogWriter {
 public:
  // The logs live in the platform's program folder; their time stamps are `now` in
  // `formats` (read at each stamp, so that a change of either is followed).
  LogWriter(platform::Platform& fs, std::function<QDateTime()> now,
            const platform::LocaleFormats& formats);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // A line of `kind` (engine::RunReport::LogKind). An error line (LogAppError) is a failure: it
  // goes into the open log when its switch is on, and into the error log and the record. Opening a
  // log starts a new run's record of which failures were told (the list itself is kept).
  void LogEvent(const QString& text, int kind, const LogOptions& options,
                const FileColumns& file = {});
  // A failed operation: its line goes into the error log and, once however often the same
  // line comes in a run, into the list of failures. With `sync_log` the line is also
  // written into the open log, whatever its switches say.
  void RecordFailure(const QString& text, bool sync_log = false);
  // The failures recorded since the writer was made, in order, each once in a run.
  const QStringList& RecordedFailures() const { return recorded_failures_; }

  // "Deleted: " and the path into the open log, whatever the file-line switches say.
  void LogDeletion(const QString& path, const LogOptions& options);
  // Opens the synchronization log for appending when the log is on and none is open;
  // whether it did (the caller then closes it).
  bool OpenLogForDeletions(const LogOptions& options);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

  // Deletes a log of the program folder that has grown past `limit` 128-byte blocks.
  void TrimOversizeLog(const QString& file_name, int64_t limit, bool sync_log = true);
  // A file's size in 128-byte blocks; 0 when it cannot be read.
  int64_t LogFileBlocks(const QString& path) const;

  // The locale's short date, a blank and the long time (no time at exactly midnight).
  QString DateTimeText(const QDateTime& when) const;
  // DateTimeText of the moment a DOS value stands for.
  QString DosTimeText(uint32_t dos_time) const;
  QString DateTimeTextNow() const { return DateTimeText(now_()); }

  // The name a log is written under: a bare file name with the ".Log" extension, or the
  // default of its kind.
  static QString LogName(const QString& name, bool sync_log);
  // " (Permission denied)": the system's reason for an error code; empty for 0.
  static QString Reason(int error);

 private:
  void WriteLine(const QString& line);
  void WriteErrorLog(const QString& text);
  QString ProgramFolder() const;

  platform::Platform& fs_;
  std::function<QDateTime()> now_;
  const platform::LocaleFormats& formats_;
  std::unique_ptr<platform::AppendFile> file_;
  QStringList recorded_failures_;
  QSet<QString> recorded_failure_set_;
};

}  // namespace qv::report
