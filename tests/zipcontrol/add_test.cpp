// Adding files: what ends up in the archive, how other tools read it, and that an archive is
// never left half-written.
#include <QFileInfo>
#include <filesystem>

#include "ZipFixture.h"
#include "zip/control/DosTime.h"

namespace qv::zip::test {
namespace {

constexpr qint64 kTime1 = 1700000001;  // an odd second: only the extended timestamp keeps it
// Later than kTime1 by 3599 seconds, so a file rewritten with it counts as changed in update mode.
constexpr qint64 kTime2 = 1700003600;

// The tests add files through AddFiles, which uses update mode unless told otherwise, and read the
// result back by listing, by extracting or with other tools. Handlers set on zip_ stay in place
// until a test replaces them.
class AddTest : public ZipFixture {};

TEST_F(AddTest, AddedFilesListBackWithSizesTimesAndAttributes) {
  const QString a = MakeFile("src/a.txt", QByteArray(5000, 'a'), kTime1);
  const QString b = MakeFile("src/b.bin", "bee", kTime2);
  // Taking away the write permission must show up twice in the listing: as the DOS read-only
  // attribute and as the Unix mode 0444.
  std::filesystem::permissions(QFile::encodeName(b).toStdString(), std::filesystem::perms(0444));
  std::vector<QString> adding;
  zip_.OnAdding = [&](const ZipEntryInfo& info) { adding.push_back(info.FileName); };
  zip_.SetCompression(9);
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  // Files are reported in the order given and under their bare names, without the src folder.
  EXPECT_EQ(adding, (std::vector<QString>{"a.txt", "b.bin"}));
  // An operation empties the list of files, so each new one has to fill it again unless it is
  // meant for all entries.
  EXPECT_TRUE(zip_.FilesToProcess().isEmpty());

  std::vector<ZipEntryInfo> listed;
  zip_.OnListing = [&](const ZipEntryInfo& info) { listed.push_back(info); };
  zip_.SetZipFileName(archive_);
  // A successful listing ends with kZipEndOfListing and not with kZipOk.
  ASSERT_EQ(zip_.ZipList(), kZipEndOfListing);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].FileName, "a.txt");
  EXPECT_EQ(listed[0].Size, 5000);
  // 5000 equal bytes deflate to far less than 100, while a stored entry would show 5000.
  EXPECT_LT(listed[0].CompressedSize, 100);  // deflated
  EXPECT_EQ(listed[0].Modified.toSecsSinceEpoch(), kTime1);
  // DOS times are local and move in steps of two seconds, so the expected value goes through the
  // same conversion; a fixed number would depend on the time zone of the machine.
  EXPECT_EQ(listed[0].DosDateTime, DosDateTimeFromLocal(QDateTime::fromSecsSinceEpoch(kTime1)));
  EXPECT_EQ(listed[0].Attributes, 0);
  EXPECT_EQ(listed[1].Attributes & kAttrReadOnly, kAttrReadOnly);
  EXPECT_EQ(listed[1].Mode, 0444);
  EXPECT_EQ(zip_.ZipCount(), 2);
}

TEST_F(AddTest, ListingPatternsSelectEntries) {
  const QString a = MakeFile("src/a.txt", "a", kTime1);
  const QString b = MakeFile("src/b.TXT", "b", kTime1);
  const QString c = MakeFile("src/c.doc", "c", kTime1);
  const QString d = MakeFile("src/README", "d", kTime1);
  ASSERT_EQ(AddFiles({a, b, c, d}), kZipOk);
  // Patterns follow DOS habits: case is ignored, and "*.*" and "readme.*" also match README, which
  // has no dot. An empty list selects everything, and with several patterns an entry needs to
  // match only one.
  const std::vector<std::pair<QStringList, QStringList>> cases = {
      {{}, {"a.txt", "b.TXT", "c.doc", "README"}},
      {{"*.*"}, {"a.txt", "b.TXT", "c.doc", "README"}},
      {{"*.txt"}, {"a.txt", "b.TXT"}},
      {{"?.doc", "readme.*"}, {"c.doc", "README"}},
  };
  for (const auto& [patterns, expected] : cases) {
    QStringList listed;
    // Set anew in each round because it refers to the list declared inside the loop.
    zip_.OnListing = [&](const ZipEntryInfo& info) { listed << info.FileName; };
    zip_.SetZipFileName(archive_);
    // Also needed in each round, since the listing before has emptied it.
    zip_.FilesToProcess() = patterns;
    EXPECT_EQ(zip_.ZipList(), kZipEndOfListing);
    EXPECT_EQ(listed, expected) << patterns.join(";").toStdString();
  }
}

TEST_F(AddTest, OtherToolsAcceptTheArchiveAndRestoreExactTimes) {
  const QString a = MakeFile("src/a.txt", QByteArray(20000, 'x'), kTime1);
  // The escaped bytes C3 A9 are the letter é in UTF-8, so the name inside the archive is not plain
  // ASCII.
  const QString u = MakeFile(QString::fromUtf8("src/\xC3\xA9t\xC3\xA9.txt"), "utf8 name", kTime2);
  ASSERT_EQ(AddFiles({a, u}), kZipOk);
  // Each tool is used only where it is installed; without both, the test checks no more than that
  // adding succeeds.
  if (HaveTool("unzip")) {
    ToolRun test = RunTool("unzip", {"-t", archive_});
    EXPECT_EQ(test.exit_code, 0) << test.output.toStdString();
    const QString out = Path("unzipped");
    QDir().mkpath(out);
    ToolRun run = RunTool("unzip", {"-o", archive_, "-d", out});
    ASSERT_EQ(run.exit_code, 0) << run.output.toStdString();
    // kTime1 is odd, so an exact match shows that unzip found the extended timestamp; the DOS time
    // alone would be off by a second.
    EXPECT_EQ(QFileInfo(out + "/a.txt").lastModified().toSecsSinceEpoch(), kTime1);
    const QString utf8_name = out + QString::fromUtf8("/\xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(ReadAll(utf8_name), "utf8 name");
    EXPECT_EQ(QFileInfo(utf8_name).lastModified().toSecsSinceEpoch(), kTime2);
  }
  if (HaveTool("7z")) {
    ToolRun test = RunTool("7z", {"t", archive_});
    EXPECT_EQ(test.exit_code, 0) << test.output.toStdString();
  }
}

TEST_F(AddTest, LevelAndStoredExtensionsDecideTheCompression) {
  // 18 characters repeated 2000 times make 36000 bytes, so the deflated entry below has to stay
  // under 3600.
  const QByteArray text = QByteArray("compressible text ").repeated(2000);
  const QString a = MakeFile("src/a.txt", text, kTime1);
  const QString inner = MakeFile("src/inner.ZIP", text, kTime1);
  zip_.SetCompression(0);
  ASSERT_EQ(AddFiles({a}), kZipOk);
  // Level 0 stores the data as it is, so both sizes are equal.
  EXPECT_EQ(Entries()["a.txt"].CompressedSize, text.size());
  zip_.SetCompression(1);
  // Same content with a newer time. Without it update mode would take a.txt as unchanged and leave
  // the stored entry from level 0 in place.
  MakeFile("src/a.txt", text, kTime2);
  ASSERT_EQ(AddFiles({a, inner}), kZipOk);
  auto entries = Entries();
  EXPECT_LT(entries["a.txt"].CompressedSize, text.size() / 10);
  // The same text under a .ZIP name stays at its full size although the level is 1: the extension
  // decides, whatever the content and the case of the letters.
  EXPECT_EQ(entries["inner.ZIP"].CompressedSize, text.size());
}

TEST_F(AddTest, UpdateModeReplacesOnlyChangedFiles) {
  const QString a = MakeFile("src/a.txt", "first", kTime1);
  const QString b = MakeFile("src/b.txt", "bee", kTime1);
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  const QByteArray before = ReadAll(archive_);

  // Nothing changed: nothing to do, and the archive is not rewritten.
  EXPECT_EQ(AddFiles({a, b}), kZipNothingToDo);
  // Comparing all bytes would reveal even a rewrite that kept the same entries.
  EXPECT_EQ(ReadAll(archive_), before);

  MakeFile("src/a.txt", "second version", kTime2);
  QStringList updating, adding;
  zip_.OnUpdating = [&](const ZipEntryInfo& info) { updating << info.FileName; };
  zip_.OnAdding = [&](const ZipEntryInfo& info) { adding << info.FileName; };
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  // An entry that is already in the archive is reported through OnUpdating and not through
  // OnAdding, and the unchanged b.txt is reported by neither.
  EXPECT_EQ(updating, QStringList{"a.txt"});
  EXPECT_TRUE(adding.isEmpty());
  auto entries = Entries();
  EXPECT_EQ(entries.size(), 2u);
  // The length of "second version"; the old content had 5 bytes.
  EXPECT_EQ(entries["a.txt"].Size, 14);
  EXPECT_EQ(entries["a.txt"].Modified.toSecsSinceEpoch(), kTime2);

  const QString out = Path("out");
  zip_.SetZipFileName(archive_);
  zip_.SetExtractDirectory(out);
  ASSERT_EQ(zip_.ZipExtract(kExtractAll), kZipOk);
  // Sizes and times come from the directory of the archive, so extracting is what shows that the
  // data was replaced as well.
  EXPECT_EQ(ReadAll(out + "/a.txt"), "second version");
}

TEST_F(AddTest, UnreadableAndMissingFilesAreReportedAndTheRestIsWritten) {
  const QString a = MakeFile("src/a.txt", "a", kTime1);
  const QString missing = Path("src/gone.txt");
  const QString hidden = MakeFile("src/.hidden", "h", kTime1);
  // The result tells of the files that could not be taken, although a.txt has been written. This
  // code therefore does not mean that the archive was left alone.
  EXPECT_EQ(AddFiles({a, missing, hidden}), kZipAccess);
  // When adding, skipped files are reported under the full path they were given with, not under
  // the bare name.
  EXPECT_EQ(skipped_[missing], SkipReason::kUnreadable);
  EXPECT_EQ(skipped_[hidden], SkipReason::kHidden);
  auto entries = Entries();
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.count("a.txt"));

  zip_.SetIncludeHiddenFiles(true);
  ASSERT_EQ(AddFiles({hidden}), kZipOk);
  // A leading dot is what makes the file hidden, and it is kept as the DOS hidden attribute.
  EXPECT_EQ(Entries()[".hidden"].Attributes & kAttrHidden, kAttrHidden);
}

TEST_F(AddTest, SameBareNameFromTwoFoldersIsRefused) {
  const QString a = MakeFile("src/a.txt", "one", kTime1);
  const QString other = MakeFile("other/a.txt", "two", kTime1);
  // Both files would be stored as a.txt because folders are dropped. The first one given wins and
  // is written, and the result reports the clash.
  EXPECT_EQ(AddFiles({a, other}), kZipNamesRepeated);
  EXPECT_EQ(skipped_[other], SkipReason::kNameRepeated);
  zip_.SetZipFileName(archive_);
  zip_.SetExtractDirectory(Path("out"));
  ASSERT_EQ(zip_.ZipExtract(kExtractAll), kZipOk);
  EXPECT_EQ(ReadAll(Path("out/a.txt")), "one");
}

TEST_F(AddTest, FileChangingWhileTheArchiveIsWrittenIsNotStoredTruncated) {
  const QString a = MakeFile("src/a.txt", QByteArray(100000, 'a'), kTime1);
  const QString b = MakeFile("src/b.txt", QByteArray(100000, 'b'), kTime1);
  // When a.txt's data starts being read, b.txt is cut short behind our back.
  zip_.OnAdding = [&](const ZipEntryInfo& info) {
    // The replacement keeps the time kTime1, so a check by time alone would miss it; only the size
    // falls from 100000 to 5.
    if (info.FileName == "a.txt") MakeFile("src/b.txt", "short", kTime1);
  };
  EXPECT_EQ(AddFiles({a, b}), kZipAccess);
  EXPECT_EQ(skipped_[b], SkipReason::kChanged);
  // b.txt is left out altogether, while the entry for a.txt is complete and passes the test below.
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries["a.txt"].Size, 100000);
  zip_.SetZipFileName(archive_);
  EXPECT_EQ(zip_.ZipTest(), kZipOk);
}

TEST_F(AddTest, AbortDuringAddLeavesTheArchiveByteIdentical) {
  const QString a = MakeFile("src/a.txt", "old", kTime1);
  ASSERT_EQ(AddFiles({a}), kZipOk);
  const QByteArray before = ReadAll(archive_);
  // 3 << 20 is 3145728 bytes, large enough for progress to be reported while data is still to be
  // written.
  MakeFile("src/a.txt", QByteArray(3 << 20, 'n'), kTime2);
  const QString b = MakeFile("src/b.txt", QByteArray(3 << 20, 'b'), kTime2);
  // The handler polls for a stop, and the stop is confirmed during the first file.
  zip_.OnStatus = [&](const QString&, int percent, int) {
    // Runs again with each later status report above 10 percent, so repeated requests within one
    // operation must do no harm.
    if (percent > 10) zip_.RequestAbort();
  };
  EXPECT_EQ(AddFiles({a, b}), kZipAborted);
  // The old archive with the old a.txt has to survive in full. The count of three at the end is
  // a.txt, b.txt and src.zip; hidden files are included so that a temporary file with a leading
  // dot would be noticed.
  EXPECT_EQ(ReadAll(archive_), before);
  EXPECT_TRUE(zip_.FilesToProcess().isEmpty());
  // No temporary copy is left behind.
  EXPECT_EQ(QDir(source_).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(AddTest, AbortRequestedBetweenOperationsDoesNotStopTheNextOne) {
  const QString a = MakeFile("src/a.txt", "a", kTime1);
  // No operation is running, so the request must be dropped when the next one starts.
  zip_.RequestAbort();
  EXPECT_EQ(AddFiles({a}), kZipOk);
}

TEST_F(AddTest, GarbageArchiveIsNeverOverwritten) {
  const QString a = MakeFile("src/a.txt", "a", kTime1);
  // Puts the garbage at the path of the archive itself. Adding must report it and neither treat it
  // as empty nor start a new archive over it.
  MakeFile("src/src.zip", "this is not a zip archive at all", kTime1);
  EXPECT_EQ(AddFiles({a}), kZipAccess);
  EXPECT_EQ(ReadAll(archive_), "this is not a zip archive at all");
}

TEST_F(AddTest, DeleteRemovesEntriesAndTheLastOneRemovesTheFile) {
  const QString a = MakeFile("src/a.txt", "a", kTime1);
  const QString b = MakeFile("src/b.txt", "b", kTime1);
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  QStringList deleting;
  zip_.OnDeleting = [&](const ZipEntryInfo& info) { deleting << info.FileName; };
  zip_.SetZipFileName(archive_);
  // A.TXT finds a.txt because names are compared without regard to case. The unknown name only
  // turns the result into a warning and does not stop the other deletion.
  zip_.FilesToProcess() = QStringList{"A.TXT", "nothere.txt"};
  EXPECT_EQ(zip_.ZipDelete(), kZipWarnings);
  EXPECT_EQ(deleting, QStringList{"a.txt"});
  EXPECT_EQ(skipped_["nothere.txt"], SkipReason::kNotFound);
  EXPECT_EQ(zip_.ZipCount(), 1);
  zip_.FilesToProcess() = QStringList{"b.txt"};
  EXPECT_EQ(zip_.ZipDelete(), kZipOk);
  // An archive without entries is not kept as an empty file.
  EXPECT_FALSE(QFileInfo::exists(archive_));
  // A count of 0 is also what a missing file gives, so it does not tell whether an archive exists.
  EXPECT_EQ(zip_.ZipCount(), 0);
}

TEST_F(AddTest, MissingArchiveGivesTheAccessResult) {
  // Here even the folder is missing. The operations below report this with one and the same code,
  // while ZipCount has no error value and gives 0.
  zip_.SetZipFileName(Path("none/none.zip"));
  zip_.SetExtractDirectory(Path("out"));
  EXPECT_EQ(zip_.ZipExtract(kExtractUpdate), kZipAccess);
  EXPECT_EQ(zip_.ZipList(), kZipAccess);
  EXPECT_EQ(zip_.ZipDelete(), kZipAccess);
  EXPECT_EQ(zip_.ZipFix(), kZipAccess);
  EXPECT_EQ(zip_.ZipCount(), 0);
}

}  // namespace
}  // namespace qv::zip::test
