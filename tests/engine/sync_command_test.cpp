// The Synchronize command as a whole: the synchronization log and the pre-sync report of a
// small fixed tree byte for byte, a confirmed stop, and the window given back afterwards.
#include <gtest/gtest.h>

#include "engine/RunFixture.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

// The test clock stands still during a run, so the start and the end line of a log both carry this
// time.
constexpr auto kStarted = "03/14/26 9:26:53 AM";

// MakeFixedTree, FileLine and Body belong together: the names, sizes and times written to the
// trees are the ones spelled out in the expected text. Changing a file in the tree means changing
// Body too. The remaining tests build their own small trees and check single lines or the state of
// the window.
class SyncCommandTest : public RunTest {
 protected:
  // a.txt is new, sub/b.txt replaces an older copy, sub/c.txt is up to date.
  void MakeFixedTree() {
    WriteFile(src + "/a.txt", "hello", t_new);
    WriteFile(src + "/sub/b.txt", "bravo!", t_new);
    WriteFile(dst + "/sub/b.txt", "old", t_old);
    WriteFile(src + "/sub/c.txt", "same", t_old);
    WriteFile(dst + "/sub/c.txt", "same", t_old);
  }

  // One file line with the size, date and time columns.
  static QString FileLine(const QString& label, const QString& name, int64_t size) {
    // The label is padded on the left to eight characters: Added: gets two blanks in front,
    // Updated: none. With the blank after it the name starts at the tenth character, which the
    // sorting test relies on when it cuts names out of the log.
    const QString text = label.rightJustified(8) + ' ' + name.leftJustified(10);
    // Date and time are those of t_new, so this line fits only files written with that stamp.
    return text.leftJustified(15) + "\t\t" + QString::number(size).rightJustified(9) + '\t' +
           QString("06/01/25").rightJustified(9) + '\t' + QString("10:20:30 AM").rightJustified(12);
  }

  // The part that the log and the pre-sync report have in common; only the two labels differ,
  // Added: and Updated: for work done, Add: and Update: for work still to do.
  QString Body(const QString& add, const QString& update) const {
    // Each folder with a file to report opens with its pair of paths in capitals, and the summary
    // follows the last folder. The upper file date is the day of the test clock.
    QStringList lines = {
        "From: " + src.toUpper(),
        "  To: " + dst.toUpper(),
        FileLine(add, "a.txt", 5),
        "From: " + (src + "/sub").toUpper(),
        "  To: " + (dst + "/sub").toUpper(),
        FileLine(update, "b.txt", 6),
        QString(55, '-'),
        "     File Dates: 01/01/80 To: 03/14/26",
        "   File Filters: *.*",
        "File Exclusions: None",
        "     1 Files updated.",
        "     1 Files added.",
        "     3 Files checked.",
    };
    // Joining puts line ends only between the lines, so the last one is added here; the closing
    // line of the log must start on a line of its own.
    return lines.join("\r\n") + "\r\n";
  }
};

TEST_F(SyncCommandTest, SynchronizationLogByteForByte) {
  MakeFixedTree();
  Synchronize();

  const QString rule(49, '=');
  const QString expected = " \r\n" + rule + "\r\nSynchronization Started: " + kStarted + "\r\n" +
                           Body("Added:", "Updated:") + "Synchronization Completed: " + kStarted +
                           "\r\n" + rule + "\r\n \r\n";
  EXPECT_EQ(SyncLog(), expected);
  EXPECT_EQ(ReadFile(dst + "/sub/b.txt"), "bravo!");
  // The copy takes over the source's modification time. A copy stamped with the time of the run
  // would no longer agree with its source in the next comparison.
  EXPECT_EQ(QFileInfo(dst + "/a.txt").lastModified(), t_new);
  EXPECT_EQ(form->TotFilesAdded.Caption(), "1");
  EXPECT_EQ(form->TotFilesUpdated.Caption(), "1");
  EXPECT_EQ(form->SyncOptAdd.Caption(), "Added:");
  EXPECT_EQ(form->StatusPanel.Caption(), "Done!");
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportAdded).size(), 1);
}

// The report lines of the files copied: name, size, date and time (the date alone for a
// file stamped at midnight), folder.
TEST_F(SyncCommandTest, AddedAndUpdatedReportLinesCarryTheFilesDateAndTime) {
  MakeFixedTree();
  WriteFile(src + "/midnight.txt", "m", QDateTime(QDate(2025, 6, 2), QTime(0, 0, 0)));
  Synchronize();
  auto line = [](const QString& name, const QString& size, const QString& when,
                 const QString& folder) {
    // A full date and time is exactly 20 characters and fills its column; a date alone gets 12
    // blanks in front. The folder ends in a slash.
    return name.leftJustified(28) + '\t' + size.rightJustified(8) + '\t' + when.rightJustified(20) +
           '\t' + folder;
  };
  QStringList added = Entries(ui::TMainSyncForm::ReportAdded);
  // The Added list shows the newest entry first, so it is sorted to compare the lines without
  // regard to their order.
  added.sort();
  EXPECT_EQ(added, (QStringList{line("a.txt", "5", "06/01/25 10:20:30 AM", dst + "/"),
                                line("midnight.txt", "1", "06/02/25", dst + "/")}));
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportUpdated),
            QStringList{line("b.txt", "6", "06/01/25 10:20:30 AM", dst + "/sub/")});
}

TEST_F(SyncCommandTest, PreSyncReportByteForByteAndNothingChanges) {
  MakeFixedTree();
  // Content of the target before the report; the comparison afterwards shows that neither a.txt
  // was added nor sub/b.txt replaced.
  const auto before = Tree(dst);
  // The report has to be written even with logging switched off, and the user's setting must still
  // be off afterwards. It goes to a file of its own, so no Quorvane.Log may appear.
  form->UseLogFileCheck.SetChecked(false);

  PreReport();

  // The report's rule is 55 characters long, that of the synchronization log 49.
  const QString rule(55, '=');
  const QString expected = " \r\n" + rule + "\r\nPre-Synchronization Report Started: " + kStarted +
                           "\r\n" + Body("Add:", "Update:") +
                           "Pre-Synchronization Report Completed: " + kStarted + "\r\n" + rule +
                           "\r\n \r\n";
  EXPECT_EQ(PreLog(), expected);
  EXPECT_EQ(Tree(dst), before);
  EXPECT_FALSE(form->UseLogFileCheck.Checked());
  EXPECT_EQ(form->SyncOptAdd.Caption(), "Add:");
  EXPECT_EQ(form->SyncOptUpdate.Caption(), "Update:");
  EXPECT_FALSE(QFileInfo::exists(home.Path() + "Quorvane.Log"));
}

TEST_F(SyncCommandTest, SummaryNamesFiltersAndSizeLimits) {
  WriteFile(src + "/a.txt", "hello", t_new);
  form->ExcludeString.SetText(".BAK;.TMP;");
  form->MaxFileSize.SetText("5000");
  // A minimum of 0 is no limit and gets no summary line, while the maximum of 5000 gets one. The
  // line also replaces None after File Exclusions with the text entered.
  form->MinFileSize.SetText("0");
  Synchronize();
  const QString log = SyncLog();
  EXPECT_TRUE(log.contains(
      "\r\nFile Exclusions: .BAK;.TMP;\r\nExclude Files >  5000\r\n     0 Files updated.\r\n"))
      << log.toStdString();
  EXPECT_FALSE(log.contains("Exclude Files <"));
}

TEST_F(SyncCommandTest, ConfirmedStopEndsTheRunAndTheLogSaysStopped) {
  WriteFile(src + "/a.txt", "hello", t_new);
  WriteFile(src + "/sub/b.txt", "bravo", t_new);
  // Stop is pressed while the second folder is being synchronized, and confirmed.
  QObject::connect(&form->StatusPanel, &form::Control::changed, [this] {
    // The handler runs inside Synchronize at each change of the status text. The two conditions
    // let it press Stop once only, before any stop is under way.
    if (form->StatusPanel.Caption() == "Synchronizing folder: SUB" && form->Run.StopState == 0 &&
        form->StopPressCount == 0)
      form->StopButton.Click();
  });
  // Synchronize returns only when the run is over, so the answer to the question must be queued
  // beforehand.
  services.boxes.Answer(form::ModalResult::Yes);

  Synchronize();

  const QString log = SyncLog();
  EXPECT_TRUE(log.contains("\r\nSynchronization Stopped: " + QString(kStarted) + "\r\n"))
      << log.toStdString();
  // The first folder was finished before the stop, so a.txt is there and counted, while the copy
  // in sub was never made.
  EXPECT_TRUE(log.contains("     1 Files added.\r\n"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/a.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/sub/b.txt"));
  ASSERT_FALSE(services.boxes.shown.empty());
  EXPECT_EQ(services.boxes.shown[0].text,
            "Are you sure you want to terminate the current operation?");
  // The stop state is cleared at the end so that it cannot stop the next run; LastRunStopped is
  // what still tells how this one ended.
  EXPECT_EQ(form->Run.StopState, 0);
  EXPECT_TRUE(form->LastRunStopped);
  EXPECT_TRUE(form->StatusPanel.Caption().startsWith("Done"));
  EXPECT_FALSE(form->StopButton.Enabled());
  EXPECT_TRUE(form->SyncButton.Enabled());
}

TEST_F(SyncCommandTest, StopDeclinedGoesOnAsIfNothingHappened) {
  WriteFile(src + "/a.txt", "hello", t_new);
  WriteFile(src + "/sub/b.txt", "bravo", t_new);
  QObject::connect(&form->StatusPanel, &form::Control::changed, [this] {
    // Declining puts StopState back to 0, so the number of presses is what keeps the handler from
    // pressing Stop a second time.
    if (form->StatusPanel.Caption() == "Synchronizing folder: SUB" && form->StopPressCount == 0)
      form->StopButton.Click();
  });
  services.boxes.Answer(form::ModalResult::No);
  Synchronize();
  EXPECT_TRUE(QFileInfo::exists(dst + "/sub/b.txt"));
  EXPECT_TRUE(SyncLog().contains("Synchronization Completed: "));
  EXPECT_FALSE(form->LastRunStopped);
}

TEST_F(SyncCommandTest, RunControlsAreLockedDuringTheRunAndGivenBack) {
  WriteFile(src + "/a.txt", "hello", t_new);
  bool locked = false;
  // The controls are looked at from inside the run, while a folder is being worked on. The value
  // is set anew for each folder announced, so the last one decides. One of the three tabs is taken
  // away for the length of the run.
  QObject::connect(&form->StatusPanel, &form::Control::changed, [&] {
    if (form->StatusPanel.Caption().startsWith("Synchronizing folder: "))
      locked = !form->SyncButton.Enabled() && !form->DirectoryListBox1.Enabled() &&
               !form->CheckHidden.Enabled() && form->StopButton.Enabled() &&
               form->TabSet1.Tabs().size() == 2;
  });
  // Switched on beforehand, so that the check after the run shows whether the pane gets its
  // sorting back.
  form->SourceFileList.SetSorted(true);
  Synchronize();
  EXPECT_TRUE(locked);
  EXPECT_TRUE(form->SyncButton.Enabled());
  EXPECT_TRUE(form->DirectoryListBox1.Enabled());
  EXPECT_TRUE(form->CheckHidden.Enabled());
  EXPECT_EQ(form->TabSet1.Tabs().size(), 3);
  EXPECT_TRUE(form->SourceFileList.Sorted());
  EXPECT_FALSE(form->Timer2.TimerEnabled());
  EXPECT_EQ(form->Run.BusyDepth, 0);
}

// With Sort File Lists on, the run takes its rows in the order the panes show: the log, the
// Added list and the UnMatched list come in that order too, not in the file system's.
TEST_F(SyncCommandTest, SortedPanesGiveTheRunItsOrder) {
  QStringList names;
  // The names mix capitals and small letters and are written out of order. Sorted without regard
  // to case, bravo comes between Alpha and Charlie; a comparison by character codes would put all
  // the capitals first.
  for (const char* stem : {"kilo", "Alpha", "echo", "Charlie", "bravo", "juliet", "Delta", "india",
                           "golf", "Foxtrot", "hotel", "lima"}) {
    names << QString(stem) + ".txt";
  }
  for (const QString& name : names) {
    WriteFile(src + "/" + name, "new", t_new);
    // The prefix keeps these names from matching any source file, and as it is the same for all of
    // them, their sorted order is that of the names behind it.
    WriteFile(dst + "/old " + name, "unmatched", t_old);
  }
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  // (The file system lists them otherwise, or the test would show nothing.)
  ASSERT_NE(QDir(src).entryList(QDir::Files, QDir::Unsorted), sorted);
  QStringList unmatched;
  for (const QString& name : sorted) unmatched << "old " + name;

  // Lists the unmatched files without replication, so they are reported but stay in the target.
  form->ListUnMatchedFiles.SetChecked(true);
  form->SortFileLists1.Click();
  ASSERT_TRUE(form->SourceFileList.Sorted());
  Synchronize();

  QStringList logged;
  for (const QString& line : SyncLog().split("\r\n")) {
    // The label with its blanks takes nine characters, so the name starts at index 9 and runs up
    // to the first tab, less its padding.
    if (line.startsWith("  Added: ")) logged << line.mid(9).section('\t', 0, 0).trimmed();
  }
  const auto first_fields = [](const QStringList& lines) {
    QStringList fields;
    for (const QString& line : lines) fields << line.section('\t', 0, 0).trimmed();
    return fields.join(", ").toStdString();
  };
  EXPECT_EQ(logged.join(", ").toStdString(), sorted.join(", ").toStdString());
  // The Added list shows the newest first, the UnMatched list in listing order.
  QStringList newest_first;
  // Prepending turns the order round: the file copied last stands first.
  for (const QString& name : sorted) newest_first.prepend(name);
  EXPECT_EQ(first_fields(Entries(ui::TMainSyncForm::ReportAdded)),
            newest_first.join(", ").toStdString());
  EXPECT_EQ(first_fields(Entries(ui::TMainSyncForm::ReportUnMatched)),
            unmatched.join(", ").toStdString());
  EXPECT_EQ(form->SourceFileList.Texts(), sorted);
}

TEST_F(SyncCommandTest, AnUnreadableSourceFileEndsWithMessagesAndAFailure) {
  WriteFile(src + "/a.txt", "hello", t_new);
  WriteFile(src + "/b.txt", "world", t_new);
  platform::FaultPlatform faulty(platform::DefaultPlatform());
  // Only opening a.txt for reading fails. b.txt must still be copied, and the run must count as
  // failed all the same.
  faulty.Fail(platform::FaultOp::kOpenRead, "a.txt", EACCES);
  MakeWindow(&faulty);
  // MakeWindow replaces the fixture's window, so the options are set again on the new one.
  form->ApplySettingsDefaults();
  form->DisplayMessages.SetChecked(false);
  form->CreateSubFolder.SetChecked(false);
  Synchronize();
  EXPECT_EQ(form->StatusPanel.Caption(), "Done: There are messages!");
  EXPECT_TRUE(form->Run.OperationFailed);
  EXPECT_FALSE(QFileInfo::exists(dst + "/a.txt"));
  EXPECT_TRUE(QFileInfo::exists(dst + "/b.txt"));
}

// The window's Synchronize with Create Sub-Folder on, when a link to another folder holds
// the sub-folder's name: nothing is copied or deleted, in the target or through the link, and
// the run fails saying why.
TEST_F(SyncCommandTest, ASubFolderThatCannotBeMadeRunsNothing) {
  WriteFile(root.path() + "/outside/other.txt", "outside");
  // The link takes the name src, which the run would give its sub-folder. Copying through it would
  // write into the folder outside.
  ASSERT_TRUE(QFile::link(root.path() + "/outside", dst + "/src"));
  WriteFile(dst + "/keep.txt", "keep");
  form->CreateSubFolder.SetChecked(true);
  form->SetDeleteUnmatchedQuietly(true);
  // No warning would hold back a deletion. If the run fell back to the target itself or went
  // through the link, keep.txt or other.txt would be lost, and the comparison would show it.
  form->DeleteUnmatched.SetTag(0);
  form->ReplicateFolders.SetChecked(true);
  // Taken from the root of the test folder rather than from the target, so that it covers the
  // folder behind the link as well.
  const auto before = Tree(root.path());
  Synchronize();

  EXPECT_EQ(Tree(root.path()), before);
  EXPECT_TRUE(form->Run.OperationFailed);
  // The reason must reach both the Messages list and the log, so that a run nobody watched can be
  // explained too.
  EXPECT_TRUE(Entries(ui::TMainSyncForm::ReportMessages)
                  .contains("Could not create/goto folder: " + dst + "/src"));
  EXPECT_TRUE(SyncLog().contains("Could not create/goto folder: " + dst + "/src"));
}

}  // namespace
}  // namespace qv::test
