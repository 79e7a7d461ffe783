// How PosixPlatform reaches a path: below an anchored folder (a root of the run's trees)
// from that folder's descriptor, one component at a time and never through a link; below
// no anchor as the path stands. Not part of the layer's interface.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PosixSupport.h"

namespace qv::platform {

// A shared descriptor: a writer or a copy made ahead keeps its folder's descriptor for as
// long as it lives, whoever else drops it meanwhile.
using SharedFd = std::shared_ptr<const UniqueFd>;

// Where a path's entry lies: a descriptor of the folder holding it and its name in that
// folder. Below no anchor (and for an anchored root itself) the folder is AT_FDCWD and the
// name is the whole path, unless the folder was asked to be opened.
class AtPath {
 public:
  int Dir() const;
  const char* Name() const { return name_.c_str(); }
  const std::string& NameText() const { return name_; }
  // The folder could not be reached: ELOOP or ENOTDIR for a link where a folder was
  // expected, ENOENT, EACCES, EINVAL for a path holding a NUL byte or "..".
  int Error() const { return error_; }
  bool Anchored() const { return anchored_; }
  // The descriptor itself, to keep (null at AT_FDCWD).
  const SharedFd& Folder() const { return folder_; }

 private:
  friend class Anchors;
  SharedFd folder_;
  std::string name_;
  int error_ = 0;
  bool anchored_ = false;
};

class Anchors {
 public:
  Anchors();
  Anchors(const Anchors&) = delete;
  Anchors& operator=(const Anchors&) = delete;

  // Adds a root; its folder is opened now when it exists (a link at the root itself is
  // followed this once), else at the first path below it that is asked for.
  int Add(const std::string& path);
  // Adds a root at path whose folder the caller opened itself (never through a link at path:
  // when it must be opened again, after a folder above it changed, it is opened from its
  // parent's descriptor without following a link). A root anchored already keeps its own.
  int AddOpened(const std::string& path, UniqueFd fd);
  // Adds a root as Add does, but only when the folder opened now is the one given by device
  // and inode (the folder a run worked in): ESTALE, and nothing added, otherwise.
  int AddSame(const std::string& path, uint64_t device, uint64_t inode);
  // The device and inode of the folder an anchored root's descriptor holds (opened now if it
  // was not yet); errno when path is no root or its folder cannot be opened.
  int RootIdentity(const std::string& path, uint64_t* device, uint64_t* inode) const;
  void Clear();

  enum class Parent {
    kAsItStands,  // below no anchor: AT_FDCWD and the whole path
    kOpen,        // below no anchor: the parent folder opened by its path
  };
  // The folder and name of path's last component (a trailing separator is ignored).
  AtPath Locate(const std::string& path, Parent parent = Parent::kAsItStands) const;

  // The folder at path opened for reading its entries; below an anchor never through a
  // link, the anchored root itself through its descriptor. errno on failure (the fd empty).
  UniqueFd OpenFolder(const std::string& path, int* error) const;

  // A folder at or below path was removed or renamed by us: descriptors looked up before
  // may name a folder that is gone, and an anchored root there is opened anew when next
  // needed.
  void FoldersChanged(const std::string& path);

 private:
  struct Root {
    std::string path;  // normalized, without a trailing separator ("" for "/")
    SharedFd fd;       // null until the folder could be opened
    bool no_follow = false;  // opened again from its parent, never through a link at it
  };
  // The anchor that holds path (the longest root), opened if it can be; the path relative
  // to it in rel. Null when none.
  const Root* Find(const std::string& normalized, std::string* rel, SharedFd* fd) const;
  // Adds a root at path with the folder opened for it; a root anchored already keeps its own.
  int AddWithFolder(const std::string& path, UniqueFd fd, bool no_follow);
  SharedFd OpenBeneath(const SharedFd& root, const std::string& rel_folder, int* error) const;

  const uint64_t id_;
  mutable std::mutex mutex_;
  mutable std::vector<Root> roots_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace qv::platform
