// Folder listings made ahead of need on a worker thread, so that the next folders of a
// walk are read while the current one is worked on. A listing is handed out only when no
// change made through the platform has touched its folder since the listing began: every
// change is reported here after it is done, and drops the listings it may have outdated.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace qv::platform {

class ListAhead {
 public:
  using Listing = Result<std::vector<DirEntry>>;
  using ListFn = std::function<Listing(const std::string&)>;
  using Names = Result<std::vector<std::string>>;
  using SubFoldersFn = std::function<Names(const std::string&)>;

  explicit ListAhead(ListFn list, SubFoldersFn sub_folders = {});
  ~ListAhead();
  ListAhead(const ListAhead&) = delete;
  ListAhead& operator=(const ListAhead&) = delete;

  // The folders wanted next, in order. Replaces the previous wish: listings made for
  // folders no longer wanted are dropped, so at most these are held.
  void Want(const std::vector<std::string>& folders);
  // The listing of folder when one was made ahead (waiting for it when it is being made
  // right now); nullopt when the caller must list it itself.
  std::optional<Listing> Take(const std::string& folder);
  // Lists the sub-folders of root and of every folder below it depth first, for a caller
  // that walks the tree in that order: hidden folders (names beginning with a dot) only with
  // hidden_folders, the program's temporaries never. Listings of folders are made before
  // those of trees.
  void WantTree(const std::string& root, bool hidden_folders = false);
  // The sub-folders of folder from a tree wanted (waiting for them when they are next or
  // being listed); nullopt when the caller must list them itself.
  std::optional<Names> TakeSubFolders(const std::string& folder);
  // A change at path (a file or folder made, replaced, removed or given other times or
  // rights) is done: listings of its folder and of path itself are outdated.
  void Changed(const std::string& path);
  // The same for a change that leaves every folder's sub-folders as they were (a file
  // written, renamed or removed; times or rights set): the sub-folder lists stay.
  void ChangedEntry(const std::string& path);
  // Everything at or under path may have changed.
  void ChangedTree(const std::string& path);
  // Drops everything, wanted or made.
  void Forget();

  // The key a folder is known by: no trailing or doubled separators.
  static std::string Key(std::string_view path);

 private:
  void StartWorker();
  void Work();
  // Under the lock: drops the listings a change at key can outdate (those of key, of its
  // folder and of the folder above; with below, also every one below that prefix) and
  // marks such listings in the making as outdated. Sub-folder lists only with sub_folders.
  void DropAffected(const std::string& key, const std::string* below, bool sub_folders);

  ListFn list_;
  SubFoldersFn sub_folders_;
  std::mutex mutex_;
  std::condition_variable wake_;   // the worker: something wanted, or stop
  std::condition_variable done_;   // callers of Take: the listing in the making is done
  std::deque<std::string> wanted_;
  std::map<std::string, Listing> made_;
  // A folder of a tree wanted, and whether the tree's hidden folders are walked too.
  struct TreeWish {
    std::string key;
    bool hidden_folders = false;
  };
  std::deque<TreeWish> tree_wanted_;  // depth first: a folder's children go in front
  std::map<std::string, Names> tree_made_;
  // What each worker is making: a listing, or a list of sub-folders (`tree`).
  struct Making {
    std::string key;
    bool tree = false;
    bool hidden_folders = false;  // a tree's: its hidden sub-folders are wanted too
    bool outdated = false;        // a change hit it while it was made: it is not kept
  };
  bool MakingNow(const std::string& key, bool tree) const;
  static constexpr int kWorkers = 2;
  std::vector<Making*> making_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace qv::platform
