// Paths below an anchored root: every call of the platform reaches them through real
// folders only. A link in a parent makes each call fail without touching what the link
// points to, while the same calls work on the real folders beside it and on a root that
// the user chose through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "TempFolder.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::Exists;
using testing::ReadAll;
using testing::TempFolder;

class AnchorsTest : public ::testing::Test {
 protected:
  // root/ real/ file.txt, sub/ ; root/via -> outside/ ; outside/ file.txt, sub/ inner.txt
  AnchorsTest() {
    root_ = dir_.MakeFolder("root") + "/";
    dir_.MakeFolder("root/real");
    dir_.Write("root/real/file.txt", "inside");
    dir_.MakeFolder("root/real/sub");
    outside_ = dir_.MakeFolder("outside") + "/";
    dir_.Write("outside/file.txt", "outside");
    dir_.MakeFolder("outside/sub");
    dir_.Write("outside/sub/inner.txt", "inner");
    EXPECT_EQ(symlink(outside_.c_str(), (root_ + "via").c_str()), 0);
    EXPECT_EQ(platform_.AnchorFolder(root_), kOk);
  }
  ~AnchorsTest() override { platform_.ReleaseAnchors(); }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadAll(outside_ + "file.txt"), "outside");
    EXPECT_EQ(ReadAll(outside_ + "sub/inner.txt"), "inner");
    struct stat st;
    ASSERT_EQ(stat((outside_ + "file.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(Exists(outside_ + "new"));
    EXPECT_FALSE(Exists(outside_ + "moved"));
    EXPECT_FALSE(Exists(outside_ + "log"));
  }

  TempFolder dir_;
  PosixPlatform platform_;
  std::string root_;
  std::string outside_;
};

// One call of the platform on a path (through the link or beside it): 0 when it worked.
struct Call {
  const char* name;
  std::function<int(PosixPlatform&, const std::string& folder)> run;
};

TEST_F(AnchorsTest, EveryCallRefusesALinkOnTheWayAndWorksOnRealFolders) {
  const std::vector<Call> calls = {
      {"list", [](PosixPlatform& p, const std::string& f) { return p.ListFolder(f + "sub").error; }},
      {"list sub-folders",
       [](PosixPlatform& p, const std::string& f) { return p.ListSubFolders(f).error; }},
      {"stat", [](PosixPlatform& p, const std::string& f) { return p.Stat(f + "file.txt").error; }},
      {"file exists",
       [](PosixPlatform& p, const std::string& f) { return p.FileExists(f + "file.txt") ? 0 : 1; }},
      {"folder exists",
       [](PosixPlatform& p, const std::string& f) { return p.FolderExists(f + "sub") ? 0 : 1; }},
      {"read",
       [](PosixPlatform& p, const std::string& f) {
         return p.OpenForRead(f + "file.txt", Follow::kYes).error;
       }},
      {"set time",
       [](PosixPlatform& p, const std::string& f) { return p.SetFileTime(f + "file.txt", 0); }},
      {"set permissions",
       [](PosixPlatform& p, const std::string& f) { return p.SetPermissions(f + "file.txt", 0600); }},
      {"set attributes",
       [](PosixPlatform& p, const std::string& f) { return p.SetAttrLetters(f + "file.txt", "r"); }},
      {"write",
       [](PosixPlatform& p, const std::string& f) {
         auto w = p.CreateTempSibling(f + "file.txt");
         if (!w) return w.error;
         w.value->Write("new", 3);
         return w.value->Commit(std::nullopt, std::nullopt);
       }},
      {"append", [](PosixPlatform& p, const std::string& f) { return p.AppendToFile(f + "log", "x", 0644); }},
      {"create folder", [](PosixPlatform& p, const std::string& f) { return p.CreateFolder(f + "new"); }},
      {"rename",
       [](PosixPlatform& p, const std::string& f) { return p.Rename(f + "file.txt", f + "moved"); }},
      {"delete file", [](PosixPlatform& p, const std::string& f) { return p.DeleteFile(f + "moved"); }},
      {"delete tree",
       [](PosixPlatform& p, const std::string& f) { return p.DeleteTree(f + "sub", false, {}).error; }},
      {"remove folder", [](PosixPlatform& p, const std::string& f) { return p.RemoveFolder(f + "new"); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_NE(call.run(platform_, root_ + "via/"), kOk);
    ExpectOutsideUntouched();
  }
  // The same calls in order on the real folder: each works.
  dir_.Write("root/real/sub/x", "x");
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(call.name) + " on the real folder");
    if (std::string(call.name) == "delete file") dir_.Write("root/real/moved", "m");
    if (std::string(call.name) == "write" || std::string(call.name) == "rename") {
      chmod((root_ + "real/file.txt").c_str(), 0644);
    }
    EXPECT_EQ(call.run(platform_, root_ + "real/"), kOk);
  }
  ExpectOutsideUntouched();
}

TEST_F(AnchorsTest, AFolderSwappedForALinkAfterItWasLookedUpIsNotFollowed) {
  // The real folder is looked up (its descriptor is kept), then moved aside and a link put
  // in its place: the calls go on in the folder that was looked up, never through the link.
  ASSERT_TRUE(platform_.FolderExists(root_ + "real/sub"));
  ASSERT_EQ(rename((root_ + "real").c_str(), (root_ + "aside").c_str()), 0);
  ASSERT_EQ(symlink(outside_.c_str(), (root_ + "real").c_str()), 0);
  platform_.CreateFolder(root_ + "real/new");
  platform_.DeleteFile(root_ + "real/file.txt");
  platform_.DeleteTree(root_ + "real/sub", false, {});
  ExpectOutsideUntouched();
  // Looked up afresh, the link is refused.
  platform_.RemoveFolder(root_ + "aside/new");  // forgets the folders looked up
  EXPECT_NE(platform_.CreateFolder(root_ + "real/new"), kOk);
  EXPECT_FALSE(platform_.FolderExists(root_ + "real/sub"));
  ExpectOutsideUntouched();
}

TEST_F(AnchorsTest, ARootChosenThroughALinkIsFollowedOnceAndACopyAheadStaysInside) {
  platform_.ReleaseAnchors();
  // The user chose root/via (a link to outside/): that one link is followed.
  ASSERT_EQ(platform_.AnchorFolder(root_ + "via"), kOk);
  EXPECT_TRUE(platform_.FileExists(root_ + "via/file.txt"));
  EXPECT_TRUE(platform_.ListFolder(root_ + "via/").ok());
  // A link below it is not, also for copies the workers prepare ahead.
  EXPECT_EQ(symlink((root_ + "real").c_str(), (outside_ + "back").c_str()), 0);
  CopyJob job;
  job.source = root_ + "real/file.txt";
  job.target = root_ + "via/back/copied.txt";
  job.size = 6;
  job.new_file = true;
  platform_.PrefetchCopies({job});
  EXPECT_FALSE(platform_.TakePrefetchedCopy(job.source, job.target));
  EXPECT_NE(platform_.CreateTempSibling(job.target).error, kOk);
  EXPECT_FALSE(Exists(root_ + "real/copied.txt"));
}

TEST_F(AnchorsTest, APathHoldingANulByteIsRefused) {
  const std::string path = root_ + "real" + std::string(1, '\0') + "/file.txt";
  EXPECT_EQ(platform_.Stat(path).error, EINVAL);
  EXPECT_EQ(platform_.ListFolder(path).error, EINVAL);
  EXPECT_EQ(platform_.CreateFolder(root_ + std::string("x\0y", 3)), EINVAL);
  EXPECT_FALSE(Exists(root_ + "x"));
}

}  // namespace
}  // namespace qv::platform
