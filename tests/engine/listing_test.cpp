// The pane listings: what a folder listing holds, the labels it shows, dates outside the
// DOS range, leftovers of interrupted copies, and the hand-over to an archive listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "engine/RunTypes.h"
#include "engine/SyncFixture.h"
#include "platform/DosTime.h"
#include "platform/FaultPlatform.h"

using qv::platform::FaultOp;
using qv::test::ReadFile;
using qv::test::WriteFile;

namespace {

// Each test writes files into `src` and `dst`, calls `Select` and then `BuildFileListing` for a
// pane, and reads back the list rows, the captions and the `Run` fields; where the report or the
// copies matter, `RunFolder` does the listing instead. A listing sees the disk as it is when
// called, so files must be written, and faults set, before it.
class ListingTest : public qv::test::SyncTest {
 protected:
  // The pointer form of `any_cast` gives null unless the row holds exactly a `TFileData`, so `i`
  // must be an existing row filled by a listing. The reference points into the list's own data:
  // take it again after the list is rebuilt.
  const qv::engine::TFileData& Record(qv::form::ListBox& list, int i) {
    return *std::any_cast<qv::engine::TFileData>(&list.Data(i));
  }
  // Call this before setting anything on `form` or using `faults`, since it makes the window anew
  // over the fault platform. Faults are then set one by one with `Fail`; until then calls go to
  // the default platform.
  void UseFaults() {
    faults = std::make_unique<qv::platform::FaultPlatform>(qv::platform::DefaultPlatform());
    MakeWindow(faults.get());
    Prepare();
  }
  std::unique_ptr<qv::platform::FaultPlatform> faults;
};

TEST_F(ListingTest, RecordsAndLabels) {
  WriteFile(src + "a.txt", QByteArray(1000, 'a'), t0);
  WriteFile(src + "b.txt", QByteArray(2000, 'b'), t0.addSecs(3));
  WriteFile(src + "c.txt", QByteArray(48, 'c'), t0);
  SetMode(src + "c.txt", 0444);
  Select();
  form->BuildFileListing(Pane::Source);
  form->BuildFileListing(Pane::Target);
  ASSERT_EQ(form->SourceFileList.Count(), 3);
  EXPECT_EQ(form->SourceFileCount.Caption(), "3");
  // 1000 + 2000 + 48 = 3048 bytes, and 3048 / 1024 = 2.976, shown as 2.98 KB; `SDirSize` keeps the
  // plain byte count.
  EXPECT_EQ(form->SourceDirSize.Caption(), "2.98 KB");
  EXPECT_EQ(form->SDirSize.Caption(), "3048");
  EXPECT_FALSE(form->SDriveSpaceValue.Caption().isEmpty());
  EXPECT_EQ(form->TargetFileCount.Caption(), "0");
  EXPECT_EQ(form->TargetDirSize.Caption(), "0");
  // Free space differs between machines, so the caption is compared with `FormatSize` of the run's
  // own value, not with a fixed text.
  EXPECT_GT(form->Run.TargetFreeSpace, 0);
  EXPECT_EQ(form->TDriveSpaceValue.Caption(), form->FormatSize(form->Run.TargetFreeSpace));
  EXPECT_EQ(form->RemainingTargetSpace.Caption(), form->TDriveSpaceValue.Caption());
  EXPECT_EQ(form->SourcePath.Caption(), form->SyncSource.Caption());

  // Expectations go by file name, not by row number, so the order of the list is not tested here.
  for (int i = 0; i < 3; ++i) {
    const qv::engine::TFileData& d = Record(form->SourceFileList, i);
    SCOPED_TRACE(d.FileName.toStdString());
    EXPECT_EQ(d.FileName, form->SourceFileList.Text(i));
    EXPECT_EQ(d.FolderPath, src);
    EXPECT_EQ(d.CompressedSize, -1);
    EXPECT_TRUE(d.ArchiveName.isEmpty());
    EXPECT_EQ(d.AttrLetters, d.FileName == "c.txt" ? "r" : "");
    const QDateTime when = d.FileName == "b.txt" ? t0.addSecs(3) : t0;
    // Milliseconds times 1,000,000 give nanoseconds. `MTimeNs` keeps the odd second that
    // `FileTime` loses, so the two fields can differ for one file.
    EXPECT_EQ(d.MTimeNs, when.toMSecsSinceEpoch() * 1000000);
    // DOS times keep even seconds: 10:00:03 is 10:00:02.
    const qv::platform::DosDateTime f = qv::platform::UnpackDosTime(d.FileTime);
    EXPECT_EQ(f.second, d.FileName == "b.txt" ? 2 : 0);
    EXPECT_EQ(f.hour, 10);
  }
}

TEST_F(ListingTest, UnknownFreeSpace) {
  UseFaults();
  faults->Fail(FaultOp::kFreeSpace, "", EIO);
  Select();
  form->BuildFileListing(Pane::Target);
  // -1 stands for unknown and is distinct from 0, a full disk; it must reach the captions as a
  // word, not as a formatted size.
  EXPECT_EQ(form->Run.TargetFreeSpace, -1);
  EXPECT_EQ(form->TDriveSpaceValue.Caption(), "Unknown");
  EXPECT_EQ(form->RemainingTargetSpace.Caption(), "Unknown");
}

TEST_F(ListingTest, OnlyRegularFilesAndNoTemporaries) {
  WriteFile(src + "file", "x", t0);
  WriteFile(src + ".hidden", "x", t0);
  QDir().mkpath(src + "folder");
  ASSERT_EQ(::symlink("file", QFile::encodeName(src + "link").constData()), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(src + "fifo").constData(), 0644), 0);
  WriteFile(src + ".quorvane-abc123.tmp", "partial", t0);
  WriteFile(dst + ".quorvane-def456.tmp", "partial", t0);
  WriteFile(dst + "kept", "x", t0);
  Select();
  form->BuildFileListing(Pane::Source);
  form->BuildFileListing(Pane::Target);
  QStringList listed = Names(form->SourceFileList);
  listed.sort();
  // A link is an entry of its own (copied as a link); fifos and folders are never listed.
  EXPECT_EQ(listed, (QStringList{".hidden", "file", "link"}));
  // A leftover is never listed; a look at the folder outside a run that writes changes
  // nothing (the run removes it).
  EXPECT_TRUE(QFile::exists(dst + ".quorvane-def456.tmp"));
  EXPECT_TRUE(QFile::exists(src + ".quorvane-abc123.tmp"));
  EXPECT_EQ(Names(form->TargetFileList), QStringList{"kept"});
}

// A plain copy carries a time before 1980 or past 2107 as it is, and compares by it; the
// design's lines stay as notices, in the Messages list and the log.
TEST_F(ListingTest, DatesOutsideTheDosRangeAreCopiedWithTheirOwnTimes) {
  const QDateTime old_time(QDate(1979, 6, 1), QTime(12, 0, 1, 250));
  const QDateTime future(QDate(2110, 1, 1), QTime(12, 0, 3, 500));
  WriteFile(src + "old.txt", "old", old_time);
  WriteFile(src + "future.txt", "future", future);
  EXPECT_EQ(RunFolder(), 0);
  const QStringList notices = {src + "future.txt  Date stamp is not valid!  Skipping file!.",
                               src + "old.txt  Date stamp is older than 1980!  Using date: 1980."};
  // (The copies in the target are listed with the same notices.)
  for (const QString& notice : notices) {
    EXPECT_TRUE(Messages().contains(notice)) << Messages().join('\n').toStdString();
    EXPECT_TRUE(Log().contains(notice));
  }
  for (const QString& message : Messages()) EXPECT_TRUE(message.contains("  Date stamp is "));
  EXPECT_EQ(MTime(dst + "old.txt"), old_time);
  EXPECT_EQ(MTime(dst + "future.txt"), future);
  EXPECT_EQ(ReadFile(dst + "future.txt"), "future");
  // The copies compare as up to date: the next run copies nothing.
  form->Run.FilesAdded = 0;
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_EQ(form->Run.FilesAdded + form->Run.FilesUpdated, 0);
  ASSERT_EQ(form->SourceFileList.Count(), 2);
  EXPECT_FALSE(form->Run.OperationFailed);
}

// Archive entries hold DOS times only: with compression the listing takes a time before
// 1980 as 1980 and leaves a file past 2107 out, as designed.
TEST_F(ListingTest, WithCompressionDatesOutsideTheDosRangeAreTakenAsTheDesignSays) {
  WriteFile(src + "old.txt", "old", QDateTime(QDate(1979, 6, 1), QTime(12, 0)));
  WriteFile(src + "future.txt", "x", QDateTime(QDate(2110, 1, 1), QTime(12, 0)));
  WriteFile(src + "now.txt", "x", t0);
  form->UseCompression.SetChecked(true);
  Select();
  form->BuildFileListing(Pane::Source);
  QStringList names = Names(form->SourceFileList);
  names.sort();
  EXPECT_EQ(names, (QStringList{"now.txt", "old.txt"}));
  for (int i = 0; i < form->SourceFileList.Count(); ++i) {
    if (form->SourceFileList.Text(i) == "old.txt") {
      EXPECT_EQ(Record(form->SourceFileList, i).FileTime, qv::platform::kDosTime1980);
    }
  }
  EXPECT_TRUE(Messages().contains(src + "future.txt  Date stamp is not valid!  Skipping file!."));
  form->UseCompression.SetChecked(false);
}

TEST_F(ListingTest, FilesSeenCountsSourceFilesOfARun) {
  for (const char* name : {"a.doc", "b.doc", "c.txt"}) WriteFile(src + name, "x", t0);
  for (const char* name : {"x.doc", "y.doc"}) WriteFile(dst + name, "x", t0);
  form->IncludeString.SetText("*.doc");
  Select();
  // The flag is set by hand, so listings count as part of a run without one being started.
  form->Run.RunInProgress = true;
  form->BuildFileListing(Pane::Source);
  form->BuildFileListing(Pane::Target);
  form->Run.RunInProgress = false;
  form->BuildFileListing(Pane::Source);
  // Two source files pass `*.doc`. Counting `c.txt` would give 3, and counting the target's two
  // files, or the listing made after the flag was cleared, would give 4.
  EXPECT_EQ(form->Run.FilesSeen, 2);
}

TEST_F(ListingTest, RefreshIsHeldBackWhileSettingsLoad) {
  Select();
  // Written after `Select`, so the file can only show up through a later refresh.
  WriteFile(src + "a", "x", t0);
  form->ListingHold = 1;
  form->RefreshFileListings();
  EXPECT_EQ(form->SourceFileList.Count(), 0);
  form->ListingHold = 0;
  form->RefreshFileListings();
  EXPECT_EQ(form->SourceFileList.Count(), 1);
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");
}

TEST_F(ListingTest, AnUnreadableFolderIsSaidAndAMissingOneListsNothing) {
  UseFaults();
  WriteFile(src + "a", "x", t0);
  // An injected error works for root too, whom folder permissions would not stop.
  faults->Fail(FaultOp::kList, "src/", EACCES);
  Select();
  form->BuildFileListing(Pane::Source);
  EXPECT_EQ(form->SourceFileList.Count(), 0);
  EXPECT_EQ(Messages(), QStringList{"Folder Not Accessible:    " + src});
  faults->ClearFaults();
  QDir(dst).removeRecursively();
  form->BuildFileListing(Pane::Target);
  EXPECT_EQ(form->TargetFileList.Count(), 0);
  // The one message is still that of the source: messages add up over both listings, and the
  // missing target added none.
  EXPECT_EQ(Messages().size(), 1);
}

TEST_F(ListingTest, APaneWithAnArchiveCanListItInstead) {
  WriteFile(src + "a.txt", "x", t0);
  WriteFile(src + "src.zip", "zip", t0);
  form->ArchivePathFor = [](const QString& folder) { return folder + "src.zip"; };
  QString listed_archive;
  // This stands in for an archive reader. `CurrentArchivePath` must already be set when it is
  // called, and `PassesFilters` does more than test: the row for `member.txt` comes from this
  // call, with its last argument, 2, as `CompressedSize`.
  form->ListPaneArchive = [&](Pane pane) {
    listed_archive = form->CurrentArchivePath;
    form->PassesFilters("member.txt", form->PaneFolder(pane), 1, 3, 0x58a15000, "", 2);
  };
  Select();
  form->BuildFileListing(Pane::Source);
  EXPECT_TRUE(form->SourceViewCompressed.Enabled());
  // `ArchivePathFor` names a path for the target as well, but no such file exists there, so naming
  // a path does not enable the box.
  EXPECT_FALSE(form->TargetViewCompressed.Enabled());
  // While the box is unchecked the archive is listed as an ordinary file beside `a.txt`.
  EXPECT_EQ(form->SourceFileList.Count(), 2);

  form->SourceViewCompressed.SetChecked(true);
  form->BuildFileListing(Pane::Source);
  EXPECT_EQ(listed_archive, src + "src.zip");
  ASSERT_EQ(Names(form->SourceFileList), QStringList{"member.txt"});
  EXPECT_EQ(Record(form->SourceFileList, 0).CompressedSize, 2);

  // Once the archive is gone the box is disabled and the folder's files are listed.
  QFile::remove(src + "src.zip");
  // The box was not unchecked and the hook still returns the same path; the missing file alone
  // brings the folder's listing back.
  form->BuildFileListing(Pane::Source);
  EXPECT_FALSE(form->SourceViewCompressed.Enabled());
  EXPECT_EQ(Names(form->SourceFileList), QStringList{"a.txt"});
}

}  // namespace
