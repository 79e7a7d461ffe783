#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cerrno>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TempFolder.h"
#include "platform/ListAhead.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

using testing::TempFolder;

// A listing function that answers with one entry naming the folder and the listing's
// number, and that can be held at its start to stage a change in the middle of a listing.
class FakeLister {
 public:
  ListAhead::Listing List(const std::string& folder) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    DirEntry entry;
    entry.name = folder + "#" + std::to_string(started_);
    ++finished_;
    changed_.notify_all();
    return ListAhead::Listing::Ok({entry});
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = on;
    changed_.notify_all();
  }
  // Waits until `n` listings have started (or finished); false after a generous timeout.
  bool WaitStarted(int n) { return WaitFor([&] { return started_ >= n; }); }
  bool WaitFinished(int n) { return WaitFor([&] { return finished_ >= n; }); }
  int Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  template <typename Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), pred);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int started_ = 0;
  int finished_ = 0;
};

class ListAheadTest : public ::testing::Test {
 protected:
  FakeLister lister_;
  ListAhead ahead_{[this](const std::string& f) { return lister_.List(f); }};
};

TEST_F(ListAheadTest, AListingMadeAheadIsHandedOutOnceUnderAnySpellingOfTheFolder) {
  ahead_.Want({"/data/a/"});
  ASSERT_TRUE(lister_.WaitFinished(1));
  const std::optional<ListAhead::Listing> made = ahead_.Take("/data//a");
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(made->value.size(), 1u);
  EXPECT_EQ(made->value[0].name, "/data/a#1");
  EXPECT_FALSE(ahead_.Take("/data/a").has_value());
  EXPECT_FALSE(ahead_.Take("/data/b").has_value());
}

TEST_F(ListAheadTest, ChangesDropTheListingsTheyCanOutdateAndNoOthers) {
  struct Case {
    const char* change;
    bool tree;
    bool dropped;  // the listing of /data/a/b
  };
  const Case cases[] = {
      {"/data/a/b/new.txt", false, true},   // an entry of the folder
      {"/data/a/b/", false, true},          // the folder itself (made, removed)
      {"/data/a/b/sub/f.txt", false, true}, // the times of the entry "sub"
      {"/data/a/b/sub/deeper/f", false, false},
      {"/data/a/other.txt", false, false},  // a sibling of the folder
      {"/data/a/bb/f.txt", false, false},   // a folder whose name begins alike
      {"/data/a", true, true},              // a tree above it
      {"/data/a/bb", true, false},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ahead_.Want({"/data/a/b"});
    ASSERT_TRUE(lister_.WaitFinished(++made));
    if (c.tree) {
      ahead_.ChangedTree(c.change);
    } else {
      ahead_.Changed(c.change);
    }
    EXPECT_EQ(ahead_.Take("/data/a/b").has_value(), !c.dropped);
  }
}

TEST_F(ListAheadTest, AChangeDuringTheListingOutdatesIt) {
  lister_.Hold(true);
  ahead_.Want({"/data/a"});
  ASSERT_TRUE(lister_.WaitStarted(1));
  ahead_.Changed("/data/a/f.txt");
  lister_.Hold(false);
  // Take waits for the listing in the making, then refuses it.
  EXPECT_FALSE(ahead_.Take("/data/a").has_value());
}

TEST_F(ListAheadTest, TakeWaitsForTheListingInTheMaking) {
  lister_.Hold(true);
  ahead_.Want({"/data/a"});
  ASSERT_TRUE(lister_.WaitStarted(1));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lister_.Hold(false);
  });
  const std::optional<ListAhead::Listing> made = ahead_.Take("/data/a");
  release.join();
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->value[0].name, "/data/a#1");
}

TEST_F(ListAheadTest, ANewWishDropsWhatIsNoLongerWantedAndForgetDropsAll) {
  ahead_.Want({"/a", "/b"});
  ASSERT_TRUE(lister_.WaitFinished(2));
  ahead_.Want({"/b", "/c"});
  ASSERT_TRUE(lister_.WaitFinished(3));
  EXPECT_EQ(lister_.Started(), 3);  // "/b" was not listed again
  EXPECT_FALSE(ahead_.Take("/a").has_value());
  EXPECT_TRUE(ahead_.Take("/b").has_value());
  ahead_.Forget();
  EXPECT_FALSE(ahead_.Take("/c").has_value());
}

// A tree of folders for the sub-folder listings; every listing is counted.
class FakeTree {
 public:
  ListAhead::Names List(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++listed_[folder];
    const auto it = tree_.find(folder);
    if (it == tree_.end()) return ListAhead::Names::Fail(ENOENT);
    return ListAhead::Names::Ok(it->second);
  }
  int Listed(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    return listed_[folder];
  }
  std::map<std::string, std::vector<std::string>> tree_ = {
      {"/r", {"a", ".hidden", "b"}}, {"/r/a", {"x"}}, {"/r/a/x", {}}, {"/r/b", {}},
      {"/r/.hidden", {"never"}}};

 private:
  std::mutex mutex_;
  std::map<std::string, int> listed_;
};

TEST(ListAheadTreeTest, ATreeIsListedDepthFirstOnceAndChangesDropWhatTheyOutdate) {
  FakeTree tree;
  FakeLister lister;
  ListAhead ahead([&](const std::string& f) { return lister.List(f); },
                  [&](const std::string& f) { return tree.List(f); });
  ahead.WantTree("/r/");
  // A walk in the same order gets every list from the worker, each listed once.
  for (const char* folder : {"/r", "/r/a", "/r/a/x", "/r/b"}) {
    SCOPED_TRACE(folder);
    const std::optional<ListAhead::Names> names = ahead.TakeSubFolders(folder);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->value, tree.tree_[folder]);
    EXPECT_EQ(tree.Listed(folder), 1);
  }
  EXPECT_EQ(tree.Listed("/r/.hidden"), 0);  // dot folders are never walked
  EXPECT_FALSE(ahead.TakeSubFolders("/r/a").has_value());  // handed out once

  // A folder made in the tree outdates the list of its parent, not the others.
  ahead.WantTree("/r");
  ASSERT_TRUE(ahead.TakeSubFolders("/r").has_value());
  for (int i = 0; i < 5000 && (tree.Listed("/r/b") < 2 || tree.Listed("/r/a/x") < 2); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(tree.Listed("/r/b"), 2);  // the whole tree is listed again
  ASSERT_EQ(tree.Listed("/r/a/x"), 2);
  // A file written or removed changes no folder's sub-folders: the lists stay.
  ahead.ChangedEntry("/r/a/x/file.txt");
  ahead.ChangedEntry("/r/a/file.txt");
  ahead.Changed("/r/a/new");
  EXPECT_FALSE(ahead.TakeSubFolders("/r/a").has_value());
  EXPECT_TRUE(ahead.TakeSubFolders("/r/a/x").has_value());
  EXPECT_TRUE(ahead.TakeSubFolders("/r/b").has_value());
  ahead.Forget();
  EXPECT_FALSE(ahead.TakeSubFolders("/r/a/x").has_value());
}

// A walk that takes hidden folders gets theirs listed ahead too; the program's temporaries
// are never wanted.
TEST(ListAheadTreeTest, HiddenFoldersAreListedAheadForAWalkThatEntersThem) {
  FakeTree tree;
  tree.tree_["/r"].push_back(".quorvane-Ab12Cd.tmp");
  tree.tree_["/r/.quorvane-Ab12Cd.tmp"] = {};
  tree.tree_["/r/.hidden/never"] = {};
  FakeLister lister;
  ListAhead ahead([&](const std::string& f) { return lister.List(f); },
                  [&](const std::string& f) { return tree.List(f); });
  ahead.WantTree("/r", true);
  for (const char* folder : {"/r", "/r/a", "/r/a/x", "/r/.hidden", "/r/.hidden/never", "/r/b"}) {
    SCOPED_TRACE(folder);
    const std::optional<ListAhead::Names> names = ahead.TakeSubFolders(folder);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(tree.Listed(folder), 1);
  }
  EXPECT_EQ(tree.Listed("/r/.quorvane-Ab12Cd.tmp"), 0);
}

// The real platform: whatever the timing of the worker, a listing reflects every change
// made through the platform before it was asked for.
TEST(PosixListAheadTest, ListingsSeeEveryChangeMadeThroughThePlatform) {
  TempFolder dir;
  PosixPlatform platform;
  const std::string folder = dir.MakeFolder("f");
  dir.Write("f/keep.txt", "k");
  auto names = [&] {
    Result<std::vector<DirEntry>> listed = platform.ListFolder(folder);
    EXPECT_TRUE(listed.ok());
    std::vector<std::string> out;
    for (const DirEntry& e : listed.value) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "n" + std::to_string(round) + ".txt";
    platform.PrefetchListings({folder, folder + "/"});
    auto writer = platform.CreateTempSibling(folder + "/" + name, WriteOptions{});
    ASSERT_TRUE(writer.ok());
    ASSERT_EQ(writer.value->Write("x", 1), kOk);
    ASSERT_EQ(writer.value->Commit(std::nullopt, std::nullopt), kOk);
    EXPECT_EQ(names(), (std::vector<std::string>{"keep.txt", name}));

    platform.PrefetchListings({folder});
    ASSERT_EQ(platform.SetFileTime(folder + "/" + name, 1000000000000000000LL), kOk);
    Result<std::vector<DirEntry>> listed = platform.ListFolder(folder);
    ASSERT_TRUE(listed.ok());
    for (const DirEntry& e : listed.value) {
      if (e.name == name) {
        EXPECT_EQ(e.mtime_ns, 1000000000000000000LL);
      }
    }

    platform.PrefetchListings({folder});
    ASSERT_EQ(platform.DeleteFile(folder + "/" + name), kOk);
    EXPECT_EQ(names(), (std::vector<std::string>{"keep.txt"}));
  }
}

}  // namespace
}  // namespace qv::platform
