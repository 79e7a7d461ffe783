// Where a run's steps tell what they did: the log files, the report lists, the run's
// failures and the failure boxes. The window model is the one implementation; the engine's
// objects speak to nothing else.
#pragma once

#include <QString>

namespace qv::engine {

// " (Permission denied)": the system's reason for an error code, as failure lines carry it;
// empty for 0.
QString Reason(int error);

class RunReport {
 public:
  // Log entry kinds.
  enum LogKind : int {
    LogOpenSync = 1,
    LogCloseSync = 2,
    LogAdded = 3,
    LogUpdated = 4,
    LogFileError = 5,
    LogLine = 6,
    LogOpenPreSync = 7,
    LogClosePreSync = 8,
    LogFolderCreated = 9,
    LogAppError = 10,
  };
  // Report list categories.
  enum ReportCategory : int {
    ReportAdded = 0,
    ReportUpdated = 1,
    ReportExcluded = 2,
    ReportUnMatched = 3,
    ReportMessages = 4,
    ReportDeletions = 5,
  };

  // A line of the logs (an error line, LogAppError, is a failure of the run as well).
  virtual void LogEvent(const QString& text, int kind) = 0;
  // An entry of a report list.
  virtual void AddReportEntry(QString name, QString folder, QString size, QString date_time,
                              QString action, int category) = 0;
  // A failed operation: in the error log and the unattended run's summary; with `sync_log`
  // in the open synchronization log too.
  virtual void RecordFailure(const QString& text, bool sync_log = false) = 0;
  // A failure shown to the user as a message (its box when messages are on, else the
  // Messages list).
  virtual void ShowFailure(const QString& text) = 0;

 protected:
  ~RunReport() = default;
};

}  // namespace qv::engine
