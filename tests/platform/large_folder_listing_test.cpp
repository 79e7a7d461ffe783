// A folder of very many entries is looked up on several threads: the listing must still hold
// every entry once, in the order the folder gives them, each with its own name, kind, size,
// time and attribute letters.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::TempFolder;

// What the folder holds, in its own order, from readdir and lstat.
struct Seen {
  std::string name;
  EntryKind kind;
  int64_t size;
  int64_t mtime_ns;
  std::string letters;
};

std::vector<Seen> ReadDirectly(const std::string& path) {
  std::vector<Seen> seen;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return seen;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (lstat((path + name).c_str(), &st) != 0) continue;
    const EntryKind kind = S_ISREG(st.st_mode)   ? EntryKind::kFile
                           : S_ISDIR(st.st_mode) ? EntryKind::kFolder
                                                 : EntryKind::kOther;
    const int64_t size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? st.st_size : 0;
    seen.push_back({name, kind, size,
                    int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    AttrLettersFor(name, kind, st.st_mode & 07777)});
  }
  closedir(dir);
  return seen;
}

TEST(LargeFolderListingTest, EveryEntryOnceInTheFoldersOrderWithItsOwnDetails) {
  TempFolder dir;
  // More entries than one thread looks up, with names of many lengths (short ones, and
  // long ones that no small-string buffer holds), sizes, times and kinds that differ.
  constexpr int kEntries = 20011;
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = (i % 3 == 0 ? "n" : "a-rather-longer-name-") + std::to_string(i) +
                             (i % 7 == 0 ? ".txt" : "");
    const std::string path = dir / name;
    if (i % 997 == 0) {
      mkdir(path.c_str(), 0755);
      continue;
    }
    if (i % 1009 == 0) {
      EXPECT_EQ(symlink("elsewhere/entirely", path.c_str()), 0);
      continue;
    }
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, i % 11 == 0 ? 0444 : 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, i % 5000), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000 + i * 61, i % 1000}};
    futimens(fd, times);
    close(fd);
  }

  PosixPlatform platform;
  const Result<std::vector<DirEntry>> listed = platform.ListFolder(dir.Path());
  ASSERT_TRUE(listed.ok()) << listed.error;
  const std::vector<Seen> expected = ReadDirectly(dir.Path());
  ASSERT_EQ(expected.size(), size_t(kEntries));
  ASSERT_EQ(listed.value.size(), expected.size());
  int differ = 0;
  for (size_t i = 0; i < expected.size() && differ < 5; ++i) {
    const DirEntry& got = listed.value[i];
    const Seen& want = expected[i];
    const bool same = got.name == want.name && got.kind == want.kind && got.size == want.size &&
                      got.mtime_ns == want.mtime_ns && got.attr_letters == want.letters &&
                      got.link == (want.kind == EntryKind::kOther);
    if (!same) {
      ++differ;
      ADD_FAILURE() << "entry " << i << ": listed " << got.name << " size " << got.size
                    << ", the folder holds " << want.name << " size " << want.size;
    }
  }
}

TEST(LargeFolderListingTest, AFolderThatCannotBeReadFailsWholeAndAnEmptyOneIsEmpty) {
  TempFolder dir;
  PosixPlatform platform;
  const Result<std::vector<DirEntry>> missing = platform.ListFolder(dir / "not-there/");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error, ENOENT);
  dir.MakeFolder("empty");
  const Result<std::vector<DirEntry>> empty = platform.ListFolder(dir / "empty/");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value.empty());
}

}  // namespace
}  // namespace qv::platform
