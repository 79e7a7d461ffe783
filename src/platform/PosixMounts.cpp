// PosixPlatform: free space and the mount table, which stands in for the drives of the
// program's design (a mount point plays the drive root).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/LateRelease.h"
#include "platform/PathNames.h"
#include "platform/PosixAnchors.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

// File systems that hold no user files (kernel interfaces, memory-only and image mounts).
constexpr std::string_view kPseudoTypes[] = {
    "proc",      "sysfs",   "cgroup",      "cgroup2",  "devpts",      "devtmpfs",   "securityfs",
    "debugfs",   "tracefs", "pstore",      "bpf",      "configfs",    "fusectl",    "mqueue",
    "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "selinuxfs",   "rpc_pipefs", "nsfs",
    "tmpfs",     "ramfs",   "overlay",     "squashfs", "fuse.portal", "fuse.lxcfs", "nfsd",
};

// File systems reached over a network.
constexpr std::string_view kNetworkTypes[] = {
    "nfs",
    "nfs4",
    "cifs",
    "smb3",
    "smbfs",
    "sshfs",
    "fuse.sshfs",
    "fuse.gvfsd-fuse",
    "fuse.rclone",
    "fuse.s3fs",
    "davfs",
    "fuse.davfs2",
    "9p",
    "afs",
    "ceph",
    "glusterfs",
    "fuse.glusterfs",
    "lustre",
};

// Folders under which mounts are never a place for the user's files.
constexpr std::string_view kSystemFolders[] = {"/proc/", "/sys/", "/dev/"};

bool Contains(const auto& table, std::string_view value) {
  return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

// Mount table fields escape blanks and backslashes as octal ("\040").
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits(text.substr(i + 1, 3));
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

struct MountRow {
  MountInfo info;
  // The mount's own options and the file system's, each between commas (",rw,nocase,").
  std::string options;
  unsigned major = 0;
  unsigned minor = 0;
};

// Every row of /proc/self/mountinfo, in mount order.
std::vector<MountRow> ReadMountTableNow() {
  std::vector<MountRow> rows;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super
    std::istringstream fields(line);
    std::string id, parent, dev, root, mount_point, options, word;
    if (!(fields >> id >> parent >> dev >> root >> mount_point >> options)) continue;
    while (fields >> word && word != "-") {
    }
    std::string type, source;
    if (!(fields >> type >> source)) continue;
    MountRow row;
    row.info.mount_point = WithTrailingSeparator(Unescape(mount_point));
    row.info.fs_type = type;
    row.info.source = Unescape(source);
    row.info.network = Contains(kNetworkTypes, type) || type.rfind("nfs", 0) == 0;
    std::string super;
    fields >> super;
    row.options = "," + options + "," + super + ",";
    std::sscanf(dev.c_str(), "%u:%u", &row.major, &row.minor);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The mount table, read again at most once a second: a run asks for the mount point of
// every folder it visits, and mounts change far more rarely than that.
const std::vector<MountRow>& ReadMountTable() {
  using Clock = std::chrono::steady_clock;
  static std::vector<MountRow> cached;
  static Clock::time_point read_at;
  static bool have = false;
  const Clock::time_point now = Clock::now();
  if (!have || now - read_at > std::chrono::seconds(1)) {
    cached = ReadMountTableNow();
    read_at = now;
    have = true;
  }
  return cached;
}

// The path made canonical, or that of its nearest existing parent with the rest appended.
std::string CanonicalOrParent(const std::string& path) {
  std::string probe = WithoutTrailingSeparator(path);
  std::string rest;
  for (;;) {
    char buf[PATH_MAX];
    if (realpath(probe.c_str(), buf) != nullptr) return WithTrailingSeparator(buf) + rest;
    const std::string parent = FolderOf(probe);
    if (parent.empty() || parent == probe) return "/";
    rest = FileNameOf(probe) + (rest.empty() ? "" : "/" + rest);
    probe = WithoutTrailingSeparator(parent);
  }
}

// The row of the file system holding path: the last-mounted row with the longest mount
// point that begins the path (later mounts hide earlier ones at the same place).
const MountRow* RowFor(const std::vector<MountRow>& rows, const std::string& path) {
  const std::string canonical = CanonicalOrParent(path);
  const MountRow* best = nullptr;
  for (const MountRow& row : rows) {
    const std::string& mp = row.info.mount_point;
    if (canonical.compare(0, mp.size(), mp) != 0) continue;
    if (best == nullptr || mp.size() >= best->info.mount_point.size()) best = &row;
  }
  return best;
}

bool IsUserMount(const MountRow& row) {
  const std::string& mp = row.info.mount_point;
  if (Contains(kPseudoTypes, row.info.fs_type)) return false;
  for (std::string_view folder : kSystemFolders) {
    if (mp.compare(0, folder.size(), folder) == 0) return false;
  }
  struct stat st;
  // Bind mounts of single files (containers mount /etc/hosts so) are no drives.
  return stat(mp.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether a name of the folder at fd is found under its name with the case of its letters
// swapped, as the same file, while no entry of that swapped name is listed. Looks at the
// first few names with letters only; false when none can tell.
bool FindsSwappedCase(int fd) {
  const int copy = dup(fd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return false;
  }
  std::vector<std::pair<std::string, ino_t>> names;
  while (const dirent* e = readdir(dir)) {
    if (names.size() >= 256) break;
    names.emplace_back(e->d_name, e->d_ino);
  }
  closedir(dir);
  int tried = 0;
  for (const auto& [name, ino] : names) {
    if (name == "." || name == "..") continue;
    std::string swapped = name;
    bool letters = false;
    for (char& c : swapped) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
        letters = true;
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
        letters = true;
      }
    }
    if (!letters) continue;
    const bool listed = std::any_of(names.begin(), names.end(),
                                    [&](const auto& other) { return other.first == swapped; });
    if (listed) continue;
    struct stat st;
    if (fstatat(fd, swapped.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (++tried >= 4) break;
  }
  return false;
}

}  // namespace

std::string PosixPlatform::ResolvedPath(const std::string& path) { return CanonicalOrParent(path); }

int64_t PosixPlatform::FreeSpace(const std::string& path) {
  struct statvfs vfs;
  if (path.empty() || statvfs(path.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t PosixPlatform::FreeSpaceSettled(const std::string& path) {
  SettleReleases();
  return FreeSpace(path);
}

std::vector<MountInfo> PosixPlatform::MountPoints() {
  std::vector<MountInfo> result;
  const std::vector<MountRow>& rows = ReadMountTable();
  MountInfo root{"/", "", "", false};
  if (const MountRow* row = RowFor(rows, "/")) root = row->info;
  result.push_back(root);
  for (const MountRow& row : rows) {
    if (row.info.mount_point == "/" || !IsUserMount(row)) continue;
    const bool seen = std::any_of(result.begin(), result.end(), [&](const MountInfo& m) {
      return m.mount_point == row.info.mount_point;
    });
    if (!seen) result.push_back(row.info);
  }
  std::sort(result.begin() + 1, result.end(),
            [](const MountInfo& a, const MountInfo& b) { return a.mount_point < b.mount_point; });
  return result;
}

std::vector<std::string> PosixPlatform::MountPointsBelow(const std::string& folder) {
  std::vector<std::string> below;
  const std::string top = WithTrailingSeparator(CanonicalOrParent(folder));
  for (const MountRow& row : ReadMountTableNow()) {
    const std::string& m = row.info.mount_point;
    if (m.size() <= top.size() || m.compare(0, top.size(), top) != 0) continue;
    const std::string bare = WithoutTrailingSeparator(m);
    if (std::find(below.begin(), below.end(), bare) == below.end()) below.push_back(bare);
  }
  return below;
}

std::string PosixPlatform::MountPointOf(const std::string& path) {
  const std::vector<MountRow>& rows = ReadMountTable();
  // A folder on a file system mounted once is known by its device alone: one look instead
  // of resolving every component of the path (a run asks this for each folder it visits).
  // Files, and file systems mounted at several places, go by the resolved path.
  struct stat st;
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const MountRow* only = nullptr;
    int matches = 0;
    for (const MountRow& row : rows) {
      if (makedev(row.major, row.minor) != st.st_dev) continue;
      only = &row;
      ++matches;
    }
    if (matches == 1) return only->info.mount_point;
  }
  const MountRow* row = RowFor(rows, path);
  return row == nullptr ? "/" : row->info.mount_point;
}

bool PosixPlatform::SameFileSystem(const std::string& a, const std::string& b) {
  // Below a run's root through the anchors, where a link is looked at, never followed.
  const auto device = [this](const std::string& path, dev_t* dev) {
    const AtPath at = anchors_->Locate(WithoutTrailingSeparator(path));
    struct stat st;
    if (at.Error() != 0) return false;
    const int flags = at.Anchored() ? AT_SYMLINK_NOFOLLOW : 0;
    const bool found = at.Anchored() ? fstatat(at.Dir(), at.Name(), &st, flags) == 0
                                     : stat(path.c_str(), &st) == 0;
    if (found) *dev = st.st_dev;
    return found;
  };
  dev_t da = 0, db = 0;
  return device(a, &da) && device(b, &db) && da == db;
}

bool PosixPlatform::IsNetworkFileSystem(const std::string& path) {
  const std::vector<MountRow>& rows = ReadMountTable();
  const MountRow* row = RowFor(rows, path);
  return row != nullptr && row->info.network;
}

bool PosixPlatform::IsRemovable(const std::string& path) {
  struct stat st;
  if (stat(CanonicalOrParent(path).c_str(), &st) != 0) return false;
  // The block device behind the file system; a partition's "removable" flag sits on the
  // whole disk, one folder up.
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  char buf[PATH_MAX];
  if (realpath(link.c_str(), buf) == nullptr) return false;
  std::string device = buf;
  struct stat probe;
  if (stat((device + "/partition").c_str(), &probe) == 0) device = FolderOf(device);
  device = WithTrailingSeparator(device);
  if (ReadFirstLine(device + "removable") == "1") return true;
  // USB disks often call themselves fixed; being on the USB bus is the better hint.
  return device.find("/usb") != std::string::npos;
}

bool PosixPlatform::NamesIgnoreCase(const std::string& path) {
  // Magic numbers of the file systems that fold letter case (statfs(2)).
  constexpr int64_t kMsdos = 0x4d44;
  constexpr int64_t kExfat = 0x2011BAB0;
  constexpr int64_t kNtfs3 = 0x7366746e;
  constexpr int64_t kNtfs = 0x5346544e;
  constexpr int64_t kCifs = 0xFF534D42;
  constexpr int64_t kSmb2 = 0xFE534D42;
  constexpr unsigned kCasefoldFlag = 0x40000000;  // FS_CASEFOLD_FL
  int error = 0;
  const UniqueFd folder = anchors_->OpenFolder(WithoutTrailingSeparator(path), &error);
  if (!folder) return false;
  struct statfs fs;
  if (fstatfs(folder.get(), &fs) != 0) return false;
  const int64_t type = static_cast<int64_t>(fs.f_type) & 0xFFFFFFFF;
  if (type == kMsdos || type == kExfat) return true;
  if (type == kNtfs3 || type == kNtfs || type == kCifs || type == kSmb2) {
    // Case-sensitive unless mounted with "nocase" (the Linux drivers' default).
    struct stat st;
    if (fstat(folder.get(), &st) != 0) return false;
    for (const MountRow& row : ReadMountTable()) {
      if (makedev(row.major, row.minor) == st.st_dev &&
          row.options.find(",nocase,") != std::string::npos)
        return true;
    }
    // A share's server may fold case whatever the client was told (a Windows server does):
    // the folder says so when a name of it is found again with its letters' case swapped.
    return (type == kCifs || type == kSmb2) && FindsSwappedCase(folder.get());
  }
  // A folder of ext4, f2fs or tmpfs may fold case by itself (chattr +F).
  int flags = 0;
  return ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
         (static_cast<unsigned>(flags) & kCasefoldFlag) != 0;
}

}  // namespace qv::platform
