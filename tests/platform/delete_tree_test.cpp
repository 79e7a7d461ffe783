/*
 * Builds a small tree holding links that lead out of it, deletes it through PosixPlatform, then
 * checks both what went and what stayed. SetUp runs before each test and puts the tree in one
 * temporary folder and the links' targets in another, so a deletion that follows a link shows up
 * as lost content outside. The tests that delete from that tree or through a link end by rereading
 * the outside files. The others cover keeping the root, partial failure and refused paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "TempFolder.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

class DeleteTreeTest : public ::testing::Test {
 protected:
  // tree/ a.txt, sub/ b.txt, sub/deeper/ c.txt, .hidden/ d, a read-only file, and links
  // out to a folder and a file that lie outside the tree.
  void SetUp() override {
    root_ = dir_.MakeFolder("tree") + "/";
    dir_.Write("tree/a.txt", "a");
    dir_.MakeFolder("tree/sub");
    dir_.Write("tree/sub/b.txt", "b");
    dir_.MakeFolder("tree/sub/deeper");
    dir_.Write("tree/sub/deeper/c.txt", "c");
    dir_.MakeFolder("tree/.hidden");
    dir_.Write("tree/.hidden/d", "d");
    // Read-only bits on a file do not stop its removal: unlinking needs write permission on the
    // folder that holds it, so this one must go with the rest.
    chmod(dir_.Write("tree/sub/locked", "r").c_str(), 0444);
    outside_file_ = outside_.Write("keep.txt", "outside");
    outside_.MakeFolder("keepdir");
    outside_.Write("keepdir/inner.txt", "inner");
    EXPECT_EQ(symlink(outside_.Path().c_str(), (dir_ / "tree/sub/link-to-folder").c_str()), 0);
    EXPECT_EQ(symlink((outside_ / "keepdir").c_str(), (dir_ / "tree/link-to-keepdir").c_str()), 0);
    EXPECT_EQ(symlink(outside_file_.c_str(), (dir_ / "tree/sub/deeper/link-to-file").c_str()), 0);
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadAll(outside_file_), "outside");
    EXPECT_EQ(ReadAll(outside_ / "keepdir/inner.txt"), "inner");
  }

  PosixPlatform platform_;
  TempFolder dir_;
  TempFolder outside_;
  // Ends with a slash, as folder paths do in the reports, so paths below it are made by plain
  // joining.
  std::string root_;
  std::string outside_file_;
};

TEST_F(DeleteTreeTest, DeletesTheTreeButNothingALinkPointsTo) {
  std::set<std::string> reported;
  const DeleteTreeResult result = platform_.DeleteTree(
      root_, false, [&](const std::string& path, EntryKind) { reported.insert(path); });
  EXPECT_EQ(result.error, kOk) << result.error_path;
  EXPECT_FALSE(Exists(dir_ / "tree"));
  ExpectOutsideUntouched();
  EXPECT_EQ(result.files_deleted, 8);  // 5 files and 3 links
  EXPECT_EQ(result.folders_deleted, 4);
  EXPECT_EQ(reported.count(root_ + "sub/deeper/c.txt"), 1u);
  EXPECT_EQ(reported.count(root_ + "sub/deeper/"), 1u);
  EXPECT_EQ(reported.count(root_ + "sub/link-to-folder"), 1u);
  EXPECT_EQ(reported.count(root_), 1u);
  // Each item is reported once: 8 files and links plus 4 folders (tree, sub, deeper, .hidden) make
  // 12.
  EXPECT_EQ(reported.size(), 12u);
}

TEST_F(DeleteTreeTest, KeepRootEmptiesTheFolderOnly) {
  const DeleteTreeResult result = platform_.DeleteTree(root_, true, nullptr);
  EXPECT_EQ(result.error, kOk) << result.error_path;
  EXPECT_TRUE(platform_.IsRealFolder(root_));
  EXPECT_TRUE(platform_.ListFolder(root_).value.empty());
  ExpectOutsideUntouched();
}

TEST_F(DeleteTreeTest, ALinkGivenAsTheRootIsRemovedItself) {
  const std::string link = dir_ / "root-link";
  EXPECT_EQ(symlink(outside_.Path().c_str(), link.c_str()), 0);
  EXPECT_EQ(platform_.DeleteTree(link, true, nullptr).error, ENOTDIR);  // nothing to empty
  EXPECT_TRUE(Exists(link));
  // With a slash at the end the system would resolve the link to the folder behind it, yet the
  // link itself has to be removed.
  const DeleteTreeResult result = platform_.DeleteTree(link + "/", false, nullptr);
  EXPECT_EQ(result.error, kOk);
  EXPECT_FALSE(Exists(link));
  ExpectOutsideUntouched();
  EXPECT_TRUE(Exists(outside_ / "keepdir"));
}

TEST_F(DeleteTreeTest, AnUndeletableItemIsReportedAndTheRestStillGoes) {
  // A folder without write permission keeps its entries (unless we are the super-user).
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  chmod((dir_ / "tree/sub/deeper").c_str(), 0555);
  const DeleteTreeResult result = platform_.DeleteTree(root_, false, nullptr);
  // Write permission comes back before the checks, so that the folder's entries can be removed
  // again whatever the checks find.
  chmod((dir_ / "tree/sub/deeper").c_str(), 0755);
  // The first cause is wanted here, not the ENOTEMPTY that the parent folders would give because
  // deeper/ is still there.
  EXPECT_EQ(result.error, EACCES);
  // Only the start of the path is compared: c.txt and link-to-file are both stuck, and which is
  // tried first depends on the folder's order.
  EXPECT_EQ(result.error_path.rfind(root_ + "sub/deeper/", 0), 0u) << result.error_path;
  EXPECT_FALSE(Exists(dir_ / "tree/a.txt"));
  EXPECT_FALSE(Exists(dir_ / "tree/.hidden"));
  EXPECT_TRUE(Exists(dir_ / "tree/sub/deeper/c.txt"));
  ExpectOutsideUntouched();
}

TEST_F(DeleteTreeTest, MissingPathsAndTheRootOfAllAreRefused) {
  EXPECT_EQ(platform_.DeleteTree(dir_ / "missing", false, nullptr).error, ENOENT);
  EXPECT_EQ(platform_.DeleteTree("/", true, nullptr).error, EPERM);
  // An empty path is refused like the root, not reported as missing.
  EXPECT_EQ(platform_.DeleteTree("", false, nullptr).error, EPERM);
}

}  // namespace
}  // namespace qv::platform
