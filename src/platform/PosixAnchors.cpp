// Reaching paths below the run's roots from the roots' descriptors. A check of a path
// followed by a use of the same path is not safe: another process may put a link in its
// place between the two. Here every use goes from a descriptor of the chosen folder down
// through real folders only, so a link anywhere below it, placed before or during the run,
// ends the lookup (ELOOP/ENOTDIR) instead of leading out of the tree.
#include "platform/PosixAnchors.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/PathNames.h"

namespace qv::platform {

namespace {

std::atomic<uint64_t> next_anchors_id{1};

// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS does the whole lookup in one call where
// the kernel has it (5.6 on); elsewhere the components are opened one by one.
std::atomic<bool> openat2_missing{false};

int OpenFolderBeneath(int root, const std::string& rel) {
  if (!openat2_missing.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
      const long fd = syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
      break;
    }
    openat2_missing.store(true, std::memory_order_relaxed);
  }
  int current = root;
  UniqueFd held;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find(kSeparator, start);
    if (slash == std::string::npos) slash = rel.size();
    const std::string part = rel.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    // A link opened with O_PATH | O_NOFOLLOW | O_DIRECTORY gives ENOTDIR: never followed.
    UniqueFd next(openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return -1;
    held = std::move(next);
    current = held.get();
  }
  if (!held) return fcntl(root, F_DUPFD_CLOEXEC, 0);
  return held.Release();
}

// The path without repeated separators, "." components and a trailing separator ("" for
// "/"); dotdot is set when a ".." component is met (such a path never goes below an anchor).
std::string Normalize(std::string_view path, bool* dotdot) {
  std::string out;
  out.reserve(path.size());
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find(kSeparator, start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") *dotdot = true;
    out += kSeparator;
    out += part;
  }
  return out;
}

// A few folder descriptors per thread, by their normalized path: a run works in a source
// and a target folder at a time, and a copy made ahead in a third.
struct CachedFolder {
  uint64_t owner = 0;
  uint64_t generation = 0;
  std::string path;
  SharedFd fd;
};
constexpr size_t kCachedFolders = 4;
thread_local std::array<CachedFolder, kCachedFolders> cached_folders;
thread_local size_t next_cached_folder = 0;

}  // namespace

int AtPath::Dir() const { return folder_ ? folder_->get() : AT_FDCWD; }

Anchors::Anchors() : id_(next_anchors_id.fetch_add(1)) {}

int Anchors::Add(const std::string& path) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  bool dotdot = false;
  if (path.empty() || path[0] != kSeparator) return EINVAL;
  const std::string root = Normalize(path, &dotdot);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Root& r : roots_) {
    if (r.path == root) return kOk;
  }
  Root r;
  r.path = root;
  UniqueFd fd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const int error = fd ? kOk : errno;
  if (fd) r.fd = std::make_shared<const UniqueFd>(std::move(fd));
  roots_.push_back(std::move(r));
  generation_.fetch_add(1);
  return error == ENOENT ? kOk : error;  // a missing root is opened once it is made
}

int Anchors::AddWithFolder(const std::string& path, UniqueFd fd, bool no_follow) {
  bool dotdot = false;
  const std::string root = Normalize(path, &dotdot);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Root& r : roots_) {
    if (r.path == root) return kOk;
  }
  Root r;
  r.path = root;
  r.no_follow = no_follow;
  if (fd) r.fd = std::make_shared<const UniqueFd>(std::move(fd));
  roots_.push_back(std::move(r));
  generation_.fetch_add(1);
  return kOk;
}

int Anchors::AddOpened(const std::string& path, UniqueFd fd) {
  if (path.find('\0') != std::string::npos || path.empty() || path[0] != kSeparator) return EINVAL;
  return AddWithFolder(path, std::move(fd), true);
}

int Anchors::AddSame(const std::string& path, uint64_t device, uint64_t inode) {
  if (path.find('\0') != std::string::npos || path.empty() || path[0] != kSeparator) return EINVAL;
  UniqueFd fd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  if (uint64_t(st.st_dev) != device || uint64_t(st.st_ino) != inode) return ESTALE;
  return AddWithFolder(path, std::move(fd), false);
}

int Anchors::RootIdentity(const std::string& path, uint64_t* device, uint64_t* inode) const {
  if (path.empty() || path[0] != kSeparator) return EINVAL;
  bool dotdot = false;
  const std::string normalized = Normalize(path, &dotdot);
  std::string rel;
  SharedFd fd;
  const Root* root = Find(normalized, &rel, &fd);
  if (root == nullptr || root->path != normalized) return ENOENT;
  if (!fd) return ENOENT;
  struct stat st {};
  if (fstat(fd->get(), &st) != 0) return errno;
  *device = uint64_t(st.st_dev);
  *inode = uint64_t(st.st_ino);
  return kOk;
}

void Anchors::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  roots_.clear();
  generation_.fetch_add(1);
}

const Anchors::Root* Anchors::Find(const std::string& normalized, std::string* rel,
                                   SharedFd* fd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Root* best = nullptr;
  for (Root& r : roots_) {
    const bool below = normalized.size() > r.path.size() &&
                       normalized.compare(0, r.path.size(), r.path) == 0 &&
                       normalized[r.path.size()] == kSeparator;
    if (normalized != r.path && !below) continue;
    if (best == nullptr || r.path.size() > best->path.size()) best = &r;
  }
  if (best == nullptr) return nullptr;
  if (!best->fd) {
    // Made after it was anchored: opened now, following a link at the root this once.
    const std::string root = best->path.empty() ? std::string(1, kSeparator) : best->path;
    UniqueFd opened;
    if (best->no_follow) {
      // Never through a link at the root itself: from its parent, as when it was added.
      UniqueFd parent(open(FolderOf(root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (parent) {
        opened = UniqueFd(openat(parent.get(), FileNameOf(root).c_str(),
                                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
    } else {
      opened = UniqueFd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (opened) best->fd = std::make_shared<const UniqueFd>(std::move(opened));
  }
  *fd = best->fd;
  *rel = normalized.size() > best->path.size() ? normalized.substr(best->path.size() + 1)
                                               : std::string();
  return best;
}

SharedFd Anchors::OpenBeneath(const SharedFd& root, const std::string& rel_folder,
                              int* error) const {
  const uint64_t generation = generation_.load();
  // The key is the folder relative to its root together with the root's descriptor number:
  // two roots never share a descriptor while both are open.
  const std::string key = std::to_string(root->get()) + ':' + rel_folder;
  for (CachedFolder& c : cached_folders) {
    if (c.owner == id_ && c.generation == generation && c.path == key) return c.fd;
  }
  const int fd = OpenFolderBeneath(root->get(), rel_folder);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  SharedFd shared = std::make_shared<const UniqueFd>(fd);
  CachedFolder& slot = cached_folders[next_cached_folder];
  next_cached_folder = (next_cached_folder + 1) % kCachedFolders;
  slot.owner = id_;
  slot.generation = generation;
  slot.path = key;
  slot.fd = shared;
  return shared;
}

AtPath Anchors::Locate(const std::string& path, Parent parent) const {
  AtPath at;
  if (path.find('\0') != std::string::npos) {
    at.error_ = EINVAL;  // the system calls would see a shorter path than the one meant
    return at;
  }
  const auto as_it_stands = [&] {
    if (parent == Parent::kAsItStands) {
      at.name_ = path;
      return at;
    }
    const std::string trimmed = WithoutTrailingSeparator(path);
    const std::string folder = FolderOf(trimmed);
    UniqueFd fd(open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      at.error_ = errno;
      return at;
    }
    at.folder_ = std::make_shared<const UniqueFd>(std::move(fd));
    at.name_ = FileNameOf(trimmed);
    return at;
  };
  if (path.empty() || path[0] != kSeparator) return as_it_stands();
  bool dotdot = false;
  const std::string normalized = Normalize(path, &dotdot);
  std::string rel;
  SharedFd root;
  if (Find(normalized, &rel, &root) == nullptr || rel.empty()) return as_it_stands();
  at.anchored_ = true;
  if (dotdot) {
    at.error_ = EINVAL;
    return at;
  }
  if (!root) {
    at.error_ = ENOENT;
    return at;
  }
  const size_t slash = rel.rfind(kSeparator);
  if (slash == std::string::npos) {
    at.folder_ = root;
    at.name_ = rel;
    return at;
  }
  int error = 0;
  at.folder_ = OpenBeneath(root, rel.substr(0, slash), &error);
  if (!at.folder_) {
    at.error_ = error;
    return at;
  }
  at.name_ = rel.substr(slash + 1);
  return at;
}

UniqueFd Anchors::OpenFolder(const std::string& path, int* error) const {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  *error = 0;
  if (path.find('\0') != std::string::npos) {
    *error = EINVAL;
    return UniqueFd();
  }
  if (!path.empty() && path[0] == kSeparator) {
    bool dotdot = false;
    const std::string normalized = Normalize(path, &dotdot);
    std::string rel;
    SharedFd root;
    if (Find(normalized, &rel, &root) != nullptr && rel.empty() && root) {
      UniqueFd fd(openat(root->get(), ".", kFlags));
      if (!fd) *error = errno;
      return fd;
    }
  }
  const AtPath at = Locate(path);
  if (at.Error() != 0) {
    *error = at.Error();
    return UniqueFd();
  }
  UniqueFd fd(openat(at.Dir(), at.Name(), kFlags | (at.Anchored() ? O_NOFOLLOW : 0)));
  if (!fd) *error = errno;
  return fd;
}

void Anchors::FoldersChanged(const std::string& path) {
  generation_.fetch_add(1);
  if (path.empty() || path[0] != kSeparator) return;
  bool dotdot = false;
  const std::string normalized = Normalize(path, &dotdot);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Root& r : roots_) {
    const bool below = r.path.size() > normalized.size() &&
                       r.path.compare(0, normalized.size(), normalized) == 0 &&
                       r.path[normalized.size()] == kSeparator;
    if (r.path == normalized || below) r.fd.reset();
  }
}

}  // namespace qv::platform
