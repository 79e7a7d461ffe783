// The log writer on its own, on a real program folder and through the fault-injecting
// platform: the lines each switch lets through, a write or an append that fails, the
// trimming of an oversize log and a failure that comes more than once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "platform/FaultPlatform.h"
#include "report/LogWriter.h"

namespace qv::report {
namespace {

const QByteArray kStamp = "03/14/26 9:26:53 AM";

class LogWriterAloneTest : public ::testing::Test {
 protected:
  LogWriterAloneTest() : old_home_(qgetenv("QUORVANE_HOME")), faults(platform::DefaultPlatform()) {
    qputenv("QUORVANE_HOME", dir.path().toUtf8());
    on.use_log = true;
  }
  ~LogWriterAloneTest() override {
    if (old_home_.isNull()) {
      qunsetenv("QUORVANE_HOME");
    } else {
      qputenv("QUORVANE_HOME", old_home_);
    }
  }
  QByteArray Read(const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool Exists(const QString& name) { return QFile::exists(dir.filePath(name)); }
  static QByteArray Block(const QByteArray& lines, const QByteArray& end = "Completed") {
    return " \r\n" + QByteArray(49, '=') + "\r\nSynchronization Started: " + kStamp + "\r\n" +
           lines + "Synchronization " + end + ": " + kStamp + "\r\n" + QByteArray(49, '=') +
           "\r\n \r\n";
  }
  static QByteArray ErrorEntry(const QByteArray& text) {
    return "Error Reported: " + kStamp + "\r\n" + text + "\r\n\r\n";
  }

  QTemporaryDir dir;
  QByteArray old_home_;
  platform::FaultPlatform faults;
  platform::LocaleFormats formats;
  LogWriter writer{faults, [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); }, formats};
  LogOptions on;
};

// Which lines of a run each switch lets into the log; an error line is in the error log
// whatever the switches say.
TEST_F(LogWriterAloneTest, EachSwitchLetsItsLinesThrough) {
  struct Case {
    const char* name;
    bool LogOptions::*option;
    int kind;
    QByteArray line;
  };
  const Case cases[] = {
      {"added", &LogOptions::added_files, engine::RunReport::LogAdded, "  Added: a.txt \t"},
      {"updated", &LogOptions::updated_files, engine::RunReport::LogUpdated, "Updated: a.txt \t"},
      {"file errors", &LogOptions::file_errors, engine::RunReport::LogFileError,
       "Cannot copy a.txt"},
      {"folders", &LogOptions::folder_creation, engine::RunReport::LogFolderCreated,
       "Created: /T/x/"},
      {"app errors", &LogOptions::app_errors, engine::RunReport::LogAppError, "Cannot read /S/"},
  };
  for (const Case& c : cases) {
    for (const bool switched_on : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (switched_on ? " on" : " off"));
      QFile::remove(dir.filePath("Quorvane.Log"));
      QFile::remove(dir.filePath("QVError.LOG"));
      LogOptions options = on;
      options.*c.option = switched_on;
      writer.LogEvent("", engine::RunReport::LogOpenSync, options);
      writer.LogEvent("From: /S/", engine::RunReport::LogLine, options);
      QString text = QString::fromUtf8(c.line);
      if (text.endsWith('\t')) text.chop(1);
      writer.LogEvent(text, c.kind, options);
      writer.LogEvent("", engine::RunReport::LogCloseSync, options);
      const QByteArray shown = switched_on ? c.line + "\r\n" : QByteArray();
      EXPECT_EQ(Read("Quorvane.Log"), Block("From: /S/\r\n" + shown));
      const bool error = c.kind == engine::RunReport::LogAppError;
      EXPECT_EQ(Read("QVError.LOG"), error ? ErrorEntry(c.line) : QByteArray());
    }
  }
}

TEST_F(LogWriterAloneTest, WithTheLogOffOnlyTheErrorLogIsWritten) {
  LogOptions off = on;
  off.use_log = false;
  off.app_errors = true;
  writer.LogEvent("", engine::RunReport::LogOpenSync, off);
  writer.LogEvent("From: /S/", engine::RunReport::LogLine, off);
  writer.LogEvent("Cannot read /S/", engine::RunReport::LogAppError, off);
  writer.LogEvent("", engine::RunReport::LogCloseSync, off);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(Exists("Quorvane.Log"));
  EXPECT_EQ(Read("QVError.LOG"), ErrorEntry("Cannot read /S/"));
  EXPECT_EQ(writer.RecordedFailures(), QStringList{"Cannot read /S/"});
}

// A file line's columns come from the values given; without a file they are blank. A
// stopped run closes its block so, and the pre-synchronization log has its own name and rule.
TEST_F(LogWriterAloneTest, FileColumnsStoppedRunAndPreSyncLog) {
  LogOptions options = on;
  options.added_files = true;
  options.size_column = options.date_column = options.time_column = true;
  const FileColumns file{true, 1234, uint32_t((2026 - 1980) << 9 | 3 << 5 | 1) << 16 | 10 << 11};
  writer.LogEvent("", engine::RunReport::LogOpenSync, options);
  writer.LogEvent("  Added: a.txt", engine::RunReport::LogAdded, options, file);
  writer.LogEvent("  Added: b.txt", engine::RunReport::LogAdded, options);
  options.date_column = false;
  writer.LogEvent("  Added: c.txt", engine::RunReport::LogAdded, options, file);
  options.run_stopped = true;
  writer.LogEvent("", engine::RunReport::LogCloseSync, options);
  EXPECT_EQ(Read("Quorvane.Log"), Block("  Added: a.txt \t\t     1234\t 03/01/26\t 10:00:00 AM\r\n"
                                        "  Added: b.txt \t\t         \t         \t            \r\n"
                                        "  Added: c.txt \t\t     1234\t 10:00:00 AM\r\n",
                                        "Stopped"));

  options.run_stopped = false;
  options.pre_name = "sub/Report.txt";
  writer.LogEvent("", engine::RunReport::LogOpenPreSync, options);
  writer.LogEvent("", engine::RunReport::LogClosePreSync, options);
  EXPECT_EQ(Read("Report.Log"), " \r\n" + QByteArray(55, '=') +
                                    "\r\nPre-Synchronization Report Started: " + kStamp +
                                    "\r\nPre-Synchronization Report Completed: " + kStamp + "\r\n" +
                                    QByteArray(55, '=') + "\r\n \r\n");
}

// A write to the log that fails loses its line and nothing else; an error log that cannot be
// appended to still leaves the failure in the record the summary tells.
TEST_F(LogWriterAloneTest, AFailedWriteLosesItsLineAndNothingElse) {
  writer.LogEvent("", engine::RunReport::LogOpenSync, on);
  faults.AddFault(platform::Fault{platform::FaultOp::kWrite, "Quorvane.Log", ENOSPC, 0, 1});
  writer.LogEvent("lost", engine::RunReport::LogLine, on);
  writer.LogEvent("kept", engine::RunReport::LogLine, on);
  faults.Fail(platform::FaultOp::kAppend, "QVError.LOG", ENOSPC);
  writer.RecordFailure("Cannot copy /S/a", true);
  faults.ClearFaults();
  writer.RecordFailure("Cannot copy /S/b");
  writer.LogEvent("", engine::RunReport::LogCloseSync, on);
  EXPECT_EQ(faults.Hits(platform::FaultOp::kWrite), 1);
  EXPECT_EQ(Read("Quorvane.Log"), Block("kept\r\nCannot copy /S/a\r\n"));
  EXPECT_EQ(Read("QVError.LOG"), ErrorEntry("Cannot copy /S/b"));
  EXPECT_EQ(writer.RecordedFailures(), (QStringList{"Cannot copy /S/a", "Cannot copy /S/b"}));
}

// The same failure is told once in a run, in every log and in the record; the next run's
// log tells it again, and the record keeps it once more.
TEST_F(LogWriterAloneTest, TheSameFailureIsRecordedOnceARun) {
  LogOptions options = on;
  options.app_errors = true;
  writer.LogEvent("", engine::RunReport::LogOpenSync, options);
  writer.RecordFailure("Cannot create /T/x", true);
  writer.RecordFailure("Cannot create /T/x", true);
  writer.LogEvent("Cannot create /T/x", engine::RunReport::LogAppError, options);
  writer.LogEvent("", engine::RunReport::LogCloseSync, options);
  EXPECT_EQ(Read("Quorvane.Log"), Block("Cannot create /T/x\r\n"));
  EXPECT_EQ(Read("QVError.LOG"), ErrorEntry("Cannot create /T/x"));
  EXPECT_EQ(writer.RecordedFailures(), QStringList{"Cannot create /T/x"});

  writer.LogEvent("", engine::RunReport::LogOpenSync, options);
  writer.RecordFailure("Cannot create /T/x", true);
  writer.LogEvent("", engine::RunReport::LogCloseSync, options);
  EXPECT_EQ(writer.RecordedFailures(), (QStringList{"Cannot create /T/x", "Cannot create /T/x"}));
  EXPECT_EQ(Read("QVError.LOG"),
            ErrorEntry("Cannot create /T/x") + ErrorEntry("Cannot create /T/x"));
}

// A log past its limit of 128-byte blocks is deleted; one at the limit stays, and a log name
// that names another file of the folder trims the ".Log" file of that name only.
TEST_F(LogWriterAloneTest, AnOversizeLogIsTrimmed) {
  auto write = [&](const QString& name, int bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
  };
  write("Quorvane.Log", 2 * 128 + 127);
  writer.TrimOversizeLog("Quorvane.Log", 2);
  EXPECT_TRUE(Exists("Quorvane.Log"));
  write("Quorvane.Log", 3 * 128);
  writer.TrimOversizeLog("Quorvane.Log", 2);
  EXPECT_FALSE(Exists("Quorvane.Log"));
  write("Notes.txt", 10 * 128);
  write("Notes.Log", 10 * 128);
  writer.TrimOversizeLog("Notes.txt", 2, false);
  EXPECT_TRUE(Exists("Notes.txt"));
  EXPECT_FALSE(Exists("Notes.Log"));
  write("PreSync.Log", 10 * 128);
  writer.TrimOversizeLog("PreSync.Log", 0, false);  // no limit
  EXPECT_TRUE(Exists("PreSync.Log"));
}

}  // namespace
}  // namespace qv::report
