// PosixPlatform: listing folders, single entries, times, permissions and attribute letters.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/LateRelease.h"
#include "platform/ListAhead.h"
#include "platform/PathNames.h"
#include "platform/PosixAnchors.h"
#include "platform/PosixPlatform.h"
#include "platform/PosixSupport.h"

namespace qv::platform {

DirEntry EntryFromStat(std::string name, const struct stat& st) {
  DirEntry entry;
  entry.name = std::move(name);
  if (S_ISREG(st.st_mode)) {
    entry.kind = EntryKind::kFile;
  } else if (S_ISDIR(st.st_mode)) {
    entry.kind = EntryKind::kFolder;
  } else {
    entry.kind = EntryKind::kOther;
    entry.link = S_ISLNK(st.st_mode);
  }
  entry.size = entry.kind == EntryKind::kFile || entry.link ? static_cast<int64_t>(st.st_size) : 0;
  entry.allocated = entry.kind == EntryKind::kFile
                        ? std::min<int64_t>(entry.size, int64_t(st.st_blocks) * 512)
                        : 0;
  entry.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const DosTimeResult dos = PackDosTimeNs(entry.mtime_ns);
  entry.dos_time = dos.value;
  entry.dos_status = dos.status;
  entry.mode = st.st_mode & 07777;
  entry.attr_letters = AttrLettersFor(entry.name, entry.kind, entry.mode);
  entry.device = static_cast<uint64_t>(st.st_dev);
  entry.inode = static_cast<uint64_t>(st.st_ino);
  entry.change_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return entry;
}

namespace {

// One entry as the kernel hands it over.
struct RawEntry {
  const char* d_name;
  unsigned char d_type;
};

// The layout getdents64 fills (glibc declares no type for it).
struct KernelDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Reads a folder's entries (without "." and ".."), calling `take(dir_fd, entry)` for each;
// `take` returns an errno to end the reading with, or 0. Then, on the same descriptor,
// `then(dir_fd)`, which may also return an errno. The errno of the first failure.
// The entries come straight from getdents64 on the one descriptor that also serves
// fstatat: a folder costs an open, its reads and a close, nothing more.
template <typename Take, typename Then>
int ReadFolder(const Anchors& anchors, const std::string& path, Take take, Then then) {
  int open_error = 0;
  UniqueFd dir_fd = anchors.OpenFolder(path, &open_error);
  if (!dir_fd) return open_error;
  alignas(KernelDirent64) char buf[32768];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir_fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return then(dir_fd.get());
    for (long pos = 0; pos < n;) {
      const auto* ent = reinterpret_cast<const KernelDirent64*>(buf + pos);
      pos += ent->d_reclen;
      const char* name = ent->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      const int error = take(dir_fd.get(), RawEntry{name, ent->d_type});
      if (error != 0) return error;
    }
  }
}

template <typename Take>
int ReadFolder(const Anchors& anchors, const std::string& path, Take take) {
  return ReadFolder(anchors, path, take, [](int) { return 0; });
}

// A folder of this many entries or more has them looked up on several threads at once: the
// kernel's look-ups of names in one folder run side by side, and a folder of a hundred
// thousand files is otherwise a quarter of a second of waiting on one core.
constexpr size_t kEntriesPerThread = 8192;
constexpr unsigned kMostThreadsPerFolder = 4;

// The names of a folder as read, one after the other (each ends with a NUL).
struct NameList {
  std::string bytes;
  std::vector<size_t> starts;
  size_t Count() const { return starts.size(); }
  const char* At(size_t i) const { return bytes.data() + starts[i]; }
  size_t Length(size_t i) const {
    return (i + 1 < starts.size() ? starts[i + 1] : bytes.size()) - starts[i] - 1;
  }
};

// Looks up entries [from, to) of `names` into their places in `entries`; an entry removed
// since the folder was read is marked in `gone`. The index and errno of the first failure
// among them, or (to, 0).
std::pair<size_t, int> StatRange(int dir_fd, const NameList& names, size_t from, size_t to,
                                 std::vector<DirEntry>& entries, std::vector<char>& gone) {
  for (size_t i = from; i < to; ++i) {
    struct stat st;
    if (fstatat(dir_fd, names.At(i), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {  // removed while we read the folder
        gone[i] = 1;
        continue;
      }
      return {i, errno};
    }
    entries[i] = EntryFromStat(std::string(names.At(i), names.Length(i)), st);
  }
  return {to, 0};
}

// The entries of the names in their order, looked up on up to kMostThreadsPerFolder threads
// for a large folder; the errno of the first entry (in order) that could not be looked up.
int StatAll(int dir_fd, const NameList& names, std::vector<DirEntry>* out) {
  const size_t n = names.Count();
  std::vector<DirEntry> entries(n);
  std::vector<char> gone(n, 0);
  // (The count of cores is read from the system once: asking costs a file read each time.)
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts =
      n < 2 * kEntriesPerThread
          ? 1
          : std::max<size_t>(1, std::min<size_t>({n / kEntriesPerThread, kMostThreadsPerFolder,
                                                  cores}));
  std::vector<std::pair<size_t, int>> results(parts);
  auto range = [&](size_t part) {
    results[part] =
        StatRange(dir_fd, names, n * part / parts, n * (part + 1) / parts, entries, gone);
  };
  std::vector<std::thread> helpers;
  for (size_t part = 1; part < parts; ++part) {
    try {
      helpers.emplace_back(range, part);
    } catch (const std::system_error&) {
      range(part);  // no thread to be had: this one does the part itself
    }
  }
  range(0);
  for (std::thread& helper : helpers) helper.join();
  for (const auto& [index, error] : results) {
    if (error != 0) return error;
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (gone[i]) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  *out = std::move(entries);
  return 0;
}

}  // namespace

Result<std::vector<DirEntry>> ListFolderNow(const Anchors& anchors, const std::string& path) {
  using R = Result<std::vector<DirEntry>>;
  // The names first, then their entries, each in its place: the listing keeps the folder's
  // order whichever thread looked an entry up, and is made in one piece of the right size.
  NameList names;
  std::vector<DirEntry> entries;
  const int error = ReadFolder(
      anchors, path,
      [&](int, const RawEntry& ent) {
        names.starts.push_back(names.bytes.size());
        names.bytes.append(ent.d_name);
        names.bytes.push_back('\0');
        return 0;
      },
      [&](int dir_fd) { return StatAll(dir_fd, names, &entries); });
  if (error != 0) return R::Fail(error);
  return R::Ok(std::move(entries));
}

Result<std::vector<DirEntry>> PosixPlatform::ListFolder(const std::string& path) {
  if (std::optional<ListAhead::Listing> made = ahead_->Take(path)) return std::move(*made);
  return ListFolderNow(*anchors_, path);
}

void PosixPlatform::PrefetchListings(const std::vector<std::string>& folders) {
  ahead_->Want(folders);
}

void PosixPlatform::DropPrefetchedListings() { ahead_->Forget(); }

void PosixPlatform::Changed(const std::string& path) { ahead_->Changed(path); }

void PosixPlatform::ChangedEntry(const std::string& path) { ahead_->ChangedEntry(path); }

void PosixPlatform::ChangedTree(const std::string& path) { ahead_->ChangedTree(path); }

Result<std::vector<std::string>> PosixPlatform::ListSubFolders(const std::string& path) {
  if (std::optional<ListAhead::Names> made = ahead_->TakeSubFolders(path)) return std::move(*made);
  return ListSubFoldersNow(*anchors_, path);
}

void PosixPlatform::PrefetchFolderTree(const std::string& root, bool hidden_folders) {
  ahead_->WantTree(root, hidden_folders);
}

Result<std::vector<std::string>> ListSubFoldersNow(const Anchors& anchors,
                                                   const std::string& path) {
  using R = Result<std::vector<std::string>>;
  std::vector<std::string> names;
  const int error = ReadFolder(anchors, path, [&](int dir_fd, const RawEntry& ent) {
    bool folder = ent.d_type == DT_DIR;
    if (ent.d_type == DT_UNKNOWN) {
      // Not every file system tells the kind in the folder itself.
      struct stat st;
      folder = fstatat(dir_fd, ent.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) names.emplace_back(ent.d_name);
    return 0;
  });
  if (error != 0) return R::Fail(error);
  return R::Ok(std::move(names));
}

namespace {

// lstat through the anchors; errno or 0.
int StatNoFollow(const Anchors& anchors, const std::string& path, struct stat* st) {
  const AtPath at = anchors.Locate(path);
  if (at.Error() != 0) return at.Error();
  return fstatat(at.Dir(), at.Name(), st, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
}

}  // namespace

Result<DirEntry> PosixPlatform::Stat(const std::string& path) {
  struct stat st;
  const std::string trimmed = WithoutTrailingSeparator(path);
  if (const int error = StatNoFollow(*anchors_, trimmed, &st)) return Result<DirEntry>::Fail(error);
  return Result<DirEntry>::Ok(EntryFromStat(FileNameOf(trimmed), st));
}

Result<FileIdentity> PosixPlatform::Identity(const std::string& path, Follow follow) {
  struct stat st;
  if (path.find('\0') != std::string::npos) return Result<FileIdentity>::Fail(EINVAL);
  if (follow == Follow::kYes) {
    if (stat(path.c_str(), &st) != 0) return Result<FileIdentity>::Fail(errno);
  } else if (const int error = StatNoFollow(*anchors_, WithoutTrailingSeparator(path), &st)) {
    return Result<FileIdentity>::Fail(error);
  }
  return Result<FileIdentity>::Ok(
      FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

bool PosixPlatform::FileExists(const std::string& path) {
  struct stat st;
  return StatNoFollow(*anchors_, path, &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixPlatform::FolderExists(const std::string& path) {
  if (path.empty()) return false;
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return false;
  struct stat st;
  // Below an anchored root only a real folder counts: a link there is never followed.
  const int flags = at.Anchored() ? AT_SYMLINK_NOFOLLOW : 0;
  return fstatat(at.Dir(), at.Name(), &st, flags) == 0 && S_ISDIR(st.st_mode);
}

bool PosixPlatform::IsRealFolder(const std::string& path) {
  struct stat st;
  const std::string trimmed = WithoutTrailingSeparator(path);
  return !trimmed.empty() && StatNoFollow(*anchors_, trimmed, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PosixPlatform::CurrentFolder() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return WithTrailingSeparator(buf);
}

int PosixPlatform::SetFileTime(const std::string& path, int64_t mtime_ns) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = TimespecFromNs(mtime_ns);
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return at.Error();
  const int result = utimensat(at.Dir(), at.Name(), times, AT_SYMLINK_NOFOLLOW) != 0 ? errno : kOk;
  ChangedEntry(path);
  return result;
}

namespace {

// chmod that never acts through a link: the entry must be a file or folder.
int ChmodNoFollow(const AtPath& at, mode_t mode) {
  if (at.Error() != 0) return at.Error();
  struct stat st;
  if (fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (fchmodat(at.Dir(), at.Name(), mode, AT_SYMLINK_NOFOLLOW) == 0) return kOk;
  // Older C libraries cannot combine the flag with chmod; the look above settled the kind.
  if (errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  if (fchmodat(at.Dir(), at.Name(), mode, 0) != 0) return errno;
  return kOk;
}

}  // namespace

int PosixPlatform::SetPermissions(const std::string& path, uint32_t mode) {
  const int result = ChmodNoFollow(anchors_->Locate(path), static_cast<mode_t>(mode & 0777));
  ChangedEntry(path);
  return result;
}

Result<std::string> PosixPlatform::GetAttrLetters(const std::string& path) {
  const Result<DirEntry> entry = Stat(path);
  if (!entry) return Result<std::string>::Fail(entry.error);
  return Result<std::string>::Ok(entry.value.attr_letters);
}

int PosixPlatform::SetAttrLetters(const std::string& path, std::string_view letters) {
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return at.Error();
  struct stat st;
  if (fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  mode_t mode = st.st_mode & 07777;
  if (letters.find('r') != std::string_view::npos) {
    mode &= ~mode_t(0222);
  } else {
    mode |= S_IWUSR;
  }
  if (mode == (st.st_mode & 07777)) return kOk;
  const int result = ChmodNoFollow(at, mode);
  ChangedEntry(path);
  return result;
}

bool PosixPlatform::IsExecutable(const std::string& path) {
  if (!FileExists(path)) return false;
  const AtPath at = anchors_->Locate(path);
  return at.Error() == 0 && faccessat(at.Dir(), at.Name(), X_OK, 0) == 0;
}

int PosixPlatform::DeleteFile(const std::string& path) {
  const AtPath at = anchors_->Locate(WithoutTrailingSeparator(path));
  if (at.Error() != 0) return at.Error();
  // The file's blocks are freed off this thread, when the hold on it is closed.
  const int hold = HoldForRelease(at.Dir(), at.Name());
  const int result = unlinkat(at.Dir(), at.Name(), 0) != 0 ? errno : kOk;
  ReleaseLater(hold);
  ChangedEntry(path);
  return result;
}

int PosixPlatform::CreateFolder(const std::string& path) {
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return at.Error();
  const int result = mkdirat(at.Dir(), at.Name(), 0777) != 0 ? errno : kOk;
  Changed(path);
  return result;
}

int PosixPlatform::RemoveFolder(const std::string& path) {
  // rmdir would follow a trailing "/" through a link; refuse links outright.
  const std::string trimmed = WithoutTrailingSeparator(path);
  const AtPath at = anchors_->Locate(trimmed);
  if (at.Error() != 0) return at.Error();
  struct stat st;
  if (fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  const int result = unlinkat(at.Dir(), at.Name(), AT_REMOVEDIR) != 0 ? errno : kOk;
  if (result == kOk) anchors_->FoldersChanged(trimmed);
  ChangedTree(trimmed);
  return result;
}

int PosixPlatform::Rename(const std::string& from, const std::string& to) {
  const AtPath at_from = anchors_->Locate(WithoutTrailingSeparator(from));
  if (at_from.Error() != 0) return at_from.Error();
  const AtPath at_to = anchors_->Locate(WithoutTrailingSeparator(to));
  if (at_to.Error() != 0) return at_to.Error();
  const int result =
      renameat(at_from.Dir(), at_from.Name(), at_to.Dir(), at_to.Name()) != 0 ? errno : kOk;
  if (result == kOk) {
    anchors_->FoldersChanged(WithoutTrailingSeparator(from));
    anchors_->FoldersChanged(WithoutTrailingSeparator(to));
  }
  ChangedTree(from);
  ChangedTree(to);
  return result;
}

}  // namespace qv::platform
