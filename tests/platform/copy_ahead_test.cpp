// Copies prepared ahead by the platform's workers: what a prepared copy carries, and when
// one is refused so that the caller copies the file itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace qv::platform
