// The three log files: layouts, switches, names and trimming.
#include <gtest/gtest.h>

#include <QFile>

#include "support/WindowFixture.h"

namespace {

// Sends numbered events to the window's LogEvent and compares the text that lands in Quorvane.Log,
// PreSync.Log and QVError.LOG. Event 1 opens the main log and 2 closes it, 7 and 8 frame the
// pre-synchronization report, and 10 reports an application error. Lines of added and updated
// files take their size, date and time from the current delta row, so a test sets the row and the
// column boxes before the event. One constant stamp serves the expected texts, which holds only
// while the clock the window reads stands still at that time.
const QByteArray kStamp = "03/14/26 9:26:53 AM";

class LogWriterTest : public qv::test::WindowTest {
 protected:
  LogWriterTest() {
    form->UseLogFileCheck.SetChecked(true);
    form->UseLogFileCheck.SetEnabled(true);
  }
  // Makes row 1 of the delta list current for a file line, as the copy step does: a file of
  // this size and DOS date-time.
  void CurrentRow(int64_t size, int year, int month, int day, int hour) {
    qv::engine::DeltaRow row;
    row.source.FileName = "a.txt";
    row.source.FileSize = size;
    // The date fills the high 16 bits and the time the low 16, with minutes and seconds left at
    // zero. For 2026-03-01 10:00 the date is 46 << 9 | 3 << 5 | 1 = 23649 and the time 10 << 11 =
    // 20480.
    row.source.FileTime = uint32_t((year - 1980) << 9 | month << 5 | day) << 16 | hour << 11;
    form->SetDeltaRows({row});
    form->SetCurrentDeltaRow(1);
  }
  void Columns(bool size, bool date, bool time) {
    // A box that is checked but disabled gives no column, so all three are enabled before their
    // checks are set.
    for (auto* box : {&form->ReportFileSizeCheck, &form->ReportFileDateCheck,
                      &form->ReportFileTimeCheck})
      box->SetEnabled(true);
    form->ReportFileSizeCheck.SetChecked(size);
    form->ReportFileDateCheck.SetChecked(date);
    form->ReportFileTimeCheck.SetChecked(time);
  }
  QByteArray Log() { return ReadProgramFile("Quorvane.Log"); }
};

TEST_F(LogWriterTest, BlockLayoutWithFileLines) {
  form->ReportAddedFilesCheck.SetChecked(true);
  form->ReportUpdateFilesCheck.SetChecked(true);
  form->LogEvent("", 1);
  form->LogEvent("From: /SRC/", 6);
  CurrentRow(1234, 2026, 3, 1, 10);  // 03/01/26 10:00:00 AM
  Columns(true, true, true);
  form->LogEvent("  Added: a.txt     ", 3);
  // The delta row stays current while the boxes change. The text is followed by one tab even
  // without columns, and each column then brings a tab of its own, hence two tabs before the first
  // one.
  Columns(false, false, false);
  form->LogEvent(" Updated: b.txt     ", 4);
  Columns(false, false, true);
  form->LogEvent("  Added: c.txt     ", 3);
  form->LogEvent("", 2);
  const QByteArray expected =
      " \r\n"
      "=================================================\r\n"
      "Synchronization Started: " + kStamp + "\r\n"
      "From: /SRC/\r\n"
      "  Added: a.txt     \t\t     1234\t 03/01/26\t 10:00:00 AM\r\n"
      " Updated: b.txt     \t\r\n"
      "  Added: c.txt     \t\t 10:00:00 AM\r\n"
      "Synchronization Completed: " + kStamp + "\r\n"
      "=================================================\r\n"
      " \r\n";
  EXPECT_EQ(Log(), expected);
}

TEST_F(LogWriterTest, ShortTextIsPaddedToFifteen) {
  form->ReportAddedFilesCheck.SetChecked(true);
  Columns(false, false, false);
  form->LogEvent("", 1);
  // Six characters gain nine blanks before the tab; the 19-character texts of the other tests are
  // already past the minimum.
  form->LogEvent("Add: x", 3);
  form->LogEvent("", 2);
  EXPECT_TRUE(Log().contains("\r\nAdd: x         \t\r\n"));
}

TEST_F(LogWriterTest, KindSwitchesAndDisabledColumns) {
  form->LogEvent("", 1);
  form->LogEvent("  Added: a.txt     ", 3);  // switch off: dropped
  form->LogEvent("io trouble", 5);
  form->LogEvent("Creating Folder: /t/x/", 9);
  // Switches are read at each event: the same two lines sent before and after this point must
  // appear once, not twice.
  form->ReportFileErrorsCheck.SetChecked(true);
  form->ReportDirectoryCreationCheck.SetChecked(true);
  form->LogEvent("io trouble", 5);
  form->LogEvent("Creating Folder: /t/x/", 9);
  // A number with no switch of its own is written as a plain line.
  form->LogEvent("plain", 42);
  form->ReportAddedFilesCheck.SetChecked(true);
  CurrentRow(1, 2026, 3, 1, 10);
  Columns(true, false, false);
  form->ReportFileSizeCheck.SetEnabled(false);  // checked but disabled: no column
  form->LogEvent("  Added: a.txt     ", 3);
  form->LogEvent("", 2);
  const QByteArray log = Log();
  EXPECT_EQ(log.count("io trouble"), 1);
  EXPECT_EQ(log.count("Creating Folder"), 1);
  EXPECT_TRUE(log.contains("\r\nplain\r\n"));
  EXPECT_TRUE(log.contains("\r\n  Added: a.txt     \t\r\n"));
}

TEST_F(LogWriterTest, PreSyncReportFrameAndStop) {
  form->LogEvent("", 7);
  form->LogEvent("", 8);
  form->LogEvent("", 1);
  // The closing line is chosen when the log closes, so the state is set between open and close.
  form->Run.StopState = 2;
  form->LogEvent("", 2);
  const QByteArray rule55(55, '='), rule49(49, '=');
  EXPECT_EQ(ReadProgramFile("PreSync.Log"),
            " \r\n" + rule55 + "\r\nPre-Synchronization Report Started: " + kStamp +
                "\r\nPre-Synchronization Report Completed: " + kStamp + "\r\n" + rule55 +
                "\r\n \r\n");
  EXPECT_TRUE(Log().endsWith("Synchronization Stopped: " + kStamp + "\r\n" + rule49 + "\r\n \r\n"));
}

TEST_F(LogWriterTest, AppendOrOverwrite) {
  form->LogEvent("", 1);
  form->LogEvent("", 2);
  form->LogEvent("", 1);
  form->LogEvent("", 2);
  EXPECT_EQ(Log().count("Synchronization Started"), 2);
  // Overwriting takes effect at the next open: the two runs already in the file go and one
  // remains.
  form->ReportLogOverwrite.SetChecked(true);
  form->LogEvent("", 1);
  form->LogEvent("", 2);
  EXPECT_EQ(Log().count("Synchronization Started"), 1);
}

TEST_F(LogWriterTest, NamesAreNormalizedIntoTheProgramFolder) {
  const std::pair<QString, QString> cases[] = {
      {"", "Quorvane.Log"},
      {"night.txt", "night.Log"},
      {"weekly", "weekly.Log"},
      {"../../etc/evil.conf", "evil.Log"},  // a folder part never leads out of the program folder
      {"/tmp/abs.log", "abs.Log"},
  };
  // The folder part and the last extension are dropped and .Log is added; an empty name falls back
  // to the default. The edit field must show the name really used.
  for (const auto& [given, written] : cases) {
    form->LogFileName.SetText(given);
    form->LogEvent("", 1);
    form->LogEvent("", 2);
    EXPECT_EQ(form->LogFileName.Text(), written);
    EXPECT_TRUE(QFile::exists(home.Path() + written)) << written.toStdString();
  }
}

TEST_F(LogWriterTest, MasterSwitchOffStillWritesErrorLog) {
  form->UseLogFileCheck.SetChecked(false);
  form->LogEvent("", 1);
  // The error log needs neither the master switch nor an open main log.
  form->LogEvent("application trouble", 10);
  form->LogEvent("", 2);
  EXPECT_FALSE(QFile::exists(home.Path() + "Quorvane.Log"));
  EXPECT_EQ(ReadProgramFile("QVError.LOG"),
            "Error Reported: " + kStamp + "\r\napplication trouble\r\n\r\n");
}

TEST_F(LogWriterTest, AppErrorsGoToTheOpenLogOnlyWithTheirSwitch) {
  form->LogEvent("", 1);
  form->LogEvent("first", 10);
  form->ReportAppErrorsCheck.SetChecked(true);
  form->LogEvent("second", 10);
  form->LogEvent("", 2);
  EXPECT_FALSE(Log().contains("first"));
  EXPECT_TRUE(Log().contains("\r\nsecond\r\n"));
  EXPECT_EQ(ReadProgramFile("QVError.LOG").count("Error Reported: "), 2);
}

TEST_F(LogWriterTest, CloseWithoutOpenAndReopenWhileOpen) {
  form->LogEvent("", 2);
  EXPECT_FALSE(QFile::exists(home.Path() + "Quorvane.Log"));
  form->LogEvent("", 1);
  form->LogEvent("", 1);  // a run that never closed: the new one still gets a usable log
  form->LogEvent("after", 6);
  form->LogEvent("", 2);
  EXPECT_TRUE(Log().contains("after"));
  // Opens do not nest: one close ends the log although it was opened twice.
  EXPECT_FALSE(form->LogIsOpen());
}

TEST_F(LogWriterTest, TrimOversizeLogCountsBlocksOf128) {
  qv::test::WriteFile(home.Path() + "Quorvane.Log", QByteArray(1280, 'x'));
  qv::test::WriteFile(home.Path() + "PreSync.Log", QByteArray(1408, 'x'));
  // 1280 bytes are 10 blocks, which is at the limit and stays. A limit of 0 turns trimming off, so
  // the 11 blocks of PreSync.Log go only under the limit of 10.
  form->TrimOversizeLog("Quorvane.Log", 10);
  form->TrimOversizeLog("PreSync.Log", 0);
  EXPECT_TRUE(QFile::exists(home.Path() + "Quorvane.Log"));
  EXPECT_TRUE(QFile::exists(home.Path() + "PreSync.Log"));
  form->TrimOversizeLog("PreSync.Log", 10);
  EXPECT_FALSE(QFile::exists(home.Path() + "PreSync.Log"));
  EXPECT_EQ(form->LogFileBlocks(home.Path() + "missing"), 0);
}

TEST_F(LogWriterTest, DateTimeTextLeavesOutMidnight) {
  // A time of exactly 00:00 counts as a date without a time.
  EXPECT_EQ(form->DateTimeText(QDateTime(QDate(2026, 1, 2), QTime(0, 0))), "01/02/26");
  EXPECT_EQ(form->DateTimeText(QDateTime(QDate(2026, 1, 2), QTime(13, 5, 0))),
            "01/02/26 1:05:00 PM");
}

}  // namespace
