// The built program run unattended where a run's frame can go wrong before anything is
// copied: a target sub-folder that cannot be made, a replicate from the wrong source, a batch
// list whose middle item is refused, batch lists with nothing to run, and values that cannot
// be read. What is judged is what a user finds: the files on disk, the exit code, the error
// log and standard error.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "batch/BatchFile.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

// Every file below root (hidden ones too) with its contents, by relative path.
std::map<QString, QByteArray> FilesBelow(const QString& root) {
  std::map<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(root).relativeFilePath(path)] = ReadFile(path);
  }
  return files;
}

class RunSafetyTest : public ::testing::Test {
 protected:
  RunSafetyTest() {
    home = root.path() + "/home";
    for (const QString& dir : {home, root.path() + "/outside"}) QDir().mkpath(dir);
  }
  QString Path(const QString& rel) const { return root.path() + "/" + rel; }
  void Settings(const QByteArray& file_options) {
    WriteFile(home + "/QV30.INI",
              "[File Options]\r\n" + file_options +
                  "[Report Options]\r\nListUnMatchedFiles=1\r\nUseReportForm=1\r\n");
  }
  ProgramOutcome Run(const QStringList& args) {
    const ProgramOutcome out = RunProgramIn(home, root.path(), args);
    error_log = QString::fromUtf8(ReadFile(home + "/QVError.LOG"));
    return out;
  }
  // A replicating batch row of all files, with a sub-folder named after the source.
  static batch::BatchRow Row(int item, const QString& source, const QString& target) {
    batch::BatchRow row;
    row[batch::kItemNumber] = QString::number(item);
    row[batch::kSourceFolder] = source;
    row[batch::kTargetFolder] = target;
    row[batch::kFileAttributes] = "39";
    row[batch::kDateMode] = "3";
    for (int col :
         {batch::kIncludeSubFolderOption, batch::kAddFilesOption, batch::kUpdateFilesOption,
          batch::kCreateSubFolder, batch::kReplicateFolders, batch::kUseLogFileCheck})
      row[col] = "-1";
    row[batch::kIncludeString] = "*.*";
    return row;
  }
  void WriteBatch(const std::vector<batch::BatchRow>& rows) {
    ASSERT_EQ(batch::WriteBatchListFile(home + "/B.SNC", "three", rows).code,
              batch::BatchFileStatus::Code::kOk);
  }

  QTemporaryDir root;
  QString home;
  QString error_log;
};

// ---- Create Sub-Folder that cannot be made ----

enum class Block { kFile, kLink, kFullFileSystem, kNoAccess };

struct BlockCase {
  const char* name;
  Block block;
};

class BlockedSubFolderTest : public RunSafetyTest, public ::testing::WithParamInterface<BlockCase> {
 protected:
  // The target's three files; the name of the sub-folder the run wants made is blocked.
  // Returns false (the test skipped) where the block cannot be set up.
  bool Prepare(const QString& target, const QString& source_name) {
    QDir().mkpath(target);
    const QString sub = target + "/" + source_name;
    switch (GetParam().block) {
      case Block::kFile:
        WriteFile(sub, "a file at the sub-folder's name");
        break;
      case Block::kLink:
        WriteFile(Path("outside/keep.txt"), "outside");
        if (!QFile::link(Path("outside"), sub)) return false;
        break;
      case Block::kFullFileSystem: {
        if (::geteuid() != 0) return false;
        // Room for the root folder and the three files, and no more inodes.
        const QByteArray at = QFile::encodeName(target);
        if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=1m,nr_inodes=4") != 0) return false;
        mounted.append(at);
        break;
      }
      case Block::kNoAccess:
        if (::geteuid() == 0) return false;  // root writes into any folder
        break;
    }
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
      WriteFile(target + "/" + name, QByteArray("kept ") + name);
    if (GetParam().block == Block::kNoAccess)
      QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
    return true;
  }
  ~BlockedSubFolderTest() override {
    for (const QByteArray& at : mounted) ::umount(at.constData());
    QFile::setPermissions(Path("dst"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(Path("dst2"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QList<QByteArray> mounted;
};

TEST_P(BlockedSubFolderTest, APairWhoseSubFolderCannotBeMadeChangesNothing) {
  WriteFile(Path("src/new.txt"), "new");
  if (!Prepare(Path("dst"), "src")) GTEST_SKIP() << "this block cannot be set up here";
  const auto before = FilesBelow(Path("dst"));
  Settings(
      "CreateSubFolderOption=1\r\nDeleteUnmatched=1\r\nReplicateFolders=1\r\n"
      "DeleteUnmatchedWarningDelay=0\r\n");

  const ProgramOutcome out = Run({Path("src"), Path("dst"), "AUTORUN"});
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  EXPECT_EQ(FilesBelow(Path("dst")), before);
  EXPECT_EQ(ReadFile(Path("outside/keep.txt")), GetParam().block == Block::kLink ? "outside" : "");
  const QString said = "Could not create/goto folder: " + Path("dst/src");
  EXPECT_TRUE(error_log.contains(said)) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains(said)) << out.error_output.toStdString();
}

// A batch of three whose middle item's sub-folder is blocked: that item changes nothing and
// is named, the others run.
TEST_P(BlockedSubFolderTest, ABatchItemWhoseSubFolderCannotBeMadeIsNotRunAndTheOthersAre) {
  for (const char* s : {"s1", "s2", "s3"}) WriteFile(Path(QString(s) + "/new.txt"), s);
  WriteFile(Path("dst1/s1/stray.txt"), "stray");
  WriteFile(Path("dst3/s3/stray.txt"), "stray");
  if (!Prepare(Path("dst2"), "s2")) GTEST_SKIP() << "this block cannot be set up here";
  const auto before = FilesBelow(Path("dst2"));
  Settings("DeleteUnmatchedWarningDelay=0\r\n");
  WriteBatch({Row(1, Path("s1"), Path("dst1")), Row(2, Path("s2"), Path("dst2")),
              Row(3, Path("s3"), Path("dst3"))});

  const ProgramOutcome out = Run({"B.SNC", "AUTORUN"});
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  EXPECT_EQ(FilesBelow(Path("dst2")), before);
  for (const char* d : {"dst1/s1", "dst3/s3"}) {
    EXPECT_EQ(FilesBelow(Path(d)).size(), 1u) << d;  // copied, and the stray deleted
    EXPECT_TRUE(QFile::exists(Path(d) + "/new.txt")) << d;
  }
  const QString said = "Could not create/goto folder: " + Path("dst2/s2");
  EXPECT_TRUE(error_log.contains(said)) << error_log.toStdString();
  const QString not_run = "Batch Item Not Run: item 2, " + Path("s2") + " into " + Path("dst2");
  EXPECT_TRUE(error_log.contains(not_run)) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains(not_run)) << out.error_output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockedSubFolderTest,
                         ::testing::Values(BlockCase{"AFile", Block::kFile},
                                           BlockCase{"ALink", Block::kLink},
                                           BlockCase{"AFullFileSystem", Block::kFullFileSystem},
                                           BlockCase{"NoAccess", Block::kNoAccess}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The mass-deletion guard, counted before the first copy ----

// A wrong source as large as the target: half of the files after the copy, all of them
// before it. The run is refused before its first copy.
TEST_F(RunSafetyTest, AWrongSourceAsLargeAsTheTargetIsRefusedBeforeAnyCopy) {
  for (int i = 0; i < 150; ++i) {
    WriteFile(Path(QString("src/photos/p%1.jpg").arg(i)), "photo");
    WriteFile(Path(QString("dst/songs/s%1.mp3").arg(i)), "song");
  }
  Settings(
      "CreateSubFolderOption=0\r\nDeleteUnmatched=1\r\nReplicateFolders=1\r\n"
      "DeleteUnmatchedWarningDelay=0\r\n");
  const auto before = FilesBelow(Path("dst"));

  const ProgramOutcome out = Run({Path("src"), Path("dst"), "AUTORUN"});
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  EXPECT_EQ(FilesBelow(Path("dst")), before);
  EXPECT_FALSE(QDir(Path("dst/photos")).exists());
  const QString refused = "Mass Deletion Refused: 150 of the 150 files in " + Path("dst") +
                          " would be deleted, more than 50 % of them";
  EXPECT_TRUE(error_log.contains(refused)) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains(refused)) << out.error_output.toStdString();
}

// Hidden files the run never deletes (a hidden folder with Hidden unchecked) are no part of
// the share: 150 of the 150 documents it would delete, not 150 of 550 files.
TEST_F(RunSafetyTest, HiddenFilesTheRunNeverDeletesDoNotDilateTheShare) {
  WriteFile(Path("src/other.txt"), "other");
  for (int i = 0; i < 150; ++i)
    WriteFile(Path(QString("dst/docs%1/d%2.txt").arg(i % 5).arg(i)), "document");
  for (int i = 0; i < 400; ++i) WriteFile(Path(QString("dst/.cache/c%1").arg(i)), "cache");
  Settings(
      "CreateSubFolderOption=0\r\nCheckHidden=0\r\nDeleteUnmatched=1\r\n"
      "ReplicateFolders=1\r\nDeleteUnmatchedWarningDelay=0\r\n");
  const auto before = FilesBelow(Path("dst"));

  // The dry run says the guard would refuse, and counts the files of the five folders.
  QProcess p;
  StartProgram(p, home, root.path(), {"--dry-run", Path("src"), Path("dst")});
  const ProgramOutcome dry = FinishProgram(p);
  const QString dry_output = QString::fromLocal8Bit(p.readAllStandardOutput());
  EXPECT_EQ(dry.exit_code, 1) << dry.error_output.toStdString();
  EXPECT_TRUE(dry.error_output.contains("Mass Deletion Would Be Refused: 150 of the 150 files in " +
                                        Path("dst")))
      << dry.error_output.toStdString();
  EXPECT_TRUE(dry_output.contains("150 unmatched in the target")) << dry_output.toStdString();
  EXPECT_EQ(FilesBelow(Path("dst")), before);

  const ProgramOutcome out = Run({Path("src"), Path("dst"), "AUTORUN"});
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  EXPECT_EQ(FilesBelow(Path("dst")), before);
  EXPECT_TRUE(error_log.contains("Mass Deletion Refused: 150 of the 150 files in " + Path("dst")))
      << error_log.toStdString();
}

// ---- A refused batch item does not end the batch ----

TEST_F(RunSafetyTest, ABatchOfThreeWithTheMiddleOneRefusedRunsTheOtherTwo) {
  for (const QString n : {"1", "3"}) {
    WriteFile(Path("s" + n + "/new.txt"), "new");
    WriteFile(Path("dst" + n + "/s" + n + "/stray.txt"), "stray");
  }
  // The middle item's source is the wrong one: every file of its target would go.
  WriteFile(Path("s2/unrelated.txt"), "unrelated");
  for (int i = 0; i < 120; ++i) WriteFile(Path(QString("dst2/s2/keep%1.txt").arg(i)), "keep");
  Settings("DeleteUnmatchedWarningDelay=0\r\n");
  WriteBatch({Row(1, Path("s1"), Path("dst1")), Row(2, Path("s2"), Path("dst2")),
              Row(3, Path("s3"), Path("dst3"))});
  const auto before = FilesBelow(Path("dst2"));

  const ProgramOutcome out = Run({"B.SNC", "AUTORUN"});
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  EXPECT_EQ(FilesBelow(Path("dst2")), before);  // not even the copy
  for (const char* d : {"dst1/s1", "dst3/s3"}) {
    EXPECT_TRUE(QFile::exists(Path(d) + "/new.txt")) << d;
    EXPECT_FALSE(QFile::exists(Path(d) + "/stray.txt")) << d;
  }
  const QString not_run = "Batch Item Not Run: item 2, " + Path("s2") + " into " + Path("dst2");
  EXPECT_TRUE(
      error_log.contains("Mass Deletion Refused: 120 of the 120 files in " + Path("dst2/s2")))
      << error_log.toStdString();
  EXPECT_TRUE(error_log.contains(not_run)) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains(not_run)) << out.error_output.toStdString();
  EXPECT_TRUE(QString::fromUtf8(ReadFile(home + "/Quorvane.Log")).contains(not_run));
}

// ---- Batch lists with nothing to run ----

struct ListCase {
  const char* name;
  QByteArray text;  // the file; SRC and DST stand for the folders
  bool runs;        // the item of a later row is found and run
};

class EmptyBatchListTest : public RunSafetyTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(EmptyBatchListTest, ANamedListWithoutARunnableItemRunsNothing) {
  WriteFile(Path("src/a.txt"), "alpha");
  QDir().mkpath(Path("dst"));
  // The home folder (the window's own folders), which a run of nothing must not fall back on.
  WriteFile(Path("docs/d.txt"), "doc");
  Settings(
      "CreateSubFolderOption=0\r\nDeleteUnmatched=1\r\nReplicateFolders=1\r\n"
      "DeleteUnmatchedWarningDelay=0\r\n[Compression Options]\r\nUse Compression=1\r\n");
  QByteArray text = GetParam().text;
  const QByteArray lost_tab =
      "1\t" + QFile::encodeName(Path("src")) + "\t\t" + QFile::encodeName(Path("dst"));
  const std::vector<batch::BatchRow> rows{Row(1, Path("src"), Path("dst"))};
  const QByteArray listed = *batch::FormatBatchList("x", rows);
  text.replace("ROW", listed.mid(3).chopped(2));
  text.replace("LOSTTAB", lost_tab);
  WriteFile(home + "/B.SNC", text);
  const auto outside_home = [&] {
    auto files = FilesBelow(root.path());
    std::erase_if(files, [](const auto& f) { return f.first.startsWith("home/"); });
    return files;
  };
  const auto before = outside_home();

  const ProgramOutcome out = Run({"B.SNC", "AUTORUN"});
  if (GetParam().runs) {
    EXPECT_EQ(out.exit_code, 0) << out.error_output.toStdString();
    EXPECT_EQ(ReadFile(Path("dst/src/a.txt")), "alpha");
    return;
  }
  EXPECT_EQ(outside_home(), before);
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  const QString said = "No runnable item in batch list: " + home + "/B.SNC";
  EXPECT_TRUE(out.error_output.contains(said)) << out.error_output.toStdString();
  EXPECT_TRUE(error_log.contains(said)) << error_log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, EmptyBatchListTest,
    ::testing::Values(ListCase{"Empty", "", false},
                      ListCase{"DescriptionOnly", "nightly\r\n", false},
                      ListCase{"BlankFirstRow", "nightly\r\n\r\n", false},
                      ListCase{"AllEmptyFirstRow", "nightly\r\n" + QByteArray(32, '\t') + "\r\n",
                               false},
                      ListCase{"FirstRowLostItsLastTab", "nightly\r\nLOSTTAB\r\n", false},
                      ListCase{"BlankFirstRowThenAnItem", "nightly\r\n\r\nROW\r\n", true},
                      ListCase{"AllEmptyFirstRowThenAnItem",
                               "nightly\r\n" + QByteArray(32, '\t') + "\r\nROW\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A row that names only its source stands between two items: the third item still runs on
// its own options, not on those of the first.
TEST_F(RunSafetyTest, AnItemAfterARowWithoutATargetRunsOnItsOwnOptions) {
  for (const char* s : {"s1", "s3"}) {
    WriteFile(Path(QString(s) + "/notes.md"), "notes");
    WriteFile(Path(QString(s) + "/big.bin"), "binary");
  }
  WriteFile(Path("d3/s3/stray.md"), "stray");
  Settings("DeleteUnmatchedWarningDelay=0\r\n");
  std::vector<batch::BatchRow> rows{Row(1, Path("s1"), Path("d1")), Row(2, Path("s2"), {}),
                                    Row(3, Path("s3"), Path("d3"))};
  rows[0][batch::kReplicateFolders] = "";
  rows[0][batch::kIncludeString] = "*.md";
  rows[2][batch::kReplicateFolders] = "";
  rows[2][batch::kDeleteUnmatched] = "-1";
  rows[2][batch::kIncludeString] = "*.bin";
  WriteBatch(rows);

  const ProgramOutcome out = Run({"B.SNC", "AUTORUN"});
  EXPECT_EQ(FilesBelow(Path("d1")), (std::map<QString, QByteArray>{{"s1/notes.md", "notes"}}))
      << out.error_output.toStdString();
  // Only *.bin is the third item's: its stray .md file is no file of its run, and stays.
  EXPECT_EQ(FilesBelow(Path("d3")),
            (std::map<QString, QByteArray>{{"s3/big.bin", "binary"}, {"s3/stray.md", "stray"}}))
      << out.error_output.toStdString();
}

// ---- Values that cannot be read ----

struct ValueCase {
  const char* name;
  int column;         // batch column of the middle item, or -1
  const char* value;  // its text (or the settings key's)
  QByteArray ini;     // settings keys
  const char* said;   // what the error log and standard error say
};

class MalformedValueTest : public RunSafetyTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(MalformedValueTest, AValueThatCannotBeReadIsNamedAndChangesNothingSilently) {
  const ValueCase& c = GetParam();
  if (c.column < 0) {
    // A settings key, in a run of a pair on the settings' own options.
    WriteFile(Path("src/notes.md"), "notes");
    WriteFile(Path("src/big.bin"), "binary");
    QDir().mkpath(Path("dst"));
    Settings("CreateSubFolderOption=0\r\n" + c.ini);
    const ProgramOutcome out = Run({Path("src"), Path("dst"), "AUTORUN"});
    EXPECT_EQ(out.exit_code, 0) << out.error_output.toStdString();
    EXPECT_TRUE(error_log.contains(QString::fromUtf8(c.said))) << error_log.toStdString();
    EXPECT_TRUE(out.error_output.contains(QString::fromUtf8(c.said)))
        << out.error_output.toStdString();
    EXPECT_EQ(ReadFile(Path("dst/notes.md")), "notes");
    EXPECT_EQ(ReadFile(Path("dst/big.bin")), "binary");
    return;
  }
  for (const char* s : {"s1", "s2", "s3"}) {
    WriteFile(Path(QString(s) + "/notes.md"), "notes");
    WriteFile(Path(QString(s) + "/big.bin"), "binary");
  }
  Settings({});
  std::vector<batch::BatchRow> rows;
  for (int i = 1; i <= 3; ++i) {
    batch::BatchRow row = Row(i, Path(QString("s%1").arg(i)), Path(QString("d%1").arg(i)));
    row[batch::kReplicateFolders] = "";
    row[batch::kIncludeString] = "*.md";
    if (i == 2) row[c.column] = c.value;
    rows.push_back(row);
  }
  WriteBatch(rows);

  const ProgramOutcome out = Run({"B.SNC", "AUTORUN"});
  const QString said = QString::fromUtf8(c.said);
  EXPECT_TRUE(error_log.contains(said)) << error_log.toStdString();
  EXPECT_TRUE(out.error_output.contains(said)) << out.error_output.toStdString();
  for (int i : {1, 3}) {
    const QString d = Path(QString("d%1/s%1").arg(i));
    EXPECT_EQ(ReadFile(d + "/notes.md"), "notes") << d.toStdString();
    EXPECT_FALSE(QFile::exists(d + "/big.bin"))
        << d.toStdString();  // the row's own filter in force
  }
  EXPECT_EQ(out.exit_code, 1) << out.error_output.toStdString();
  EXPECT_FALSE(QDir(Path("d2")).exists());
  EXPECT_TRUE(out.error_output.contains("Batch Item Not Run: item 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, MalformedValueTest,
    ::testing::Values(
        ValueCase{"Attributes", batch::kFileAttributes, "x9", "",
                  "Batch item 2, column 4 (FileAttributes), holds \"x9\", which is not a number"},
        ValueCase{"DateMode", batch::kDateMode, "3x", "",
                  "Batch item 2, column 5 (DateMode), holds \"3x\", which is not a number"},
        ValueCase{"MaxFileSize", batch::kMaxFileSize, "abc", "",
                  "Batch item 2, column 15 (MaxFileSize), holds \"abc\", which is not a number"},
        ValueCase{"CompressionSpeed", batch::kCompressionSpeed, "fast", "",
                  "Batch item 2, column 29 (CompressionSpeed), holds \"fast\", which is not a "
                  "number"},
        ValueCase{"SettingsMaxFileSize", -1, "", "MaxFileSize=abc\r\n",
                  "Settings file QV30.INI, [File Options] MaxFileSize, holds \"abc\", which is not "
                  "a number; its default 0 is used."},
        ValueCase{"SettingsTimeTolerance", -1, "", "TimeTolerance=abc\r\n",
                  "Settings file QV30.INI, [File Options] TimeTolerance, holds \"abc\", which is "
                  "not a number; its default 0 is used."},
        ValueCase{"SettingsSwitch", -1, "", "CheckHidden=yes\r\n",
                  "Settings file QV30.INI, [File Options] CheckHidden, holds \"yes\", which is "
                  "not a number; its default 1 is used."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
