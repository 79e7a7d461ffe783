// The comparison of a folder pair and what executing its delta list does to the target:
// additions, updates, files left alone, size discrepancies, letter case, selections.
#include <gtest/gtest.h>

#include "engine/SyncFixture.h"
#include "platform/DosTime.h"
#include "platform/FaultPlatform.h"

using qv::engine::StepResult;
using qv::test::ReadFile;
using qv::test::WriteFile;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own and CaseTest a base
// to extend.
class DeltaTest : public qv::test::SyncTest {};

// Each case sets one source file against one target file or none, runs the folder, and checks that
// the disk, the counters, the report lists and the log all tell the same outcome.
TEST_F(DeltaTest, ComparisonCases) {
  struct Case {
    const char* what;
    QByteArray source;
    int source_offset;  // seconds after t0
    // When false, no target file is written and the target contents and offset of the case go
    // unused.
    bool target_exists;
    QByteArray target;
    int target_offset;
    bool copied;
    // The first two serve both as the run's counters and as the sizes of report lists 0 and 1; the
    // third is the number shown on the count label of list 4.
    int added, updated, messages;
  };
  // At equal times the size decides: 100 against 120 bytes is only reported and the target stays,
  // while 100 against an empty target is copied as an update.
  const QByteArray hundred(100, 's'), hundred_twenty(120, 't');
  const Case cases[] = {
      {"add", "new", 0, false, "", 0, true, 1, 0, 0},
      {"update", "newer", 60, true, "older", 0, true, 0, 1, 0},
      {"target newer", "old", 0, true, "newer!", 60, false, 0, 0, 0},
      {"equal", "same", 0, true, "same", 0, false, 0, 0, 0},
      {"same time, 100 and 120", hundred, 0, true, hundred_twenty, 0, false, 0, 0, 1},
      {"same time, empty target", hundred, 0, true, "", 0, true, 0, 1, 0},
      {"a two-second difference counts", "newer", 2, true, "older", 0, true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folders are emptied and a new window is made for each case, so neither files nor counts
    // from one case can carry over into the next.
    EmptyFolders();
    MakeWindow();
    Prepare();
    WriteFile(src + "f.txt", c.source, t0.addSecs(c.source_offset));
    if (c.target_exists) WriteFile(dst + "f.txt", c.target, t0.addSecs(c.target_offset));

    EXPECT_EQ(RunFolder(), 0);
    // Where nothing is copied, the target must keep its own bytes, so a wrong overwrite shows up
    // here even if the counters look right.
    const QByteArray expected = c.copied ? c.source : c.target;
    EXPECT_EQ(ReadFile(dst + "f.txt"), expected);
    EXPECT_EQ(form->Run.FilesAdded, c.added);
    EXPECT_EQ(form->Run.FilesUpdated, c.updated);
    // The source file counts as checked whatever the outcome, also when the target has no file to
    // compare it with.
    EXPECT_EQ(form->Run.FilesChecked, 1);
    EXPECT_EQ(Entries(0).size(), c.added);
    EXPECT_EQ(Entries(1).size(), c.updated);
    EXPECT_EQ(form->ReportForm1->ItemCountLabel(4).Caption(), QString::number(c.messages));
    // Comparing two booleans also demands that the line is absent when nothing was added. The two
    // leading blanks bring the label to the width of "Updated:".
    EXPECT_EQ(Log().contains("  Added: f.txt"), c.added == 1);
    EXPECT_EQ(Log().contains("Updated: f.txt"), c.updated == 1);
    if (c.copied) {
      // The copy carries the source's time, not the time of copying; with the latter the target
      // would look newer than its source on the next comparison. The update case must end at t0
      // plus 60 seconds.
      EXPECT_EQ(MTime(dst + "f.txt"), t0.addSecs(c.source_offset));
    }
  }
}

TEST_F(DeltaTest, TimesBefore1980AreComparedByTheirRealTimes) {
  // Every time before 1980 stands as the same DOS value in the listing: the real times decide.
  struct Case {
    const char* what;
    int source_year, target_year;
    bool copied;
  };
  const Case cases[] = {
      {"1975 over 1972", 1975, 1972, true},
      {"1972 against 1975", 1972, 1975, false},
      {"1975 against 1975", 1975, 1975, false},
      {"2024 over 1975", 2024, 1975, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyFolders();
    MakeWindow();
    Prepare();
    // Both contents are three bytes long, so a difference in size can never decide the outcome,
    // only the times can.
    WriteFile(src + "f.txt", "src", QDateTime(QDate(c.source_year, 1, 1), QTime(10, 0, 0)));
    WriteFile(dst + "f.txt", "dst", QDateTime(QDate(c.target_year, 1, 1), QTime(10, 0, 0)));
    EXPECT_EQ(RunFolder(), 0);
    EXPECT_EQ(ReadFile(dst + "f.txt"), c.copied ? "src" : "dst");
    EXPECT_EQ(form->Run.FilesUpdated, c.copied ? 1 : 0);
  }
}

TEST_F(DeltaTest, SizeDiscrepancySaysThreeLinesInOrder) {
  WriteFile(src + "f.txt", QByteArray(100, 's'), t0);
  WriteFile(dst + "f.txt", QByteArray(120, 't'), t0);
  Select();
  // The build is called directly instead of through a whole run, so the test raises and lowers the
  // run flag around it itself.
  form->Run.RunInProgress = true;
  form->BuildDeltaList(&form->SyncButton);
  form->Run.RunInProgress = false;
  // A discrepancy is reported but yields no row, so there is nothing to execute for this file.
  EXPECT_EQ(form->Run.DeltaRowCount, 0);
  const QString when = "05/01/24 10:00:00 AM";
  EXPECT_EQ(Messages(),
            (QStringList{"File Size Discrepancy:    f.txt",
                         "--                          Source: 100, " + src + ", " + when,
                         "--                          Target: 120, " + dst + ", " + when}));
  // Both listings were consumed: nothing is left to compare.
  EXPECT_EQ(form->SourceFileList.Count(), 0);
  EXPECT_EQ(form->TargetFileList.Count(), 0);
}

// add.txt brings 5 bytes and upd.txt 7, which makes 12 in total; orphan.txt exists only in the
// target and adds neither a row nor bytes.
TEST_F(DeltaTest, RowsAndTotals) {
  WriteFile(src + "add.txt", "12345", t0);
  WriteFile(src + "upd.txt", "1234567", t0.addSecs(10));
  WriteFile(dst + "upd.txt", "1", t0);
  WriteFile(dst + "orphan.txt", "x", t0);
  Select();
  form->BuildDeltaList(&form->SyncButton);
  ASSERT_EQ(form->Run.DeltaRowCount, 2);
  EXPECT_EQ(form->Run.BytesToAdd, 5);
  EXPECT_EQ(form->Run.BytesToUpdate, 7);
  EXPECT_EQ(form->Run.DeltaBytesTotal, 12);
  EXPECT_EQ(form->DeltaCount.Caption(), "2");
  QStringList rows;
  // Data rows start at 1. They are sorted before the comparison so that the test does not depend
  // on the order in which the folder was listed.
  for (int r = 1; r <= 2; ++r) rows << form->TargetDeltaGrid.RowTexts(r).mid(0, 6).join('|');
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"add.txt|5|05/01/24|10:00:00 AM||No Match",
                               "upd.txt|7|05/01/24|10:00:10 AM||Older File"}));
  // The column comes first in Cell, then the row: columns 6 and 7 of the first data row hold the
  // source and target folders.
  EXPECT_EQ(form->TargetDeltaGrid.Cell(6, 1), src);
  EXPECT_EQ(form->TargetDeltaGrid.Cell(7, 1), dst);
  EXPECT_EQ(form->TargetDeltaGrid.Cell(9, 1), "-1");
  // The target listing keeps only what no source file matched.
  EXPECT_EQ(Names(form->TargetFileList), QStringList{"orphan.txt"});

  form->ClearDeltaButtonClick();
  // An emptied grid still has two rows, the second one blank, so RowCount does not tell how many
  // deltas there are; DeltaRowCount does.
  EXPECT_EQ(form->TargetDeltaGrid.RowCount(), 2);
  EXPECT_EQ(form->TargetDeltaGrid.Cell(0, 1), "");
  EXPECT_EQ(form->Run.BytesToAdd + form->Run.BytesToUpdate + form->Run.DeltaRowCount, 0);
  EXPECT_EQ(form->DeltaCount.Caption(), "0");
}

// Letter case: on a target that tells names apart by case (every folder here), names match
// exactly; on a case-blind one (as FAT is) a name differing in case is the same file, the
// target keeping its name, and an exact name is preferred there.
class CaseTest : public DeltaTest {
 protected:
  // Starts over with a window whose platform treats names as case-blind or not. The flag is set
  // before the window is made, and the old window goes before the platform it points to is
  // replaced.
  void Blind(bool blind) {
    form.reset();  // it uses the platform it was made with
    faults = std::make_unique<qv::platform::FaultPlatform>(qv::platform::DefaultPlatform());
    faults->SetNamesIgnoreCase(blind);
    MakeWindow(faults.get());
    Prepare();
  }
  std::unique_ptr<qv::platform::FaultPlatform> faults;
};

TEST_F(CaseTest, ARenameByCaseOnlyIsANewFileUnlessTheTargetIsCaseBlind) {
  for (const bool blind : {false, true}) {
    SCOPED_TRACE(blind ? "case-blind target" : "case-sensitive target");
    EmptyFolders();
    Blind(blind);
    WriteFile(src + "Report.TXT", "new content", t0.addSecs(60));
    WriteFile(dst + "report.txt", "old", t0);
    EXPECT_EQ(RunFolder(), 0);
    if (blind) {
      // The disk itself still tells case apart, so a copy written under the source's spelling
      // would appear here as a second file.
      EXPECT_EQ(FolderNames(dst), QStringList{"report.txt"});
      EXPECT_EQ(ReadFile(dst + "report.txt"), "new content");
      EXPECT_EQ(form->Run.FilesUpdated, 1);
    } else {
      EXPECT_EQ(FolderNames(dst), (QStringList{"Report.TXT", "report.txt"}));
      EXPECT_EQ(ReadFile(dst + "Report.TXT"), "new content");
      EXPECT_EQ(ReadFile(dst + "report.txt"), "old");
      EXPECT_EQ(form->Run.FilesAdded, 1);
      EXPECT_EQ(form->Run.FilesUpdated, 0);
    }
  }
}

// Both spellings stand in the target and only a.txt may be updated. If A.txt were taken as the
// match, its contents would change or the wrong name would be left in the unmatched list.
TEST_F(CaseTest, AnExactNameIsPreferredOverOneDifferingInCase) {
  for (const bool blind : {false, true}) {
    SCOPED_TRACE(blind ? "case-blind target" : "case-sensitive target");
    EmptyFolders();
    Blind(blind);
    WriteFile(src + "a.txt", "lower new", t0.addSecs(60));
    WriteFile(dst + "A.txt", "upper old, longer", t0);
    WriteFile(dst + "a.txt", "lower old", t0);
    form->ListUnMatchedFiles.SetChecked(true);
    EXPECT_EQ(RunFolder(), 0);
    EXPECT_EQ(ReadFile(dst + "a.txt"), "lower new");
    EXPECT_EQ(ReadFile(dst + "A.txt"), "upper old, longer");
    // List 3 holds the unmatched files: A.txt stays there even on the case-blind target, because
    // the source's one file was paired with the exact name.
    ASSERT_EQ(Entries(3).size(), 1);
    EXPECT_TRUE(Entries(3)[0].startsWith("A.txt ")) << Entries(3)[0].toStdString();
  }
}

TEST_F(CaseTest, ManyFilesAreMatchedInOnePass) {
  // 3000 pairs up to date on a case-blind target, one newer: only that one is copied.
  Blind(true);
  for (int i = 0; i < 3000; ++i) {
    const QString name = QString("f%1.dat").arg(i);
    WriteFile(src + name, "x", t0);
    // Every target name differs from its source in case, f7.dat against F7.DAT, so no pair can be
    // found by exact name.
    WriteFile(dst + name.toUpper(), "x", t0);
  }
  // The new content has the same length as the old, so only the four seconds make this file newer.
  WriteFile(src + "f7.dat", "y", t0.addSecs(4));
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(form->Run.FilesChecked, 3000);
  EXPECT_EQ(form->Run.FilesUpdated, 1);
  EXPECT_EQ(form->Run.FilesAdded, 0);
  EXPECT_EQ(ReadFile(dst + "F7.DAT"), "y");
}

TEST_F(DeltaTest, UnmatchedTargetFilesStayListedAndMatchedOnesLeave) {
  form->ListUnMatchedFiles.SetChecked(true);
  // This pair is up to date, so nothing is copied, yet a.txt must still leave the unmatched list:
  // being matched is enough.
  WriteFile(src + "a.txt", "a", t0);
  WriteFile(dst + "a.txt", "a", t0);
  WriteFile(dst + "x.txt", "x", t0);
  WriteFile(dst + "y.txt", "yy", t0);
  EXPECT_EQ(RunFolder(), 0);
  const QStringList unmatched = Entries(3);
  ASSERT_EQ(unmatched.size(), 2);
  QStringList names;
  // An entry is split by tabs, with the padded name first and the folder last; the padding has to
  // be trimmed off before names are compared.
  for (const QString& line : unmatched) names << line.section('\t', 0, 0).trimmed();
  names.sort();
  EXPECT_EQ(names, (QStringList{"x.txt", "y.txt"}));
  // The sizes of the two files left over, 1 and 2 bytes, add up to 3.
  EXPECT_EQ(form->ReportForm1->SizeTotalLabel(3).Caption(), "3");
  EXPECT_TRUE(unmatched[0].endsWith('\t' + dst));
}

TEST_F(DeltaTest, RowActionsFollowTheAddAndUpdateSwitches) {
  WriteFile(src + "new.txt", "n", t0);
  WriteFile(src + "upd.txt", "new", t0.addSecs(60));
  WriteFile(dst + "upd.txt", "old", t0);
  form->AddFilesOption.SetChecked(false);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_FALSE(QFile::exists(dst + "new.txt"));
  EXPECT_EQ(ReadFile(dst + "upd.txt"), "new");
  EXPECT_EQ(form->Run.FilesAdded, 0);
  EXPECT_EQ(form->Run.FilesUpdated, 1);

  form->AddFilesOption.SetChecked(true);
  form->UpdateFilesOption.SetChecked(false);
  // The source is made newer again so that there is an update for the switch to hold back; new.txt
  // is still missing from the first run and is now added.
  WriteFile(src + "upd.txt", "newest", t0.addSecs(120));
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(ReadFile(dst + "new.txt"), "n");
  EXPECT_EQ(ReadFile(dst + "upd.txt"), "new");
}

TEST_F(DeltaTest, PreReportTouchesNothingAndUsesItsLabels) {
  WriteFile(src + "new.txt", "n", t0);
  WriteFile(src + "upd.txt", "new", t0.addSecs(60));
  WriteFile(dst + "upd.txt", "old", t0);
  // The button passed as sender turns the run into a report: the counters and lists are filled
  // with what would be done, while the target stays as it is.
  EXPECT_EQ(RunFolder(&form->PreReportButton), 0);
  EXPECT_FALSE(QFile::exists(dst + "new.txt"));
  EXPECT_EQ(ReadFile(dst + "upd.txt"), "old");
  EXPECT_EQ(form->Run.FilesAdded, 1);
  EXPECT_EQ(form->Run.FilesUpdated, 1);
  EXPECT_TRUE(Log().contains("    Add: new.txt"));
  EXPECT_TRUE(Log().contains(" Update: upd.txt"));
  EXPECT_EQ(Entries(0).size(), 1);
}

TEST_F(DeltaTest, FolderLinesOfTheLog) {
  // The pair is up to date, so no file is copied and the folder lines hang on the switch alone.
  WriteFile(src + "a.txt", "a", t0);
  WriteFile(dst + "a.txt", "a", t0);
  form->ReportEmptyFoldersCheck.SetChecked(false);
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_FALSE(Log().contains("From: "));
  form->ReportEmptyFoldersCheck.SetChecked(true);
  EXPECT_EQ(RunFolder(), 0);
  // The log gives the folders in upper case and without the closing slash that src and dst carry,
  // which cleanPath removes.
  EXPECT_TRUE(Log().contains("\r\nFrom: " + QDir::cleanPath(src).toUpper() +
                             "\r\n  To: " + QDir::cleanPath(dst).toUpper() + "\r\n"));
}

TEST_F(DeltaTest, ADropOfSelectedFilesCopiesOnlyThose) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(src + name, name, t0);
  Select();
  form->BuildFileListing(Pane::Source);
  for (int i = 0; i < form->SourceFileList.Count(); ++i) {
    form->SourceFileList.SetSelected(i, form->SourceFileList.Text(i) != "b.txt");
  }
  // Passing the target list as sender stands for the drop, which takes only the selected source
  // files; b.txt is left behind.
  EXPECT_EQ(form->SyncFolder(&form->TargetFileList), StepResult::kDone);
  EXPECT_EQ(FolderNames(dst), (QStringList{"a.txt", "c.txt"}));
  // Both listings show the folders' new contents.
  EXPECT_EQ(form->SourceFileList.Count(), 3);
  EXPECT_EQ(form->TargetFileList.Count(), 2);
}

TEST_F(DeltaTest, AStopDuringTheComparisonKeepsTheRowsBuilt) {
  for (int i = 0; i < 5; ++i) WriteFile(src + QString("f%1").arg(i), "x", t0);
  Select();
  form->Run.StopState = 2;  // confirmed before the build: no row is built
  form->BuildDeltaList(&form->SyncButton);
  EXPECT_EQ(form->Run.DeltaRowCount, 0);
  // The source listing keeps all five files, whereas a build that runs to its end consumes it.
  EXPECT_EQ(form->SourceFileList.Count(), 5);
  EXPECT_EQ(form->SyncFolder(&form->SyncButton), StepResult::kStopped);
}

TEST_F(DeltaTest, CompressionGoesThroughTheZipHooks) {
  WriteFile(src + "a.txt", "a", t0);
  WriteFile(src + "b.txt", "b", t0);
  WriteFile(dst + "dst.zip", "an archive", t0);
  // For the target folder this gives dst/dst.zip, the very file written above, so the archive is
  // found to exist.
  form->ArchivePathFor = [](const QString& folder) {
    return folder + QDir(folder).dirName() + ".zip";
  };
  // The source's time in DOS form, so that the archive's a.txt compares as equal to the one on
  // disk and is not queued.
  const uint32_t a_time = qv::platform::PackDosTime(t0.toSecsSinceEpoch()).value;
  form->ListPaneArchive = [&](Pane pane) {
    // The archive holds a.txt, up to date.
    form->PassesFilters("a.txt", form->PaneFolder(pane), 2, 1, a_time, "", 1);
  };
  QStringList queued;
  int jobs = 0;
  form->ClearZipQueue = [&] { queued.clear(); };
  form->QueueZipFile = [&](const QString& entry) { queued << entry; };
  // The job takes everything queued: each file taken counts as added.
  form->ZipQueuedFileTaken = [&](const QString& entry) { return queued.contains(entry); };
  form->RunZipJob = [&](bool compress, const QString& s, const QString& t) {
    ++jobs;
    EXPECT_TRUE(compress);
    EXPECT_EQ(s, src);
    EXPECT_EQ(t, dst);
  };
  // The click handler is taken out while the box is checked, so that it does not run, and put back
  // afterwards.
  auto handler =
      std::move(form->UseCompression.OnClick);  // the compression page is not the subject
  form->UseCompression.SetChecked(true);
  form->UseCompression.OnClick = std::move(handler);

  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(queued, QStringList{src + "b.txt"});
  // One job serves the whole folder, and only b.txt, which the archive lacks, was queued for it.
  EXPECT_EQ(jobs, 1);
  EXPECT_EQ(form->Run.FilesAdded, 1);
  EXPECT_TRUE(form->ReportForm1->ArchiveMark[0]);
  EXPECT_EQ(FolderNames(dst), QStringList{"dst.zip"});  // nothing copied as a plain file
}

}  // namespace
