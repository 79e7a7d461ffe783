#include "platform/ListAhead.h"

#include <algorithm>

#include "platform/PathNames.h"

namespace qv::platform {

ListAhead::ListAhead(ListFn list, SubFoldersFn sub_folders)
    : list_(std::move(list)), sub_folders_(std::move(sub_folders)) {}

ListAhead::~ListAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    wanted_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool ListAhead::MakingNow(const std::string& key, bool tree) const {
  return std::any_of(making_.begin(), making_.end(),
                     [&](const Making* m) { return m->tree == tree && m->key == key; });
}

std::string ListAhead::Key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(c);
  }
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

void ListAhead::Want(const std::vector<std::string>& folders) {
  std::vector<std::string> keys;
  keys.reserve(folders.size());
  for (const std::string& f : folders) {
    if (!f.empty()) keys.push_back(Key(f));
  }
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    StartWorker();
    for (auto it = made_.begin(); it != made_.end();) {
      if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
        it = made_.erase(it);
      } else {
        ++it;
      }
    }
    // A listing being made for a folder no longer wanted is not kept either.
    for (Making* m : making_) {
      if (!m->tree && std::find(keys.begin(), keys.end(), m->key) == keys.end()) {
        m->outdated = true;
      }
    }
    const std::deque<std::string> before = std::move(wanted_);
    wanted_.clear();
    for (std::string& key : keys) {
      if (made_.count(key) != 0 || MakingNow(key, false)) continue;
      if (std::find(wanted_.begin(), wanted_.end(), key) != wanted_.end()) continue;
      wanted_.push_back(std::move(key));
    }
    // Nothing new to list: the workers are not woken for it (each wake-up costs a switch).
    fresh = std::any_of(wanted_.begin(), wanted_.end(), [&](const std::string& key) {
      return std::find(before.begin(), before.end(), key) == before.end();
    });
  }
  // Every idle worker: a folder pair's two listings are made side by side.
  if (fresh) wake_.notify_all();
}

void ListAhead::StartWorker() {
  // The workers start with the first wish: most platforms never list ahead.
  if (!workers_.empty()) return;
  for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
}

void ListAhead::WantTree(const std::string& root, bool hidden_folders) {
  if (!sub_folders_ || root.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    StartWorker();
    tree_wanted_.push_back({Key(root), hidden_folders});
  }
  wake_.notify_one();
}

std::optional<ListAhead::Names> ListAhead::TakeSubFolders(const std::string& folder) {
  const std::string key = Key(folder);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (auto it = tree_made_.find(key); it != tree_made_.end()) {
      Names names = std::move(it->second);
      tree_made_.erase(it);
      return names;
    }
    if (MakingNow(key, true)) {
      done_.wait(lock);
      continue;
    }
    const auto queued = std::find_if(tree_wanted_.begin(), tree_wanted_.end(),
                                     [&](const TreeWish& wish) { return wish.key == key; });
    if (queued == tree_wanted_.end()) return std::nullopt;
    // Wanted but not reached: make it the worker's next one and wait for it.
    if (queued != tree_wanted_.begin()) {
      TreeWish wish = std::move(*queued);
      tree_wanted_.erase(queued);
      tree_wanted_.push_front(std::move(wish));
    }
    wake_.notify_one();
    done_.wait(lock);
  }
}

std::optional<ListAhead::Listing> ListAhead::Take(const std::string& folder) {
  const std::string key = Key(folder);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !MakingNow(key, false); });
  if (auto it = made_.find(key); it != made_.end()) {
    Listing listing = std::move(it->second);
    made_.erase(it);
    return listing;
  }
  // Still only wanted: the caller lists it now, so the worker need not.
  wanted_.erase(std::remove(wanted_.begin(), wanted_.end(), key), wanted_.end());
  return std::nullopt;
}

namespace {

// The folder holding the entry `key` (a key itself); empty for a bare name.
std::string_view Up(std::string_view key) {
  const size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? key.substr(0, 1) : key.substr(0, slash);
}

// A change at path shows in the listing of path (a folder), of its folder (the entry
// itself) and of the folder above that (the entry of path's folder, whose times changed).
struct Affected {
  explicit Affected(std::string k) : key(std::move(k)), parent(Up(key)), grandparent(Up(parent)) {}
  bool Hits(const std::string& k) const { return k == key || k == parent || k == grandparent; }
  std::string key;
  std::string_view parent, grandparent;
};

}  // namespace

void ListAhead::DropAffected(const std::string& key, const std::string* below, bool sub_folders) {
  const Affected affected(key);
  // Looked up, not searched: a run reports every file it writes, and many listings may be
  // waiting by then.
  for (std::string_view k :
       {std::string_view(affected.key), affected.parent, affected.grandparent}) {
    if (k.empty()) continue;
    if (auto it = made_.find(std::string(k)); it != made_.end()) made_.erase(it);
    if (!sub_folders) continue;
    if (auto it = tree_made_.find(std::string(k)); it != tree_made_.end()) tree_made_.erase(it);
  }
  if (below != nullptr) {
    auto erase_below = [&](auto& listings) {
      for (auto it = listings.lower_bound(*below);
           it != listings.end() && it->first.compare(0, below->size(), *below) == 0;) {
        it = listings.erase(it);
      }
    };
    erase_below(made_);
    if (sub_folders) erase_below(tree_made_);
  }
  for (Making* m : making_) {
    if (m->tree && !sub_folders) continue;
    if (affected.Hits(m->key) ||
        (below != nullptr && m->key.compare(0, below->size(), *below) == 0)) {
      m->outdated = true;
    }
  }
}

void ListAhead::Changed(const std::string& path) {
  const std::string key = Key(path);
  std::lock_guard<std::mutex> lock(mutex_);
  if (made_.empty() && tree_made_.empty() && making_.empty()) return;
  DropAffected(key, nullptr, true);
}

void ListAhead::ChangedEntry(const std::string& path) {
  const std::string key = Key(path);
  std::lock_guard<std::mutex> lock(mutex_);
  if (made_.empty() && making_.empty()) return;
  DropAffected(key, nullptr, false);
}

void ListAhead::ChangedTree(const std::string& path) {
  const std::string key = Key(path);
  const std::string below = key == "/" ? key : key + '/';
  std::lock_guard<std::mutex> lock(mutex_);
  if (made_.empty() && tree_made_.empty() && making_.empty()) return;
  DropAffected(key, &below, true);
}

void ListAhead::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  wanted_.clear();
  made_.clear();
  tree_wanted_.clear();
  tree_made_.clear();
  for (Making* m : making_) m->outdated = true;
}

void ListAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  Making making;
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !wanted_.empty() || !tree_wanted_.empty(); });
    if (stop_) return;
    making.tree = wanted_.empty();
    making.outdated = false;
    if (making.tree) {
      making.key = std::move(tree_wanted_.front().key);
      making.hidden_folders = tree_wanted_.front().hidden_folders;
      tree_wanted_.pop_front();
    } else {
      making.key = std::move(wanted_.front());
      wanted_.pop_front();
    }
    making_.push_back(&making);
    lock.unlock();
    if (making.tree) {
      Names names = sub_folders_(making.key);
      lock.lock();
      if (!making.outdated) {
        if (names) {
          // The children next, in their order, before the rest of the tree.
          const std::string parent = making.key == "/" ? making.key : making.key + '/';
          // The same folders the walk enters, so that nothing listed here waits in vain.
          for (auto it = names.value.rbegin(); it != names.value.rend(); ++it) {
            if (it->empty() || IsTempName(*it)) continue;
            if ((*it)[0] == '.' && !making.hidden_folders) continue;
            tree_wanted_.push_front({parent + *it, making.hidden_folders});
          }
        }
        tree_made_.insert_or_assign(making.key, std::move(names));
      }
    } else {
      Listing listing = list_(making.key);
      lock.lock();
      if (!making.outdated) made_.insert_or_assign(making.key, std::move(listing));
    }
    std::erase(making_, &making);
    done_.notify_all();
    wake_.notify_one();  // children may wait for another worker
  }
}

}  // namespace qv::platform
