/*
 * Creates real files, folders, symbolic links and a pipe in a temporary folder and checks how
 * PosixPlatform describes them. Setup uses direct system calls such as chmod and symlink, so the
 * listing is judged against a state the platform did not produce. The setters for times, letters
 * and permissions are then checked by reading the entry back through Stat. The last test needs no
 * file and passes names and mode bits straight to the letter function.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "TempFolder.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::TempFolder;

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder
// and can count entries exactly.
class ListingTest : public ::testing::Test {
 protected:
  // Keyed by name so that no test depends on the order of the listing. A failed listing is
  // recorded as a failure here, but the caller still runs on.
  std::map<std::string, DirEntry> ListByName(const std::string& path) {
    Result<std::vector<DirEntry>> listed = platform_.ListFolder(path);
    EXPECT_TRUE(listed.ok()) << listed.error;
    std::map<std::string, DirEntry> by_name;
    for (DirEntry& entry : listed.value) by_name[entry.name] = entry;
    return by_name;
  }

  PosixPlatform platform_;
  TempFolder dir_;
};

TEST_F(ListingTest, KindsAndAttributeLettersOfEveryEntry) {
  dir_.Write("plain.txt", "12345");
  dir_.Write(".hidden", "x");
  const std::string read_only = dir_.Write("locked.txt", "abc");
  chmod(read_only.c_str(), 0444);
  dir_.MakeFolder("sub");
  dir_.MakeFolder(".cache");
  const std::string outside = dir_.Write("target.txt", "pointee");
  EXPECT_EQ(symlink(outside.c_str(), (dir_ / "link-to-file").c_str()), 0);
  EXPECT_EQ(symlink(dir_.Path().c_str(), (dir_ / "link-to-folder").c_str()), 0);
  EXPECT_EQ(symlink("/nonexistent/nowhere", (dir_ / "dangling").c_str()), 0);
  mkfifo((dir_ / "pipe").c_str(), 0644);

  const auto entries = ListByName(dir_.Path());
  EXPECT_EQ(entries.count("."), 0u);
  EXPECT_EQ(entries.count(".."), 0u);
  // Four files, two folders, three links and the pipe make ten. target.txt counts here but has no
  // row in the table below.
  ASSERT_EQ(entries.size(), 10u);

  struct Expect {
    const char* name;
    EntryKind kind;
    const char* letters;
    int64_t size;
  };
  // The letters and size given for kOther rows are placeholders; the loop compares them only for
  // files and folders.
  const Expect expected[] = {
      {"plain.txt", EntryKind::kFile, "", 5},       {".hidden", EntryKind::kFile, "h", 1},
      {"locked.txt", EntryKind::kFile, "r", 3},     {"sub", EntryKind::kFolder, "d", 0},
      {".cache", EntryKind::kFolder, "dh", 0},      {"link-to-file", EntryKind::kOther, "", 0},
      {"link-to-folder", EntryKind::kOther, "", 0}, {"dangling", EntryKind::kOther, "", 0},
      {"pipe", EntryKind::kOther, "", 0},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    // Must be fatal, since at() throws for a name that is not in the map.
    ASSERT_EQ(entries.count(e.name), 1u);
    const DirEntry& entry = entries.at(e.name);
    EXPECT_EQ(entry.kind, e.kind);
    if (e.kind != EntryKind::kOther) {
      EXPECT_EQ(entry.attr_letters, e.letters);
    }
    EXPECT_EQ(entry.attr_letters.find('a'), std::string::npos);
    EXPECT_EQ(entry.attr_letters.find('v'), std::string::npos);
    if (e.kind == EntryKind::kFile) {
      EXPECT_EQ(entry.size, e.size);
    }
  }
  EXPECT_EQ(entries.at("locked.txt").mode, 0444u);
}

TEST_F(ListingTest, TimesCarryFullPrecisionAndTheirDosValue) {
  const std::string path = dir_.Write("timed.txt", "t");
  // The cast keeps the product in 64 bits. The odd second and the nanoseconds are finer than the
  // two-second steps of a DOS time, so mtime_ns has to carry them itself.
  const int64_t ns = int64_t(1700000001) * 1000000000 + 123456789;
  ASSERT_EQ(platform_.SetFileTime(path, ns), kOk);
  const Result<DirEntry> entry = platform_.Stat(path);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry.value.mtime_ns, ns);
  EXPECT_EQ(entry.value.dos_time, PackDosTimeNs(ns).value);
  EXPECT_EQ(entry.value.dos_status, DosTimeStatus::kOk);

  // 100 seconds after the epoch lies before 1980, the earliest year a DOS time can express.
  ASSERT_EQ(platform_.SetFileTime(path, int64_t(100) * 1000000000), kOk);  // 1970
  EXPECT_EQ(platform_.Stat(path).value.dos_status, DosTimeStatus::kClampedTo1980);
  EXPECT_EQ(platform_.Stat(path).value.dos_time, kDosTime1980);
}

TEST_F(ListingTest, StatAndExistenceNeverFollowLinks) {
  const std::string file = dir_.Write("f", "data");
  const std::string folder = dir_.MakeFolder("d");
  EXPECT_EQ(symlink(file.c_str(), (dir_ / "lf").c_str()), 0);
  EXPECT_EQ(symlink(folder.c_str(), (dir_ / "ld").c_str()), 0);

  EXPECT_EQ(platform_.Stat(dir_ / "lf").value.kind, EntryKind::kOther);
  EXPECT_EQ(platform_.Stat(dir_ / "d/").value.kind, EntryKind::kFolder);
  EXPECT_EQ(platform_.Stat(dir_ / "d/").value.name, "d");
  EXPECT_TRUE(platform_.FileExists(file));
  EXPECT_FALSE(platform_.FileExists(dir_ / "lf"));
  EXPECT_FALSE(platform_.FileExists(folder));
  EXPECT_TRUE(platform_.IsRealFolder(folder + "/"));
  EXPECT_FALSE(platform_.IsRealFolder(dir_ / "ld"));
  // With a trailing slash the system resolves the link to its folder, so this spelling needs its
  // own check.
  EXPECT_FALSE(platform_.IsRealFolder(dir_ / "ld/"));
  EXPECT_TRUE(platform_.FolderExists(dir_ / "ld"));  // the user may still select it
  EXPECT_EQ(platform_.Stat(dir_ / "missing").error, ENOENT);
}

TEST_F(ListingTest, MissingOrUnreadableFoldersGiveTheirError) {
  EXPECT_EQ(platform_.ListFolder(dir_ / "missing").error, ENOENT);
  EXPECT_EQ(platform_.ListFolder(dir_.Write("file", "x")).error, ENOTDIR);
}

TEST_F(ListingTest, AttributeLettersSetReadOnlyAndGiveWritingBack) {
  const std::string path = dir_.Write("doc.txt", "x");
  chmod(path.c_str(), 0664);

  ASSERT_EQ(platform_.SetAttrLetters(path, "ahsr"), kOk);
  EXPECT_EQ(platform_.Stat(path).value.mode, 0444u);  // every write bit cleared
  EXPECT_EQ(platform_.GetAttrLetters(path).value, "r");

  // Only the owner's write bit returns: 0444 becomes 0644, not the 0664 the file began with.
  ASSERT_EQ(platform_.SetAttrLetters(path, ""), kOk);
  EXPECT_EQ(platform_.Stat(path).value.mode, 0644u);  // the owner may write again
  EXPECT_EQ(platform_.GetAttrLetters(path).value, "");

  // Hidden is a matter of the name and cannot be set.
  ASSERT_EQ(platform_.SetAttrLetters(path, "h"), kOk);
  EXPECT_TRUE(platform_.FileExists(path));

  // A link is never changed, nor what it points to.
  EXPECT_EQ(symlink(path.c_str(), (dir_ / "link").c_str()), 0);
  EXPECT_NE(platform_.SetAttrLetters(dir_ / "link", "r"), kOk);
  EXPECT_NE(platform_.SetPermissions(dir_ / "link", 0400), kOk);
  // Still 0644, so neither refused call reached the file through the link.
  EXPECT_EQ(platform_.Stat(path).value.mode, 0644u);
}

TEST_F(ListingTest, PermissionsDropSetIdBits) {
  const std::string path = dir_.Write("tool", "x");
  // 06755 carries the set-user and set-group bits; only the 0755 part may arrive.
  ASSERT_EQ(platform_.SetPermissions(path, 06755), kOk);
  EXPECT_EQ(platform_.Stat(path).value.mode, 0755u);
  EXPECT_TRUE(platform_.IsExecutable(path));
  ASSERT_EQ(platform_.SetPermissions(path, 0644), kOk);
  EXPECT_FALSE(platform_.IsExecutable(path));
}

TEST(AttrLetters, FollowTheOrderOfTheLetters) {
  EXPECT_EQ(AttrLettersFor(".git", EntryKind::kFolder, 0555), "dhr");
  EXPECT_EQ(AttrLettersFor("a.txt", EntryKind::kFile, 0644), "");
  // The owner's write bit alone decides "r": 0244 has it and gets no letter, while 0466 lacks it
  // and gets one although group and others may write.
  EXPECT_EQ(AttrLettersFor("a.txt", EntryKind::kFile, 0244), "");
  EXPECT_EQ(AttrLettersFor("a.txt", EntryKind::kFile, 0466), "r");
}

}  // namespace
}  // namespace qv::platform
