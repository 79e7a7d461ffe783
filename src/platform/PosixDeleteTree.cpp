// PosixPlatform::DeleteTree: removes a folder tree through descriptors opened relative to
// their parent, so that a link met anywhere is removed itself and a folder swapped for a
// link while we work cannot lead the delete out of the tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/PathNames.h"
#include "platform/PosixAnchors.h"
#include "platform/PosixPlatform.h"
#include "platform/PosixSupport.h"

namespace qv::platform {
namespace {

class TreeDeleter {
 public:
  TreeDeleter(dev_t device, const DeletedCallback& on_deleted)
      : device_(device), on_deleted_(on_deleted) {}

  // Deletes everything inside the open folder dir_fd, whose path (with a trailing "/") is
  // folder_path.
  void DeleteContents(int dir_fd, const std::string& folder_path) {
    std::vector<std::string> names;
    if (!ReadNames(dir_fd, folder_path, names)) return;
    for (const std::string& name : names) DeleteEntry(dir_fd, folder_path, name);
  }

  // Removes one entry of the open folder parent_fd.
  void DeleteEntry(int parent_fd, const std::string& folder_path, const std::string& name) {
    const std::string path = folder_path + name;
    struct stat st;
    if (fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) Fail(errno, path);
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (unlinkat(parent_fd, name.c_str(), 0) != 0) {
        if (errno != ENOENT) Fail(errno, path);
        return;
      }
      ++result_.files_deleted;
      Report(path, S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther);
      return;
    }
    const std::string sub_path = path + kSeparator;
    if (st.st_dev != device_) {  // another file system mounted inside the tree
      Fail(EXDEV, sub_path);
      return;
    }
    UniqueFd sub_fd(
        openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub_fd) {
      Fail(errno, sub_path);
      return;
    }
    struct stat opened;
    // The entry must still be the folder we looked at, not something put in its place.
    if (fstat(sub_fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
      Fail(EAGAIN, sub_path);
      return;
    }
    DeleteContents(sub_fd.get(), sub_path);
    sub_fd.Reset();
    RemoveFolderAt(parent_fd, name, sub_path);
  }

  void RemoveFolderAt(int parent_fd, const std::string& name, const std::string& path) {
    if (unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) {
      if (errno != ENOENT) Fail(errno, path);
      return;
    }
    ++result_.folders_deleted;
    Report(path, EntryKind::kFolder);
  }

  void Fail(int error, const std::string& path) {
    if (result_.error != kOk) return;
    result_.error = error;
    result_.error_path = path;
  }

  DeleteTreeResult& Outcome() { return result_; }

 private:
  bool ReadNames(int dir_fd, const std::string& folder_path, std::vector<std::string>& names) {
    // Names are read before anything is removed: removing entries while reading a folder
    // can make some file systems skip entries.
    const int list_fd = dup(dir_fd);
    if (list_fd < 0) {
      Fail(errno, folder_path);
      return false;
    }
    DIR* dir = fdopendir(list_fd);
    if (dir == nullptr) {
      Fail(errno, folder_path);
      close(list_fd);
      return false;
    }
    for (;;) {
      errno = 0;
      const dirent* ent = readdir(dir);
      if (ent == nullptr) {
        if (errno != 0) Fail(errno, folder_path);
        break;
      }
      const std::string_view name = ent->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return true;
  }

  void Report(const std::string& path, EntryKind kind) {
    if (on_deleted_) on_deleted_(path, kind);
  }

  dev_t device_;
  const DeletedCallback& on_deleted_;
  DeleteTreeResult result_;
};

DeleteTreeResult DeleteTreeAt(const Anchors& anchors, const std::string& path, bool keep_root,
                              const DeletedCallback& on_deleted) {
  DeleteTreeResult failed;
  const std::string root = WithoutTrailingSeparator(path);
  if (root.empty() || root == "/") {
    failed.error = EPERM;  // the whole file system is never a tree to delete
    failed.error_path = path;
    return failed;
  }
  const std::string parent = FolderOf(root).empty() ? "./" : FolderOf(root);
  const std::string name = FileNameOf(root);
  // The parent through the anchors: below a run's root no link on the way is followed.
  const AtPath at = anchors.Locate(root, Anchors::Parent::kOpen);
  if (at.Error() != 0) {
    failed.error = at.Error();
    failed.error_path = parent;
    return failed;
  }
  const int parent_fd = at.Dir();
  struct stat st;
  if (fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    failed.error = errno;
    failed.error_path = root;
    return failed;
  }
  TreeDeleter deleter(st.st_dev, on_deleted);
  if (!S_ISDIR(st.st_mode)) {
    if (keep_root) {
      deleter.Fail(ENOTDIR, root);
    } else {
      deleter.DeleteEntry(parent_fd, parent, name);
    }
    return deleter.Outcome();
  }
  if (!keep_root) {
    deleter.DeleteEntry(parent_fd, parent, name);
    return deleter.Outcome();
  }
  UniqueFd root_fd(
      openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root_fd) {
    deleter.Fail(errno, root + kSeparator);
    return deleter.Outcome();
  }
  deleter.DeleteContents(root_fd.get(), root + kSeparator);
  return deleter.Outcome();
}

}  // namespace

DeleteTreeResult PosixPlatform::DeleteTree(const std::string& path, bool keep_root,
                                           const DeletedCallback& on_deleted) {
  DeleteTreeResult result = DeleteTreeAt(*anchors_, path, keep_root, on_deleted);
  anchors_->FoldersChanged(WithoutTrailingSeparator(path));
  ChangedTree(path);
  return result;
}

}  // namespace qv::platform
