/*
 * Checks how a batch list travels between grid rows, its tab-separated text form and a file on
 * disk. Rows built by Row() go through FormatBatchList or WriteBatchListFile and come back through
 * ParseBatchList or ReadBatchListFile, so most tests compare what returns with what went in.
 * Damaged input is expected to yield rows plus diagnostics, whereas rows that cannot be stored are
 * refused before anything is written. The in-memory tests share no state; the file tests each work
 * in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "batch/BatchFile.h"
#include "batch/Scramble.h"

namespace qv::batch {
namespace {

using Kind = BatchDiagnostic::Kind;

// Sets just three columns; the others keep their default empty text, so whole rows can be compared
// after a round trip.
BatchRow Row(const QString& number, const QString& source, const QString& target) {
  BatchRow row;
  row[kItemNumber] = number;
  row[kSourceFolder] = source;
  row[kTargetFolder] = target;
  return row;
}

// A line of `count` tab-ended fields named f0, f1, ...
QByteArray Fields(int count) {
  QByteArray line;
  for (int i = 0; i < count; ++i) line += "f" + QByteArray::number(i) + "\t";
  return line;
}

// Drops the line numbers and keeps the order, so a test can compare the expected kinds, including
// their sequence, with a single EXPECT_EQ.
std::vector<Kind> KindsOf(const BatchList& list) {
  std::vector<Kind> kinds;
  for (const BatchDiagnostic& d : list.diagnostics) kinds.push_back(d.kind);
  return kinds;
}

// Position and index must agree because the table is subscripted directly with column constants,
// as the lines after the loop do. An entry inserted out of order would give a column its
// neighbour's header and encoding.
TEST(BatchColumnsTest, TableCoversEveryColumnInOrder) {
  for (int i = 0; i < kBatchColumnCount; ++i) {
    EXPECT_EQ(kBatchColumns[i].index, i);
    EXPECT_STRNE(kBatchColumns[i].name, "");
  }
  EXPECT_STREQ(kBatchColumns[kSourceFolder].header, "Source Directory");
  EXPECT_STREQ(kBatchColumns[kTargetFolder].header, "Target Directory");
  EXPECT_EQ(kBatchColumns[kPassWordName].encoding, BatchEncoding::kScrambled);
}

// The match is on the exact text: a padded "-1" counts as off, so nothing is trimmed. Off is
// written as an empty field, not "0".
TEST(BatchFlagTest, OnlyMinusOneIsOn) {
  struct Case {
    const char* field;
    bool on;
  };
  for (const Case& c : {Case{"-1", true}, Case{"1", false}, Case{"true", false}, Case{"", false},
                        Case{" -1", false}, Case{"-1 ", false}}) {
    EXPECT_EQ(IsFlagOn(QString::fromLatin1(c.field)), c.on) << c.field;
  }
  EXPECT_EQ(FlagField(true), "-1");
  EXPECT_EQ(FlagField(false), "");
}

TEST(BatchListTest, SavedRowsReadBackInOrderWithTheirStoredNumbers) {
  // Rows 1 and 3 filled, row 2 and the trailing rows empty: only two item lines are written.
  std::vector<BatchRow> grid(5);
  grid[0] = Row("1", "/home/a/src/", "/media/usb/a/");
  // An item number alone does not make a row worth saving, so this row leaves no line behind.
  grid[1] = Row("2", "", "");
  grid[2] = Row("3", "/home/b/src/", "/Zelmor7/DATA/");
  grid[2][kUseCompression] = FlagField(true);
  // The plain password holds a tab and a line end, which FormatBatchList refuses in a field. The
  // save succeeds only because the scrambled form contains none of them.
  grid[2][kPassWordName] = ScramblePassword("pa\tss\r\n");
  grid[2][kReserved31] = "carried through";
  grid[3] = Row("4", "", "");
  const std::optional<QByteArray> text = FormatBatchList("My batch", grid);
  ASSERT_TRUE(text.has_value());
  // One line end for the description and one for each of the two saved rows.
  EXPECT_EQ(text->count("\r\n"), 3);
  // The two tabs in a row enclose the empty column 2, which lies between source (1) and target
  // (3).
  EXPECT_TRUE(text->startsWith("My batch\r\n1\t/home/a/src/\t\t/media/usb/a/\t"));
  EXPECT_TRUE(text->endsWith("\tcarried through\t\r\n"));

  const BatchList list = ParseBatchList(*text);
  EXPECT_TRUE(list.has_description);
  EXPECT_EQ(list.description, "My batch");
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[0], grid[0]);
  EXPECT_EQ(list.rows[1], grid[2]);
  // Numbers come from the file, not from the position: the second row read is still item 3, since
  // skipped rows cause no renumbering.
  EXPECT_EQ(list.rows[1][kItemNumber], "3");
  EXPECT_EQ(UnscramblePassword(list.rows[1][kPassWordName]), "pa\tss\r\n");
  EXPECT_TRUE(list.diagnostics.empty());
}

// Row 1 qualifies by its source alone, with an empty target. Row 2 has text in both folders but no
// slash or backslash in either, so it is dropped.
TEST(BatchListTest, ABackslashAlsoMarksARowWorthSaving) {
  std::vector<BatchRow> grid = {Row("1", "C:\\old\\", ""), Row("2", "no path", "here")};
  const std::optional<QByteArray> text = FormatBatchList("d", grid);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(ParseBatchList(*text).rows.size(), 1u);
}

// A field counts only once its tab is seen. With 31 tab-ended fields followed by a bare "f31",
// columns 0 to 30 are filled, the tail is discarded, and the unterminated text is reported ahead
// of the short line. An empty line still gives a row, with all columns empty and no diagnostic.
TEST(BatchListTest, LinesAreSplitByTheFieldRules) {
  struct Case {
    const char* what;
    QByteArray line;
    int filled;  // columns 0..filled-1 hold "f<k>", the rest are empty
    std::vector<Kind> kinds;
  };
  const Case cases[] = {
      {"complete line", Fields(32), 32, {}},
      {"short line", Fields(10), 10, {Kind::kShortLine}},
      {"last field without its tab",
       Fields(31) + "f31",
       31,
       {Kind::kUnterminatedText, Kind::kShortLine}},
      {"short line without its last tab",
       Fields(10) + "lost",
       10,
       {Kind::kUnterminatedText, Kind::kShortLine}},
      {"fields beyond the 32nd", Fields(35), 32, {Kind::kExtraFields}},
      {"empty line", "", 0, {}},
  };
  for (const Case& c : cases) {
    const BatchList list = ParseBatchList("description\r\n" + c.line + "\r\n");
    ASSERT_EQ(list.rows.size(), 1u) << c.what;
    for (int k = 0; k < kBatchColumnCount; ++k) {
      const QString expected = k < c.filled ? "f" + QString::number(k) : QString();
      EXPECT_EQ(list.rows[0][k], expected) << c.what << ", column " << k;
    }
    EXPECT_EQ(KindsOf(list), c.kinds) << c.what;
    for (const BatchDiagnostic& d : list.diagnostics) {
      EXPECT_EQ(d.line, 2) << c.what;
      EXPECT_FALSE(DiagnosticText(d).isEmpty());
      EXPECT_FALSE(DiagnosticText(d).contains("lost")) << "diagnostics never quote fields";
    }
  }
}

TEST(BatchListTest, DescriptionKeepsItsTabsAndLineEndsMayBeLfOrCrLf) {
  const QByteArray crlf = "Nightly\tcopy\t\r\n" + Fields(32) + "\r\n" + Fields(32) + "\r\n";
  QByteArray lf = crlf;
  lf.replace("\r\n", "\n");
  // The third variant lacks the final line feed. Its last line still ends in a tab, so column 31
  // is complete and no row is lost.
  for (const QByteArray& text : {crlf, lf, QByteArray(lf).chopped(1)}) {
    const BatchList list = ParseBatchList(text);
    EXPECT_EQ(list.description, "Nightly\tcopy\t");
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[1][31], "f31");
  }
  // A description written with tabs survives a save; line ends in it cannot split the file.
  const std::vector<BatchRow> rows = {Row("1", "/a/", "/b/")};
  const BatchList reread = ParseBatchList(*FormatBatchList("one\ttwo\r\nthree", rows));
  // CR and LF are each replaced by a space, hence the two spaces before "three".
  EXPECT_EQ(reread.description, "one\ttwo  three");
  EXPECT_EQ(reread.rows.size(), 1u);
}

TEST(BatchListTest, EmptyFileAndDescriptionOnly) {
  const BatchList empty = ParseBatchList("");
  EXPECT_FALSE(empty.has_description);
  EXPECT_TRUE(empty.rows.empty());

  const BatchList only = ParseBatchList("Just a name\r\n");
  EXPECT_TRUE(only.has_description);
  EXPECT_EQ(only.description, "Just a name");
  EXPECT_TRUE(only.rows.empty());

  // The three leading bytes are the UTF-8 byte order mark, which must not become part of the
  // description.
  const BatchList bom = ParseBatchList("\xEF\xBB\xBFName\n");
  EXPECT_EQ(bom.description, "Name");
}

TEST(BatchListTest, DamagedBytesReadWithADiagnostic) {
  QByteArray junk("desc\n");
  // 131 is odd, so the sequence runs through all 256 byte values before repeating, line feeds
  // included. The second byte is 138 (0x8A), a UTF-8 continuation byte with no lead byte, so the
  // text is invalid from the start.
  for (int i = 0; i < 2000; ++i) junk.append(static_cast<char>((i * 131 + 7) & 0xFF));
  const BatchList list = ParseBatchList(junk);
  EXPECT_EQ(list.description, "desc");
  EXPECT_FALSE(list.rows.empty());
  ASSERT_FALSE(list.diagnostics.empty());
  // The encoding problem has to come first, ahead of whatever the individual lines report.
  EXPECT_EQ(list.diagnostics.front().kind, Kind::kInvalidEncoding);
}

TEST(BatchListTest, FieldsThatWouldSplitOrShiftARowAreRefused) {
  // A tab would shift the later columns and a line end would cut the row in two, so formatting
  // fails as a whole and the problem text names the column.
  for (const QString& bad : {QString("a\tb"), QString("a\nb"), QString("a\rb")}) {
    std::vector<BatchRow> rows = {Row("1", "/src/", "/dst/")};
    rows[0][kExcludeString] = bad;
    QString problem;
    EXPECT_FALSE(FormatBatchList("d", rows, &problem).has_value());
    EXPECT_TRUE(problem.contains("ExcludeString")) << problem.toStdString();
  }
}

// The check depends on the column: the same kind of character is refused in a folder or log file
// name but accepted in the password and exclude pattern. The code is shown as two uppercase hex
// digits, so 0x1b appears as \x1B.
TEST(BatchListTest, ItemsWithControlCharactersInTheirPathsAreRefusedByItemAndColumn) {
  struct Case {
    int column;
    QString field;
    const char* refusal;  // "" when the item may run
  };
  const Case cases[] = {
      {kSourceFolder, QString("/src") + QChar(0) + "x/",
       "Batch item 2, column 1 (SourceFolder), holds the control character \\x00; the item is "
       "not run."},
      {kTargetFolder, "/dst/\x1b[2J/",
       "column 3 (TargetFolder), holds the control character \\x1B"},
      {kLogFileName, "Run\x7f.Log", "column 22 (LogFileName), holds the control character \\x7F"},
      // A scrambled password may hold any byte, and patterns name no file.
      {kPassWordName, "\x01\x02\x1f", ""},
      {kExcludeString, "*.\x01", ""},
      {kLogFileName, QString::fromUtf8("Prüfung.Log"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    BatchRow row = Row("2", "/src/", "/dst/");
    row[c.column] = c.field;
    const QString refusal = RowRefusal(QStringList(row.begin(), row.end()), 2);
    if (*c.refusal) {
      // A substring match lets one case spell out the full message while the others give just the
      // column and character.
      EXPECT_TRUE(refusal.contains(QString::fromLatin1(c.refusal))) << refusal.toStdString();
    } else {
      EXPECT_EQ(refusal, "");
    }
  }
  // The NUL survives reading the file, so that the item can be refused instead of run cut short.
  const BatchList list =
      ParseBatchList(QByteArray("d\r\n1\t/src") + QByteArray(1, '\0') + "x/\t\t/dst/\t\r\n");
  ASSERT_EQ(list.rows.size(), 1u);
  // Four characters of "/src", the NUL and "x/" make 7; a field cut at the NUL would have 4.
  EXPECT_EQ(list.rows[0][kSourceFolder].size(), 7);
  EXPECT_NE(RowRefusal(QStringList(list.rows[0].begin(), list.rows[0].end()), 1), "");
}

class BatchFileIoTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without a usable folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString PathOf(const char* name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(BatchFileIoTest, FileRoundTrip) {
  const QString path = PathOf("NewBatch.SNC");
  const std::vector<BatchRow> rows = {Row("1", "/a/", "/b/"), Row("2", "/c/", "/d/")};
  ASSERT_EQ(WriteBatchListFile(path, "Two pairs", rows).code, BatchFileStatus::Code::kOk);
  BatchList list;
  ASSERT_EQ(ReadBatchListFile(path, &list).code, BatchFileStatus::Code::kOk);
  EXPECT_EQ(list.description, "Two pairs");
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[1], rows[1]);
}

TEST_F(BatchFileIoTest, FilesHoldingAPasswordAreOwnerOnly) {
  const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const QString path = PathOf("Secret.SNC");
  std::vector<BatchRow> rows = {Row("1", "/a/", "/b/")};
  // First without a password, so the file exists with ordinary permissions.
  ASSERT_EQ(WriteBatchListFile(path, "d", rows).code, BatchFileStatus::Code::kOk);
  // Group and others get read access explicitly, so the next save has to take it away whatever the
  // umask was.
  ASSERT_TRUE(
      QFile::setPermissions(path, owner_only | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  rows[0][kPassWordName] = ScramblePassword("hunter2");
  ASSERT_EQ(WriteBatchListFile(path, "d", rows).code, BatchFileStatus::Code::kOk);
  // Qt also reports the current user's own rights in the User flags. They are masked out, as they
  // would otherwise break the comparison with the owner flags.
  EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            owner_only);

  // A new file takes no permissions from an earlier one, so creation is checked separately from
  // overwriting.
  const QString fresh = PathOf("Fresh.SNC");
  ASSERT_EQ(WriteBatchListFile(fresh, "d", rows).code, BatchFileStatus::Code::kOk);
  EXPECT_EQ(QFile::permissions(fresh) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            owner_only);
}

TEST_F(BatchFileIoTest, MissingAndUnwritableFilesAreTold) {
  BatchList list;
  EXPECT_EQ(ReadBatchListFile(PathOf("none.SNC"), &list).code, BatchFileStatus::Code::kMissing);

  const std::vector<BatchRow> rows = {Row("1", "/a/", "/b/")};
  // Saving does not create the missing parent folder; it fails with an error text.
  const BatchFileStatus write = WriteBatchListFile(PathOf("no-such-folder/x.SNC"), "d", rows);
  EXPECT_EQ(write.code, BatchFileStatus::Code::kNotAccessible);
  EXPECT_FALSE(write.error_text.isEmpty());

  // A row that cannot be stored leaves the old file as it was.
  const std::vector<BatchRow> bad = {Row("1", "/a/\n/b/", "/c/")};
  const QString kept = PathOf("kept.SNC");
  // A list without rows is still a valid file, consisting of its description, which serves below
  // as the mark that the old content survived.
  ASSERT_EQ(WriteBatchListFile(kept, "old", {}).code, BatchFileStatus::Code::kOk);
  EXPECT_EQ(WriteBatchListFile(kept, "new", bad).code, BatchFileStatus::Code::kNotStorable);
  ASSERT_EQ(ReadBatchListFile(kept, &list).code, BatchFileStatus::Code::kOk);
  EXPECT_EQ(list.description, "old");
}

TEST_F(BatchFileIoTest, UnreadableFileIsNotAccessibleWithItsErrorCode) {
  const QString locked = PathOf("locked.SNC");
  ASSERT_EQ(WriteBatchListFile(locked, "d", {}).code, BatchFileStatus::Code::kOk);
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  // Root can read the file despite its mode, in which case the expected failure cannot occur.
  if (QFileInfo(locked).isReadable()) GTEST_SKIP() << "running with rights that read anything";
  BatchList list;
  const BatchFileStatus read = ReadBatchListFile(locked, &list);
  EXPECT_EQ(read.code, BatchFileStatus::Code::kNotAccessible);
  EXPECT_NE(read.os_error, 0);
}

}  // namespace
}  // namespace qv::batch
