/*
 * Exercises reading, writing, copying, appending and renaming on real files in a fresh temporary
 * folder per test. The usual path is Create, which opens a temporary next to the final name, then
 * Write or CopyChunk, then Commit, which puts the content under the final name; Discard or
 * destruction without a commit removes the temporary instead. Several tests look for leftover
 * temporaries or reread a file outside the folder, to show that nothing stays behind and that
 * links are not written through. Failures are compared as errno values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "TempFolder.h"
#include "platform/FileHelpers.h"
#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

class FileWritingTest : public ::testing::Test {
 protected:
  // Names in the folder other than the ones the test made: temporaries left behind.
  std::vector<std::string> TempNames() {
    std::vector<std::string> names;
    for (const DirEntry& entry : platform_.ListFolder(dir_.Path()).value) {
      if (IsTempName(entry.name)) names.push_back(entry.name);
    }
    return names;
  }

  // Uses EXPECT because ASSERT can only return from a void function. A failure is recorded with
  // its error number, and the test goes on with whatever value came back.
  std::unique_ptr<FileWriter> Create(const std::string& final_path) {
    auto created = platform_.CreateTempSibling(final_path);
    EXPECT_TRUE(created.ok()) << created.error;
    return std::move(created.value);
  }

  PosixPlatform platform_;
  TempFolder dir_;
};

TEST_F(FileWritingTest, CommitPlacesContentTimeAndMode) {
  const std::string final_path = dir_ / "out.txt";
  auto writer = Create(final_path);
  // The temporary has to share the final name's folder, since a rename works only within one file
  // system and there replaces the target in one step.
  EXPECT_EQ(FolderOf(writer->TempPath()), dir_.Path());
  EXPECT_TRUE(IsTempName(FileNameOf(writer->TempPath())));
  EXPECT_FALSE(Exists(final_path));  // nothing at the final name before Commit

  ASSERT_EQ(writer->Write("hello ", 6), kOk);
  ASSERT_EQ(writer->Write("world", 5), kOk);
  // The cast comes before the multiplication because 1600000000 * 1000000000 does not fit an int.
  // The sum, 1600000000987654321 ns, has a part below the second that would be lost if only whole
  // seconds were set.
  const int64_t mtime = int64_t(1600000000) * 1000000000 + 987654321;
  ASSERT_EQ(writer->Commit(mtime, 04751), kOk);

  EXPECT_EQ(ReadAll(final_path), "hello world");
  const DirEntry entry = platform_.Stat(final_path).value;
  EXPECT_EQ(entry.mtime_ns, mtime);
  EXPECT_EQ(entry.mode, 0751u);  // set-id bit dropped
  EXPECT_TRUE(TempNames().empty());
}

TEST_F(FileWritingTest, CommitReplacesALinkWithoutTouchingItsPointee) {
  TempFolder outside;
  const std::string pointee = outside.Write("precious.txt", "keep me");
  const std::string final_path = dir_ / "target.txt";
  EXPECT_EQ(symlink(pointee.c_str(), final_path.c_str()), 0);

  auto writer = Create(final_path);
  ASSERT_EQ(writer->Write("new", 3), kOk);
  // Renaming over a link replaces the link itself. Opening the final name for writing would have
  // followed it and overwritten precious.txt.
  ASSERT_EQ(writer->Commit(std::nullopt, 0644), kOk);

  EXPECT_EQ(platform_.Stat(final_path).value.kind, EntryKind::kFile);
  EXPECT_EQ(ReadAll(final_path), "new");
  EXPECT_EQ(ReadAll(pointee), "keep me");
}

TEST_F(FileWritingTest, DiscardAndDestructionLeaveNothing) {
  const std::string existing = dir_.Write("kept.txt", "old");
  {
    auto writer = Create(existing);
    ASSERT_EQ(writer->Write("new", 3), kOk);
    writer->Discard();
    writer->Discard();  // twice is harmless
  }
  {
    auto writer = Create(dir_ / "never.txt");
    ASSERT_EQ(writer->Write("x", 1), kOk);
  }  // destroyed uncommitted
  EXPECT_EQ(ReadAll(existing), "old");
  EXPECT_FALSE(Exists(dir_ / "never.txt"));
  EXPECT_TRUE(TempNames().empty());
}

TEST_F(FileWritingTest, LeftoverTemporariesAreRecognisedAndRemoved) {
  // The writer stays open while its temporary is removed from under it, as if a run had been cut
  // off before Commit. Its destructor then has to cope with a temporary that is already gone.
  auto writer = Create(dir_ / "interrupted.bin");
  const std::string temp = writer->TempPath();
  dir_.Write(".quorvane-notemp.txt", "user file");  // looks alike, is not ours
  dir_.Write("data.tmp", "user file");
  EXPECT_EQ(RemoveLeftoverTemps(platform_, dir_.Path()), 1);
  EXPECT_FALSE(Exists(temp));
  EXPECT_TRUE(Exists(dir_ / ".quorvane-notemp.txt"));
  EXPECT_TRUE(Exists(dir_ / "data.tmp"));
}

TEST_F(FileWritingTest, WithoutAModeTheReplacedFileKeepsItsBits) {
  const std::string path = dir_.Write("settings.ini", "a=1");
  chmod(path.c_str(), 0600);
  // No mode is given, and the new content arrives in a new file, so the old 0600 must be carried
  // over; otherwise private settings could become readable by others.
  ASSERT_EQ(WriteWholeFile(platform_, path, "a=2"), kOk);
  EXPECT_EQ(ReadAll(path), "a=2");
  EXPECT_EQ(platform_.Stat(path).value.mode, 0600u);
  EXPECT_EQ(ReadWholeFile(platform_, path).value, "a=2");
  EXPECT_EQ(ReadWholeFile(platform_, dir_ / "missing").error, ENOENT);
}

TEST_F(FileWritingTest, ReadOnlyTargetsAndFoldersAreNotReplaced) {
  const std::string locked = dir_.Write("locked.txt", "old");
  chmod(locked.c_str(), 0444);
  dir_.MakeFolder("folder");
  // The refusal must come from a check on the target made up front: a rename needs write
  // permission on the folder only and would replace a read-only file without complaint.
  EXPECT_EQ(platform_.CreateTempSibling(locked).error, EACCES);
  EXPECT_EQ(platform_.CreateTempSibling(dir_ / "folder").error, EISDIR);
  EXPECT_EQ(platform_.CreateTempSibling(dir_ / "no-such-folder/x.txt").error, ENOENT);
  EXPECT_EQ(ReadAll(locked), "old");

  // Clearing the letters makes the file writable, which lifts the refusal seen above. The commit
  // with 0444 then makes it read-only again, hence the "r" at the end.
  ASSERT_EQ(platform_.SetAttrLetters(locked, ""), kOk);  // what a copy does first
  auto writer = Create(locked);
  ASSERT_EQ(writer->Write("new", 3), kOk);
  ASSERT_EQ(writer->Commit(std::nullopt, 0444), kOk);
  EXPECT_EQ(ReadAll(locked), "new");
  EXPECT_EQ(platform_.GetAttrLetters(locked).value, "r");
}

TEST_F(FileWritingTest, OpenForReadRefusesLinksFoldersAndFifos) {
  const std::string file = dir_.Write("f.txt", "abc");
  EXPECT_EQ(symlink(file.c_str(), (dir_ / "link").c_str()), 0);
  mkfifo((dir_ / "fifo").c_str(), 0644);
  EXPECT_EQ(platform_.OpenForRead(dir_ / "link").error, ELOOP);
  EXPECT_TRUE(platform_.OpenForRead(dir_ / "link", Follow::kYes).ok());
  EXPECT_EQ(platform_.OpenForRead(dir_.Path()).error, EISDIR);
  EXPECT_EQ(platform_.OpenForRead(dir_ / "fifo").error, EINVAL);  // and does not hang
  EXPECT_EQ(platform_.OpenForRead(dir_ / "missing").error, ENOENT);

  auto reader = platform_.OpenForRead(file);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.value->Size(), 3);
  char buf[8];
  // Asking for 8 bytes of a 3-byte file gives 3, not an error; the next read gives 0, which marks
  // the end.
  EXPECT_EQ(reader.value->Read(buf, sizeof buf).value, 3);
  EXPECT_EQ(reader.value->Read(buf, sizeof buf).value, 0);
}

// Copies in chunks, as the engine does between its stop polls.
int64_t CopyAll(Platform& platform, FileReader& reader, FileWriter& writer, int64_t chunk,
                int* error) {
  // Counts the bytes copied up to the end or the first error, so a partial total is returned on
  // failure too. *error is written only on failure, so callers set it to 0 beforehand.
  int64_t total = 0;
  for (;;) {
    const Result<int64_t> got = platform.CopyChunk(reader, writer, chunk);
    if (!got) {
      *error = got.error;
      return total;
    }
    // Zero means the end of the source. A chunk shorter than asked for does not, so the loop goes
    // on after one.
    if (got.value == 0) return total;
    EXPECT_LE(got.value, chunk);
    total += got.value;
  }
}

TEST_F(FileWritingTest, CopyChunkCopiesAMultiMegabyteFileExactly) {
  // 5247201 bytes is no multiple of 8192 or of 1 MiB, so the last chunk is a short one; with 1 MiB
  // chunks at most 4321 bytes remain after five full ones. Random content shows up misplaced
  // blocks, and the fixed seed gives the same bytes on each run.
  std::string content(5 * 1024 * 1024 + 4321, '\0');
  std::mt19937 random(42);
  for (char& c : content) c = static_cast<char>(random());
  const std::string source = dir_.Write("big.bin", content);
  const std::string target = dir_ / "copy.bin";

  // The sizes run from many small chunks to one larger than the whole file. From the second round
  // on, Commit also replaces the copy made in the round before.
  for (int64_t chunk : {int64_t(8192), int64_t(1) << 20, int64_t(1) << 30}) {
    SCOPED_TRACE(chunk);
    auto reader = platform_.OpenForRead(source);
    ASSERT_TRUE(reader.ok());
    auto writer = Create(target);
    int error = 0;
    EXPECT_EQ(CopyAll(platform_, *reader.value, *writer, chunk, &error), int64_t(content.size()));
    EXPECT_EQ(error, 0);
    ASSERT_EQ(writer->Commit(std::nullopt, std::nullopt), kOk);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(ReadAll(target) == content);
  }
}

TEST_F(FileWritingTest, CopyChunkFallsBackToBuffersForOtherReaders) {
  // A reader that is not a plain file of this platform (like the fault platform's wrapper).
  class StringReader : public FileReader {
   public:
    explicit StringReader(std::string data) : data_(std::move(data)) {}
    Result<int64_t> Read(char* buf, int64_t n) override {
      // Once everything is read, take is 0, and that Ok(0) is what ends CopyAll's loop.
      const int64_t take = std::min<int64_t>(n, int64_t(data_.size() - pos_));
      std::copy_n(data_.data() + pos_, take, buf);
      pos_ += take;
      return Result<int64_t>::Ok(take);
    }
    int64_t Size() const override { return int64_t(data_.size()); }
    uint32_t Mode() const override { return 0644; }
    const std::string& Path() const override { return path_; }

   private:
    std::string data_;
    std::string path_ = "memory";
    size_t pos_ = 0;
  };
  StringReader reader(std::string(100000, 'q'));
  auto writer = Create(dir_ / "from-memory.txt");
  int error = 0;
  // At most 30000 bytes go per call, so 100000 need at least four calls before the one that
  // returns 0.
  EXPECT_EQ(CopyAll(platform_, reader, *writer, 30000, &error), 100000);
  ASSERT_EQ(writer->Commit(std::nullopt, std::nullopt), kOk);
  EXPECT_EQ(ReadAll(dir_ / "from-memory.txt"), std::string(100000, 'q'));
}

TEST_F(FileWritingTest, AShrunkenSourceShowsAsAShortCopy) {
  const std::string source = dir_.Write("shrinks.bin", std::string(200000, 'z'));
  auto reader = platform_.OpenForRead(source);
  ASSERT_TRUE(reader.ok());
  // Another program cuts the file while we copy.
  ASSERT_EQ(truncate(source.c_str(), 50000), 0);
  auto writer = Create(dir_ / "copy.bin");
  int error = 0;
  const int64_t total = CopyAll(platform_, *reader.value, *writer, 65536, &error);
  EXPECT_EQ(total, 50000);
  // Running out of bytes early is not an error to CopyChunk; a total below Size() is the only
  // sign. That works because Size() does not follow the file down to 50000.
  EXPECT_LT(total, reader.value->Size());  // how the engine sees the loss
}

TEST_F(FileWritingTest, AppendCreatesAndExtendsButRefusesLinks) {
  const std::string log = dir_ / "Quorvane.Log";
  // The first call creates the log and the second adds to it. The line ends are stored as given.
  ASSERT_EQ(platform_.AppendToFile(log, "one\r\n", 0644), kOk);
  ASSERT_EQ(platform_.AppendToFile(log, "two\r\n", 0644), kOk);
  EXPECT_EQ(ReadAll(log), "one\r\ntwo\r\n");

  TempFolder outside;
  const std::string victim = outside.Write("victim", "safe");
  EXPECT_EQ(symlink(victim.c_str(), (dir_ / "evil.log").c_str()), 0);
  EXPECT_EQ(platform_.AppendToFile(dir_ / "evil.log", "x", 0644), ELOOP);
  EXPECT_EQ(ReadAll(victim), "safe");
}

// A log held open: appended or emptied first, never through a link and never anything but a
// regular file (a fifo would hold the run up, waiting for a reader; a folder is no log).
TEST_F(FileWritingTest, OpenForAppendWritesTheLogItselfOnly) {
  const std::string log = dir_.Write("Quorvane.Log", "older\r\n");
  // Order matters: the appending round leaves "older" and one line in the log, so the truncating
  // round has old content to empty.
  for (const bool truncate : {false, true}) {
    auto opened = platform_.OpenForAppend(log, truncate, 0644);
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(opened.value->Write("line\r\n"), kOk);
    EXPECT_EQ(opened.value->Close(), kOk);
    EXPECT_EQ(ReadAll(log), truncate ? "line\r\n" : "older\r\nline\r\n");
  }
  // Lines given after one another arrive in order, also past the writer's blocks.
  {
    auto opened = platform_.OpenForAppend(dir_ / "big.Log", true, 0644);
    ASSERT_TRUE(opened.ok());
    // 20000 lines of 12 bytes make 240000 bytes. The size is read only after the block ends,
    // because the destructor has to write out whatever is still held back.
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(opened.value->Write("0123456789\r\n"), kOk);
  }  // closed by its destructor
  EXPECT_EQ(ReadAll(dir_ / "big.Log").size(), 20000u * 12);

  TempFolder outside;
  const std::string victim = outside.Write("victim", "safe");
  ASSERT_EQ(symlink(victim.c_str(), (dir_ / "link.Log").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ / "fifo.Log").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir_ / "folder.Log").c_str(), 0700), 0);
  struct Case {
    const char* name;
    int error;
  };
  // ENXIO is what a non-blocking open for writing gives on a fifo without a reader; a blocking one
  // would wait. Both values of truncate are tried, since emptying through the link would destroy
  // the victim even if no line were written.
  for (const Case& c :
       {Case{"link.Log", ELOOP}, Case{"fifo.Log", ENXIO}, Case{"folder.Log", EISDIR}}) {
    for (const bool truncate : {false, true}) {
      auto opened = platform_.OpenForAppend(dir_ / c.name, truncate, 0644);
      EXPECT_EQ(opened.error, c.error) << c.name;
    }
  }
  EXPECT_EQ(ReadAll(victim), "safe");
}

TEST_F(FileWritingTest, RenameDeleteAndFolders) {
  const std::string a = dir_.Write("a", "1");
  ASSERT_EQ(platform_.Rename(a, dir_ / "b"), kOk);
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(ReadAll(dir_ / "b"), "1");
  EXPECT_EQ(platform_.Rename(a, dir_ / "c"), ENOENT);

  ASSERT_EQ(platform_.CreateFolder(dir_ / "new"), kOk);
  EXPECT_EQ(platform_.CreateFolder(dir_ / "new"), EEXIST);
  dir_.Write("new/inside", "x");
  EXPECT_EQ(platform_.RemoveFolder(dir_ / "new/"), ENOTEMPTY);
  // DeleteFile refuses a real folder whether or not it is empty, so folders go through
  // RemoveFolder, and only after their content.
  EXPECT_EQ(platform_.DeleteFile(dir_ / "new"), EISDIR);
  ASSERT_EQ(platform_.DeleteFile(dir_ / "new/inside"), kOk);
  ASSERT_EQ(platform_.RemoveFolder(dir_ / "new/"), kOk);

  // A link to a folder is removed by DeleteFile, and RemoveFolder refuses it.
  TempFolder outside;
  EXPECT_EQ(symlink(outside.Path().c_str(), (dir_ / "lnk").c_str()), 0);
  // The slash would make the system look through the link at the folder behind it; ENOTDIR shows
  // that the link itself is judged.
  EXPECT_EQ(platform_.RemoveFolder(dir_ / "lnk/"), ENOTDIR);
  ASSERT_EQ(platform_.DeleteFile(dir_ / "lnk"), kOk);
  EXPECT_TRUE(platform_.IsRealFolder(outside.Path()));
}

}  // namespace
}  // namespace qv::platform
