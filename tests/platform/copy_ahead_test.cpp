// Copies prepared ahead by the platform's workers: what a prepared copy carries, and when
// one is refused so that the caller copies the file itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TempFolder.h"
#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::ReadAll;
using testing::TempFolder;

class CopyAheadTest : public ::testing::Test {
 protected:
  CopyAheadTest() {
    in_ = dir_.MakeFolder("in") + "/";
    out_ = dir_.MakeFolder("out") + "/";
  }
  int Temporaries() const {
    auto listed = platform_.ListFolder(out_);
    int n = 0;
    for (const DirEntry& e : listed.value) n += IsTempName(e.name) ? 1 : 0;
    return n;
  }
  // Waits until the workers have prepared `n` copies (their temporaries are in the folder).
  bool WaitPrepared(int n) const {
    for (int i = 0; i < 2000; ++i) {
      if (Temporaries() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  CopyJob Job(const std::string& name, int64_t mtime_ns = 1'600'000'000'123'456'789LL) {
    return CopyJob{in_ + name, out_ + name, mtime_ns};
  }
  static struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
  }

  mutable PosixPlatform platform_;
  TempFolder dir_;
  std::string in_, out_;
};

TEST_F(CopyAheadTest, APreparedCopyCarriesBytesBitsAndTimeAndTheRenameIsLeft) {
  dir_.Write("in/a.sh", "#!/bin/sh\necho a\n");
  ::chmod((in_ + "a.sh").c_str(), 0750);
  dir_.Write("in/empty", "");
  dir_.Write("out/empty", "old content");  // an update of a writable file
  platform_.PrefetchCopies({Job("a.sh"), Job("empty")});
  ASSERT_TRUE(WaitPrepared(2));
  EXPECT_FALSE(platform_.FileExists(out_ + "a.sh"));  // nothing under a real name before the commit
  EXPECT_EQ(ReadAll(out_ + "empty"), "old content");

  for (const char* name : {"a.sh", "empty"}) {
    SCOPED_TRACE(name);
    std::optional<PrefetchedCopy> ready = platform_.TakePrefetchedCopy(in_ + name, out_ + name);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->size, static_cast<int64_t>(ReadAll(in_ + name).size()));
    ASSERT_EQ(ready->writer->Commit(1'600'000'000'123'456'789LL, ready->mode), kOk);
    EXPECT_EQ(ReadAll(out_ + name), ReadAll(in_ + name));
    const struct stat st = StatOf(out_ + name);
    EXPECT_EQ(st.st_mode & 07777, StatOf(in_ + name).st_mode & 07777);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
  }
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(CopyAheadTest, RefusedWhenTheCopyCouldDifferFromOneMadeNow) {
  dir_.Write("in/changed.txt", "first");
  dir_.Write("in/locked.txt", "new");
  dir_.Write("out/locked.txt", "old");
  ::chmod((out_ + "locked.txt").c_str(), 0444);
  std::string big(1 << 21, 'x');
  dir_.Write("in/big.bin", big);
  dir_.Write("in/twice.txt", "t");
  dir_.Write("in/fine.txt", "fine");
  platform_.PrefetchCopies({Job("changed.txt"), Job("locked.txt"), Job("big.bin"),
                            Job("twice.txt"), CopyJob{in_ + "fine.txt", out_ + "twice.txt", {}},
                            Job("fine.txt")});
  ASSERT_TRUE(WaitPrepared(2));  // changed.txt and fine.txt
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Temporaries(), 2);
  dir_.Write("in/changed.txt", "second, longer");

  // Changed since it was copied; a read-only target; a large file; two copies to one target;
  // a source other than the one prepared.
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "changed.txt", out_ + "changed.txt"));
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "locked.txt", out_ + "locked.txt"));
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "big.bin", out_ + "big.bin"));
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "twice.txt", out_ + "twice.txt"));
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "other.txt", out_ + "fine.txt"));
  EXPECT_EQ(ReadAll(out_ + "locked.txt"), "old");
  EXPECT_EQ(Temporaries(), 1);  // fine.txt's, still wanted

  // What is not taken goes with the drop, temporaries and all.
  platform_.DropPrefetchedCopies();
  EXPECT_EQ(Temporaries(), 0);
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "fine.txt", out_ + "fine.txt"));
  EXPECT_FALSE(platform_.FileExists(out_ + "fine.txt"));
}

TEST_F(CopyAheadTest, ANewHintDropsTheCopiesOfTheOldOne) {
  dir_.Write("in/a.txt", "a");
  dir_.Write("in/b.txt", "b");
  platform_.PrefetchCopies({Job("a.txt")});
  ASSERT_TRUE(WaitPrepared(1));
  platform_.PrefetchCopies({Job("b.txt")});
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "a.txt", out_ + "a.txt"));
  std::optional<PrefetchedCopy> b = platform_.TakePrefetchedCopy(in_ + "b.txt", out_ + "b.txt");
  if (b) b->writer->Discard();  // taken before or after it was made: both are right
  EXPECT_EQ(Temporaries(), 0);
}

// A new file may be put under its name ahead; discarding it (a stop at its row) takes it
// away again, and it never replaces anything that appeared there meanwhile.
TEST_F(CopyAheadTest, ANewFileIsPutInPlaceAheadAndTakenAwayWhenDiscarded) {
  dir_.Write("in/kept.txt", "kept");
  dir_.Write("in/dropped.txt", "dropped");
  dir_.Write("in/raced.txt", "ours");
  dir_.Write("out/raced.txt", "theirs");  // appeared after the comparison
  CopyJob kept = Job("kept.txt"), dropped = Job("dropped.txt"), raced = Job("raced.txt");
  kept.new_file = dropped.new_file = raced.new_file = true;
  platform_.PrefetchCopies({kept, dropped, raced});
  for (int i = 0; i < 2000 && !(platform_.FileExists(out_ + "kept.txt") &&
                                platform_.FileExists(out_ + "dropped.txt") && Temporaries() == 1);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(platform_.FileExists(out_ + "dropped.txt"));
  EXPECT_EQ(ReadAll(out_ + "raced.txt"), "theirs");  // left alone: still a temporary

  std::optional<PrefetchedCopy> a = platform_.TakePrefetchedCopy(in_ + "kept.txt", out_ + "kept.txt");
  ASSERT_TRUE(a.has_value());
  ASSERT_EQ(a->writer->Commit(1'600'000'000'123'456'789LL, a->mode), kOk);
  EXPECT_EQ(ReadAll(out_ + "kept.txt"), "kept");
  EXPECT_EQ(StatOf(out_ + "kept.txt").st_mtim.tv_nsec, 123'456'789);

  std::optional<PrefetchedCopy> b =
      platform_.TakePrefetchedCopy(in_ + "dropped.txt", out_ + "dropped.txt");
  ASSERT_TRUE(b.has_value());
  b->writer->Discard();
  EXPECT_FALSE(platform_.FileExists(out_ + "dropped.txt"));

  // The one that found its name taken is renamed over it only when committed, as usual.
  std::optional<PrefetchedCopy> c = platform_.TakePrefetchedCopy(in_ + "raced.txt", out_ + "raced.txt");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(ReadAll(out_ + "raced.txt"), "theirs");
  ASSERT_EQ(c->writer->Commit(1'600'000'000'123'456'789LL, c->mode), kOk);
  EXPECT_EQ(ReadAll(out_ + "raced.txt"), "ours");
  EXPECT_EQ(Temporaries(), 0);

  // Dropped before being taken: the new file goes too.
  dir_.Write("in/late.txt", "late");
  CopyJob late = Job("late.txt");
  late.new_file = true;
  platform_.PrefetchCopies({late});
  for (int i = 0; i < 2000 && !platform_.FileExists(out_ + "late.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(platform_.FileExists(out_ + "late.txt"));
  platform_.DropPrefetchedCopies();
  EXPECT_FALSE(platform_.FileExists(out_ + "late.txt"));
}

// A new file's copy gets its name only when complete, with exactly the source's bits (even
// those the umask would take away); whatever appeared under its name meanwhile decides
// whether it waits as a temporary or is refused.
TEST_F(CopyAheadTest, ANewFileGetsItsNameCompleteAndReplacesOnlyWhatMayBeReplaced) {
  dir_.Write("in/group.sh", "#!/bin/sh\n");
  ::chmod((in_ + "group.sh").c_str(), 0775);
  dir_.Write("in/folder", "a file where a folder appeared");
  dir_.Write("in/locked", "a file where a read-only file appeared");
  dir_.MakeFolder("out/folder");
  dir_.Write("out/locked", "read-only");
  ::chmod((out_ + "locked").c_str(), 0444);
  const mode_t old_mask = ::umask(022);
  std::vector<CopyJob> jobs{Job("group.sh"), Job("folder"), Job("locked")};
  for (CopyJob& job : jobs) job.new_file = true;
  platform_.PrefetchCopies(jobs);
  for (int i = 0; i < 2000 && !platform_.FileExists(out_ + "group.sh"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::umask(old_mask);
  ASSERT_TRUE(platform_.FileExists(out_ + "group.sh"));
  EXPECT_EQ(ReadAll(out_ + "group.sh"), "#!/bin/sh\n");
  EXPECT_EQ(StatOf(out_ + "group.sh").st_mode & 07777, 0775u);

  std::optional<PrefetchedCopy> ready =
      platform_.TakePrefetchedCopy(in_ + "group.sh", out_ + "group.sh");
  ASSERT_TRUE(ready.has_value());
  ASSERT_EQ(ready->writer->Commit(1'600'000'000'123'456'789LL, ready->mode), kOk);
  EXPECT_EQ(StatOf(out_ + "group.sh").st_mtim.tv_nsec, 123'456'789);
  for (const char* name : {"folder", "locked"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + name, out_ + name));
  }
  EXPECT_TRUE(platform_.FolderExists(out_ + "folder"));
  EXPECT_EQ(ReadAll(out_ + "locked"), "read-only");
  EXPECT_EQ(Temporaries(), 0);
}

// A large copy is made block by block: the caller waiting for it sees its progress and may
// abandon it, which leaves the target as it was and no temporary behind.
TEST_F(CopyAheadTest, ALargeCopyShowsItsProgressAndCanBeAbandoned) {
  std::string eight(8 << 20, 'e');
  for (size_t i = 0; i < eight.size(); i += 4096) eight[i] = static_cast<char>('a' + i / 4096 % 26);
  dir_.Write("in/eight.bin", eight);
  // So large (a hole, taking no room in the source nor in the copy, but counted out block
  // by block) that it cannot be copied before the first report of progress.
  dir_.Write("in/huge.bin", "");
  ASSERT_EQ(::truncate((in_ + "huge.bin").c_str(), int64_t(1) << 40), 0);
  CopyJob huge = Job("huge.bin"), big = Job("eight.bin");
  huge.size = int64_t(1) << 40;
  big.size = static_cast<int64_t>(eight.size());
  huge.new_file = big.new_file = true;
  platform_.PrefetchCopies({huge, big});
  // Taken before a worker starts it, a copy is the caller's to make: give them the time.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));

  std::vector<int64_t> seen;
  EXPECT_FALSE(platform_.TakePrefetchedCopy(in_ + "huge.bin", out_ + "huge.bin", [&](int64_t n) {
    seen.push_back(n);
    return false;
  }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_LT(seen[0], int64_t(1) << 40);
  EXPECT_FALSE(platform_.FileExists(out_ + "huge.bin"));

  int64_t last = -1;
  std::optional<PrefetchedCopy> ready =
      platform_.TakePrefetchedCopy(in_ + "eight.bin", out_ + "eight.bin", [&](int64_t n) {
        EXPECT_GE(n, last);
        last = n;
        return true;
      });
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(ready->size, static_cast<int64_t>(eight.size()));
  ASSERT_EQ(ready->writer->Commit(1'600'000'000'123'456'789LL, ready->mode), kOk);
  EXPECT_EQ(ReadAll(out_ + "eight.bin"), eight);
  EXPECT_EQ(Temporaries(), 0);
}

}  // namespace
}  // namespace qv::platform
