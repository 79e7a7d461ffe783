// PosixPlatform: reading files, writing them safely through a temporary sibling, copying
// between them, appending to logs.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/LateRelease.h"
#include "platform/PathNames.h"
#include "platform/ListAhead.h"
#include "platform/PosixAnchors.h"
#include "platform/PosixPlatform.h"
#include "platform/PosixSupport.h"

namespace qv::platform {
namespace {

constexpr int64_t kBufferSize = 64 * 1024;

// The process's umask, read once (umask can only be read by setting it).
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    const mode_t old = umask(022);
    umask(old);
    return old;
  }();
  return mask;
}

// Sets the modification time through the descriptor, leaving the access time; nothing
// without a time.
int SetModificationTime(int fd, std::optional<int64_t> mtime_ns) {
  if (!mtime_ns) return kOk;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = TimespecFromNs(*mtime_ns);
  return futimens(fd, times) != 0 ? errno : kOk;
}

// Whether a copy may stand in for what is at path: never for a folder (EISDIR), nor for a
// read-only file (EACCES), which is not replaced until its attributes are cleared.
int RefuseReplacing(int dir, const char* name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kOk;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return EACCES;
  return kOk;
}

// How an unnamed file gets its name: linkat with AT_EMPTY_PATH (needs CAP_DAC_READ_SEARCH
// before Linux 6.10) or through its /proc/self/fd link. Learnt from the first link made.
enum class LinkWay { kUnknown, kEmptyPath, kProc, kNeither };
std::atomic<LinkWay> link_way{LinkWay::kUnknown};

// Links the open unnamed file fd as name in the folder at dir_fd; 0 or an errno (EEXIST:
// something has that name).
int LinkUnnamed(int fd, int dir_fd, const char* name) {
  const LinkWay way = link_way.load(std::memory_order_relaxed);
  if (way == LinkWay::kNeither) return EOPNOTSUPP;
  if (way != LinkWay::kProc) {
    if (linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) {
      link_way.store(LinkWay::kEmptyPath, std::memory_order_relaxed);
      return kOk;
    }
    const int error = errno;
    if (way == LinkWay::kEmptyPath || (error != ENOENT && error != EPERM && error != EINVAL)) {
      return error;
    }
  }
  char proc_path[48];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc_path, dir_fd, name, AT_SYMLINK_FOLLOW) == 0) {
    link_way.store(LinkWay::kProc, std::memory_order_relaxed);
    return kOk;
  }
  const int error = errno;
  if (way == LinkWay::kUnknown && (error == ENOENT || error == EPERM) &&
      access("/proc/self/fd", F_OK) != 0) {
    // Neither way works here (no /proc): named temporaries from now on.
    link_way.store(LinkWay::kNeither, std::memory_order_relaxed);
    return EOPNOTSUPP;
  }
  return error;
}

class PosixReader : public FileReader {
 public:
  PosixReader(UniqueFd fd, std::string path, int64_t size, uint32_t mode)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size), mode_(mode) {}

  Result<int64_t> Read(char* buf, int64_t n) override {
    for (;;) {
      const ssize_t got = read(fd_.get(), buf, static_cast<size_t>(n));
      if (got >= 0) {
        pos_ += got;
        return Result<int64_t>::Ok(got);
      }
      if (errno != EINTR) return Result<int64_t>::Fail(errno);
    }
  }
  Result<int64_t> ReadAt(char* buf, int64_t n, int64_t offset) override {
    for (;;) {
      const ssize_t got = pread(fd_.get(), buf, static_cast<size_t>(n), offset);
      if (got >= 0) return Result<int64_t>::Ok(got);
      if (errno != EINTR) return Result<int64_t>::Fail(errno);
    }
  }
  // Bytes read so far (by Read and by the kernel copy).
  int64_t Position() const { return pos_; }
  void Advance(int64_t n) { pos_ += n; }
  int64_t Size() const override { return size_; }
  uint32_t Mode() const override { return mode_; }
  int64_t MtimeNs() override {
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  const std::string& Path() const override { return path_; }
  int64_t Allocated() const override {
    if (allocated_ < 0) {
      struct stat st;
      allocated_ = fstat(fd_.get(), &st) == 0 ? std::min<int64_t>(size_, int64_t(st.st_blocks) * 512)
                                              : size_;
    }
    return allocated_;
  }
  // Whether the copy looks for holes to skip: only in a file with fewer blocks than bytes,
  // and only while the file system answers SEEK_DATA.
  bool MayHaveHoles() const { return seek_holes_ && Allocated() < size_; }
  void NoHoles() { seek_holes_ = false; }
  int Fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::string path_;
  int64_t size_;
  uint32_t mode_;
  int64_t pos_ = 0;
  mutable int64_t allocated_ = -1;  // read when first asked for
  bool seek_holes_ = true;
};

class PosixWriter : public FileWriter {
 public:
  // dir: the folder of the final name (null: the names are whole paths); the names are in
  // that folder. temp_name is empty for an unnamed file.
  PosixWriter(UniqueFd fd, SharedFd dir, std::string final_path, std::string final_name,
              std::string temp_path, std::string temp_name, bool sync,
              std::shared_ptr<ListAhead> ahead)
      : fd_(std::move(fd)),
        dir_(std::move(dir)),
        final_path_(std::move(final_path)),
        final_name_(std::move(final_name)),
        temp_path_(std::move(temp_path)),
        temp_name_(std::move(temp_name)),
        sync_(sync),
        ahead_(std::move(ahead)) {}
  ~PosixWriter() override { Discard(); }

  int Write(const char* buf, int64_t n) override {
    if (!fd_) return EBADF;
    fresh_ = false;
    while (n > 0) {
      const ssize_t put = write(fd_.get(), buf, static_cast<size_t>(n));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      buf += put;
      n -= put;
    }
    return kOk;
  }

  int PrepareReadBack() override {
    if (!fd_) return EBADF;
    if (fdatasync(fd_.get()) != 0) return errno;
    // Clean pages only are dropped: hence the flush first.
    (void)posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_DONTNEED);
    return kOk;
  }

  Result<int64_t> ReadBackAt(char* buf, int64_t n, int64_t offset) override {
    if (!fd_) return Result<int64_t>::Fail(EBADF);
    for (;;) {
      const ssize_t got = pread(fd_.get(), buf, static_cast<size_t>(n), offset);
      if (got >= 0) return Result<int64_t>::Ok(got);
      if (errno != EINTR) return Result<int64_t>::Fail(errno);
    }
  }

  int WriteAt(const char* buf, int64_t n, int64_t offset) override {
    if (!fd_) return EBADF;
    fresh_ = false;
    while (n > 0) {
      const ssize_t put = pwrite(fd_.get(), buf, static_cast<size_t>(n), offset);
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      buf += put;
      n -= put;
      offset += put;
    }
    return kOk;
  }

  int Commit(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) override {
    if (unnamed_ && !prepared_ && !placed_) {
      // Linked under its name (or, when something stands there, under a temporary one that
      // is then renamed over it as for any prepared copy).
      unnamed_ = false;
      if (sync_ && fsync(fd_.get()) != 0) {
        const int error = errno;
        Discard();
        return error;
      }
      mode_t bits = 0666 & ~ProcessUmask();
      if (mode) bits = static_cast<mode_t>(*mode & 0777);
      struct stat old;
      if (!mode && fstatat(Dir(), final_name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(old.st_mode)) {
        bits = old.st_mode & 0777;
      }
      if (const int error = PrepareAnonymous(mtime_ns, bits)) {
        Discard();
        return error;
      }
      if (placed_) {
        done_ = true;
        return kOk;
      }
    }
    if (placed_) {
      // Already under its name: only bits or a time other than those written remain.
      const int error = FinishPlaced(mtime_ns, mode);
      if (error != kOk) Discard();
      return error;
    }
    if (!prepared_ && !fd_) return EBADF;
    const int error = prepared_ ? FinishPrepared(mtime_ns, mode) : Finish(mtime_ns, mode);
    if (error != kOk) Discard();
    return error;
  }

  // Writes the bits and the time and closes the temporary, so that Commit only renames.
  int Prepare(std::optional<int64_t> mtime_ns, uint32_t mode) {
    const mode_t bits = static_cast<mode_t>(mode & 0777);
    if (const int error = SetBitsTimeAndClose(bits, mtime_ns)) return error;
    prepared_ = true;
    prepared_bits_ = bits;
    prepared_time_ = mtime_ns;
    return kOk;
  }

  void Discard() override {
    if (!fd_ && done_) return;
    fd_.Reset();
    if (!done_ && placed_) {
      // Put in place ahead and never committed: the new file goes again, if it is still
      // the very file we put there.
      struct stat st;
      if (fstatat(Dir(), final_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          st.st_dev == placed_dev_ && st.st_ino == placed_ino_) {
        unlinkat(Dir(), final_name_.c_str(), 0);
      }
      if (ahead_) ahead_->ChangedEntry(final_path_);
    } else if (!done_ && !temp_name_.empty()) {  // an unnamed file has nothing to remove
      unlinkat(Dir(), temp_name_.c_str(), 0);
      if (ahead_) ahead_->ChangedEntry(temp_path_);
    }
    done_ = true;
  }

  // Finishes an unnamed file (made with O_TMPFILE in the target's folder) like Prepare, and
  // links it under the target's name in that folder; a new file thus never shows under its
  // name before it is complete, and nothing is left of it if the process dies. When
  // something stands there already, the file is linked under a temporary name instead and
  // stays prepared, unless that is a folder or a read-only file, which are never replaced.
  int PrepareAnonymous(std::optional<int64_t> mtime_ns, uint32_t mode) {
    const int dir_fd = Dir();
    const char* name = final_name_.c_str();
    const mode_t bits = static_cast<mode_t>(mode & 0777);
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return errno;
    // Made with the bits asked for; the umask or a default ACL of the folder may have taken
    // some away.
    if ((st.st_mode & 07777) != bits && fchmod(fd_.get(), bits) != 0) return errno;
    if (const int error = SetModificationTime(fd_.get(), mtime_ns)) return error;
    int linked = LinkUnnamed(fd_.get(), dir_fd, name);
    if (linked == kOk) {
      placed_ = true;
      placed_dev_ = st.st_dev;
      placed_ino_ = st.st_ino;
      if (ahead_) ahead_->ChangedEntry(final_path_);
    } else if (linked == EEXIST) {
      if (const int refused = RefuseReplacing(dir_fd, name)) return refused;
      if ((linked = LinkUnderTempName(dir_fd)) != kOk) return linked;
    } else {
      return linked;
    }
    prepared_ = true;
    prepared_bits_ = bits;
    prepared_time_ = mtime_ns;
    // A failing close can be the first report of a write that did not reach the disk.
    if (close(fd_.Release()) != 0 && errno != EINTR) {
      const int error = errno;
      Discard();
      return error;
    }
    return kOk;
  }

  // A prepared copy of a new file put under its name now, unless something stands there
  // (then it stays prepared and Commit renames as usual). Whether it was placed.
  bool PlaceAhead() {
    if (!prepared_ || placed_ || done_) return false;
    struct stat st;
    if (fstatat(Dir(), temp_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (renameat2(Dir(), temp_name_.c_str(), Dir(), final_name_.c_str(), RENAME_NOREPLACE) != 0) {
      return false;  // taken meanwhile, or a file system without the flag
    }
    placed_ = true;
    placed_dev_ = st.st_dev;
    placed_ino_ = st.st_ino;
    if (ahead_) ahead_->ChangedEntry(final_path_);
    return true;
  }

  const std::string& FinalPath() const override { return final_path_; }
  const std::string& TempPath() const override { return temp_path_; }
  int Fd() const { return fd_.get(); }
  int Dir() const { return dir_ ? dir_->get() : AT_FDCWD; }
  // Made with O_TMPFILE for a likely new file: Commit links it.
  void SetUnnamed() { unnamed_ = true; }

  // Nothing written yet: a copy may still start with the source's owner, attributes and a
  // clone of its extents. The first copy into the file takes that chance (or not).
  bool TakeFresh() { return std::exchange(fresh_, false); }
  // Bytes a clone already put in the file that the copy has not counted yet: handed out at
  // most max_bytes per chunk, so the gauge and the stop poll see the copy as usual.
  int64_t TakeCloned(int64_t max_bytes) {
    const int64_t n = std::min(cloned_, max_bytes);
    cloned_ -= n;
    return n;
  }
  void SetCloned(int64_t n) { cloned_ = n; }
  bool HasCloned() const { return cloned_ > 0; }
  // Some of the source's extended attributes or its ACL could not be given to the file.
  void SetAttributesLost() { attributes_lost_ = true; }
  bool AttributesLost() const { return attributes_lost_; }
  bool Placed() const { return placed_; }

 private:
  int Finish(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) {
    if (sync_ && fsync(fd_.get()) != 0) return errno;
    mode_t bits = 0666 & ~ProcessUmask();
    struct stat old;
    if (mode) {
      bits = static_cast<mode_t>(*mode & 0777);
    } else if (fstatat(Dir(), final_name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(old.st_mode)) {
      bits = old.st_mode & 0777;
    }
    if (const int error = SetBitsTimeAndClose(bits, mtime_ns)) return error;
    return Rename();
  }

  int SetBitsTimeAndClose(mode_t bits, std::optional<int64_t> mtime_ns) {
    if (fchmod(fd_.get(), bits) != 0) return errno;
    if (const int error = SetModificationTime(fd_.get(), mtime_ns)) return error;
    // A failing close can be the first report of a write that did not reach the disk.
    const int fd = fd_.Release();
    if (close(fd) != 0 && errno != EINTR) return errno;
    return kOk;
  }

  int FinishPrepared(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) {
    if (const int error = MendPrepared(temp_name_, mtime_ns, mode)) return error;
    return Rename();
  }

  int FinishPlaced(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) {
    if (const int error = MendPrepared(final_name_, mtime_ns, mode)) return error;
    done_ = true;
    return kOk;
  }

  // A prepared copy asked to commit with other bits or another time than it was written
  // with (the caller normally asks for the same): set them on our file of that name.
  int MendPrepared(const std::string& name, std::optional<int64_t> mtime_ns,
                   std::optional<uint32_t> mode) const {
    if (mode && static_cast<mode_t>(*mode & 0777) != prepared_bits_ &&
        fchmodat(Dir(), name.c_str(), static_cast<mode_t>(*mode & 0777), 0) != 0) {
      return errno;
    }
    if (mtime_ns != prepared_time_) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = mtime_ns ? TimespecFromNs(*mtime_ns) : timespec{0, UTIME_NOW};
      if (utimensat(Dir(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    }
    return kOk;
  }

  // Links the unnamed file under a fresh temporary name in its target's folder, at dir_fd.
  int LinkUnderTempName(int dir_fd) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name(kTempPrefix);
      for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
      name += kTempSuffix;
      const int linked = LinkUnnamed(fd_.get(), dir_fd, name.c_str());
      if (linked == EEXIST) continue;
      if (linked != kOk) return linked;
      temp_path_ = FolderOf(final_path_) + name;
      temp_name_ = dir_ ? name : temp_path_;
      if (ahead_) ahead_->ChangedEntry(temp_path_);
      return kOk;
    }
    return EEXIST;
  }

  int Rename() {
    // The file replaced is freed off this thread, when the hold on it is closed.
    const int hold = HoldForRelease(Dir(), final_name_.c_str());
    const int renamed =
        renameat(Dir(), temp_name_.c_str(), Dir(), final_name_.c_str()) != 0 ? errno : kOk;
    ReleaseLater(hold);
    if (ahead_) ahead_->ChangedEntry(final_path_);
    if (renamed != kOk) return renamed;
    done_ = true;
    return kOk;
  }

  UniqueFd fd_;
  SharedFd dir_;
  std::string final_path_;
  std::string final_name_;
  std::string temp_path_;
  std::string temp_name_;
  bool sync_;
  std::shared_ptr<ListAhead> ahead_;  // told of the temporary and of the final name
  bool done_ = false;
  bool prepared_ = false;  // written, closed, bits and time set: Commit renames
  mode_t prepared_bits_ = 0;
  std::optional<int64_t> prepared_time_;
  bool placed_ = false;  // prepared and already under its final name (a new file)
  bool unnamed_ = false;  // an unnamed file not yet linked (WriteOptions::likely_new)
  dev_t placed_dev_ = 0;
  ino_t placed_ino_ = 0;
  bool fresh_ = true;     // nothing written or copied into it yet
  int64_t cloned_ = 0;    // cloned bytes not yet counted by a chunk
  bool attributes_lost_ = false;
};

}  // namespace

Result<std::unique_ptr<FileReader>> PosixPlatform::OpenForRead(const std::string& path,
                                                               Follow follow) {
  using R = Result<std::unique_ptr<FileReader>>;
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;  // O_NONBLOCK: a fifo must not hang us
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return R::Fail(at.Error());
  // Below an anchored root a link is never followed, whatever the caller asks.
  if (follow == Follow::kNo || at.Anchored()) flags |= O_NOFOLLOW;
  UniqueFd fd(openat(at.Dir(), at.Name(), flags));
  if (!fd) return R::Fail(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return R::Fail(errno);
  if (S_ISDIR(st.st_mode)) return R::Fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return R::Fail(EINVAL);
  // O_NONBLOCK only guarded the open against a fifo: reads of a regular file ignore it.
  return R::Ok(std::make_unique<PosixReader>(std::move(fd), path, int64_t(st.st_size),
                                                uint32_t(st.st_mode & 07777)));
}

namespace {

// A temporary sibling of final_path to write the new content to; refused for a folder and
// for a read-only file (EACCES), which is never replaced before its letters are cleared.
Result<std::unique_ptr<PosixWriter>> MakeTempSibling(const Anchors& anchors,
                                                     const std::string& final_path,
                                                     const WriteOptions& options,
                                                     const std::shared_ptr<ListAhead>& ahead) {
  using R = Result<std::unique_ptr<PosixWriter>>;
  const std::string name = FileNameOf(final_path);
  if (name.empty() || final_path.back() == kSeparator) return R::Fail(EISDIR);
  // The writer works in the final name's folder through its descriptor from here on.
  const AtPath at = anchors.Locate(final_path, Anchors::Parent::kOpen);
  if (at.Error() != 0) return R::Fail(at.Error());
  if (const int refused = RefuseReplacing(at.Dir(), at.Name())) return R::Fail(refused);
  if (options.likely_new && link_way.load(std::memory_order_relaxed) != LinkWay::kNeither) {
    UniqueFd fd(openat(at.Dir(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) {
      auto writer = std::make_unique<PosixWriter>(std::move(fd), at.Folder(), final_path,
                                                   at.NameText(), std::string(), std::string(),
                                                   options.sync, ahead);
      writer->SetUnnamed();
      return R::Ok(std::move(writer));
    }
  }
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp_name(kTempPrefix);
    for (int i = 0; i < 6; ++i) temp_name += kLetters[random() % (sizeof(kLetters) - 1)];
    temp_name += kTempSuffix;
    UniqueFd fd(openat(at.Dir(), temp_name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno == EEXIST) continue;
      return R::Fail(errno);
    }
    std::string temp_path = FolderOf(final_path) + temp_name;
    if (ahead) ahead->ChangedEntry(temp_path);
    return R::Ok(std::make_unique<PosixWriter>(std::move(fd), at.Folder(), final_path,
                                               at.NameText(), std::move(temp_path),
                                               std::move(temp_name), options.sync, ahead));
  }
  return R::Fail(EEXIST);
}

}  // namespace

Result<std::unique_ptr<FileWriter>> PosixPlatform::CreateTempSibling(const std::string& final_path,
                                                                     const WriteOptions& options) {
  using R = Result<std::unique_ptr<FileWriter>>;
  auto made = MakeTempSibling(*anchors_, final_path, options, ahead_);
  if (!made) return R::Fail(made.error);
  return R::Ok(std::move(made.value));
}

Result<int64_t> CopyChunkByBuffer(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                                  bool* write_failed) {
  if (write_failed) *write_failed = false;
  std::vector<char> buf(static_cast<size_t>(std::min(max_bytes, kBufferSize)));
  int64_t copied = 0;
  while (copied < max_bytes) {
    const int64_t want = std::min<int64_t>(max_bytes - copied, int64_t(buf.size()));
    const Result<int64_t> got = reader.Read(buf.data(), want);
    if (!got) return Result<int64_t>::Fail(got.error);
    if (got.value == 0) break;
    if (int error = writer.Write(buf.data(), got.value)) {
      if (write_failed) *write_failed = true;
      return Result<int64_t>::Fail(error);
    }
    copied += got.value;
  }
  return Result<int64_t>::Ok(copied);
}

namespace {

Result<int64_t> CopyChunkFast(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                              bool* write_failed);

}  // namespace

Result<int64_t> PosixPlatform::CopyChunk(FileReader& reader, FileWriter& writer,
                                         int64_t max_bytes, bool* write_failed) {
  Result<int64_t> got = CopyChunkFast(reader, writer, max_bytes, write_failed);
  if (const auto* out = dynamic_cast<const PosixWriter*>(&writer);
      out != nullptr && out->AttributesLost()) {
    NoteAttributeLoss(out->FinalPath());
  }
  return got;
}

namespace {

// Whether the extended attribute of this name goes with a copy: the user's own attributes
// and the access ACL; a folder's default ACL too. Security labels and trusted attributes
// belong to the system that set them.
bool CopiesAttribute(std::string_view name, bool folder) {
  if (name.starts_with("user.")) return true;
  if (name == "system.posix_acl_access") return true;
  return folder && name == "system.posix_acl_default";
}

// The names of the file's extended attributes; empty where the file system keeps none.
std::vector<std::string> AttributeNames(int fd) {
  std::vector<char> list;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t need = flistxattr(fd, nullptr, 0);
    if (need <= 0) return {};
    list.resize(static_cast<size_t>(need));
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return {};
    list.clear();  // grew meanwhile: ask again
  }
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::find(list.begin() + at, list.end(), '\0') - list.begin();
    if (end > at) names.emplace_back(list.data() + at, end - at);
    at = end + 1;
  }
  return names;
}

// Gives to the file at to the extended attributes of from that go with a copy; false when
// one of them could not be read or set (the others are still given).
bool CopyAttributes(int from, int to, bool folder) {
  bool all = true;
  std::vector<char> value;
  for (const std::string& name : AttributeNames(from)) {
    if (!CopiesAttribute(name, folder)) continue;
    ssize_t got = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
      const ssize_t need = fgetxattr(from, name.c_str(), nullptr, 0);
      if (need < 0) break;
      value.resize(static_cast<size_t>(need));
      got = fgetxattr(from, name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) {
      if (errno != ENODATA) all = false;  // removed meanwhile is no loss
      continue;
    }
    if (fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) all = false;
  }
  return all;
}

// Whether the user belongs to the group (may give a file of theirs to it).
bool InGroup(gid_t gid) {
  if (gid == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Gives the new copy (not yet under its name) the source's owner and group: all of it as
// root; otherwise only the group, and only where the user owns the source and belongs to its
// group, as "cp -p" does; a failure leaves the copy the user's, as the copy would be anyway.
void KeepOwner(const struct stat& source, int to) {
  struct stat now;
  if (fstat(to, &now) != 0) return;
  if (now.st_uid == source.st_uid && now.st_gid == source.st_gid) return;
  if (geteuid() == 0) {
    [[maybe_unused]] const int owned = fchown(to, source.st_uid, source.st_gid);
    return;
  }
  if (source.st_uid != geteuid() || now.st_gid == source.st_gid || !InGroup(source.st_gid)) return;
  [[maybe_unused]] const int grouped = fchown(to, static_cast<uid_t>(-1), source.st_gid);
}

// The start of a copy into a fresh file: the source's owner and attributes, and a clone of
// all its extents where the file system can share them (the same file system, one that
// clones: btrfs, XFS, ...); the clone's bytes are then counted out chunk by chunk.
void StartCopy(PosixReader& in, PosixWriter& out) {
  struct stat source;
  if (fstat(in.Fd(), &source) != 0) return;
  KeepOwner(source, out.Fd());
  if (!CopyAttributes(in.Fd(), out.Fd(), false)) out.SetAttributesLost();
  if (ioctl(out.Fd(), FICLONE, in.Fd()) != 0) return;  // cannot: the bytes are copied
  struct stat cloned;
  if (fstat(out.Fd(), &cloned) != 0 || lseek(in.Fd(), cloned.st_size, SEEK_SET) < 0 ||
      lseek(out.Fd(), cloned.st_size, SEEK_SET) < 0) {
    // Cannot tell where the clone ends: start again from nothing.
    [[maybe_unused]] const int truncated = ftruncate(out.Fd(), 0);
    lseek(in.Fd(), 0, SEEK_SET);
    lseek(out.Fd(), 0, SEEK_SET);
    return;
  }
  in.Advance(cloned.st_size);
  out.SetCloned(cloned.st_size);
}

// Copies up to n bytes of data at the files' positions, in the kernel when it can, and
// through the buffer where it cannot; fewer only at the (early) end of the source.
Result<int64_t> CopyData(PosixReader& in, PosixWriter& out, int64_t n, bool* write_failed) {
  int64_t copied = 0;
  while (copied < n) {
    const ssize_t got = copy_file_range(in.Fd(), nullptr, out.Fd(), nullptr,
                                        static_cast<size_t>(n - copied), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
          errno == EPERM || errno == ETXTBSY) {
        break;  // the kernel cannot copy between these two; the buffer takes over below
      }
      // The kernel does not say which side failed; these errors only writing gives.
      const int error = errno;
      if (write_failed) {
        *write_failed = error == ENOSPC || error == EDQUOT || error == EFBIG ||
                        error == EROFS || error == EPIPE;
      }
      return Result<int64_t>::Fail(error);
    }
    if (got == 0) break;  // the end, or a file system that gives 0 wrongly: confirm below
    copied += got;
    in.Advance(got);
  }
  if (copied == n) return Result<int64_t>::Ok(copied);
  const Result<int64_t> rest = CopyChunkByBuffer(in, out, n - copied, write_failed);
  if (!rest) return rest;
  return Result<int64_t>::Ok(copied + rest.value);
}

// Where the data at or after pos begins in the source, pos itself in data (and *run_end
// where that data ends), or the end of the file when only a hole follows; -1 with errno.
int64_t NextData(PosixReader& in, int64_t pos, int64_t* run_end) {
  *run_end = in.Size();
  if (!in.MayHaveHoles()) return pos;
  const off_t data = lseek(in.Fd(), pos, SEEK_DATA);
  if (data < 0) {
    if (errno != ENXIO) {
      in.NoHoles();  // a file system that cannot say: all of it is data
      lseek(in.Fd(), pos, SEEK_SET);
      return pos;
    }
    // Only a hole up to the end, which is now the file's size (it may have shrunk).
    struct stat st;
    if (fstat(in.Fd(), &st) != 0) return -1;
    lseek(in.Fd(), pos, SEEK_SET);
    return std::max<int64_t>(pos, std::min<int64_t>(in.Size(), st.st_size));
  }
  if (data == pos) {
    const off_t hole = lseek(in.Fd(), pos, SEEK_HOLE);
    if (hole > pos) *run_end = std::min<int64_t>(in.Size(), hole);
    if (lseek(in.Fd(), pos, SEEK_SET) < 0) return -1;
  }
  return std::min<int64_t>(data, in.Size());
}

// A hole costs this fraction of its size against a chunk's bytes: a large sparse file then
// takes a few calls per gigabyte of holes instead of one per block, while the gauge and the
// stop poll still move through it.
constexpr int64_t kHoleDiscount = 64;

// The copy of one chunk: holes of the source are skipped on both sides (the target's size
// is set to cover them), its data extents are copied in the kernel. A hole counts as bytes
// copied (at a discount against max_bytes), so the caller's gauge and stop poll move through
// a sparse file as through any.
Result<int64_t> CopyChunkFast(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                              bool* write_failed) {
  if (write_failed) *write_failed = false;
  if (max_bytes <= 0) return Result<int64_t>::Ok(0);
  auto* in = dynamic_cast<PosixReader*>(&reader);
  auto* out = dynamic_cast<PosixWriter*>(&writer);
  if (in == nullptr || out == nullptr || out->Fd() < 0) {
    return CopyChunkByBuffer(reader, writer, max_bytes, write_failed);
  }
  if (out->TakeFresh() && in->Position() == 0) StartCopy(*in, *out);
  if (out->HasCloned()) return Result<int64_t>::Ok(out->TakeCloned(max_bytes));
  int64_t copied = 0;  // bytes of the file passed, data and holes
  int64_t spent = 0;   // what they cost against max_bytes
  bool skipped = false;
  while (spent < max_bytes && in->Position() < in->Size()) {
    const int64_t pos = in->Position();
    int64_t run_end = 0;
    const int64_t data = NextData(*in, pos, &run_end);
    if (data < 0) return Result<int64_t>::Fail(errno);
    if (data > pos) {
      const int64_t skip = std::min(data - pos, (max_bytes - spent) * kHoleDiscount);
      if (lseek(in->Fd(), pos + skip, SEEK_SET) < 0) return Result<int64_t>::Fail(errno);
      if (lseek(out->Fd(), skip, SEEK_CUR) < 0) {
        if (write_failed) *write_failed = true;
        return Result<int64_t>::Fail(errno);
      }
      in->Advance(skip);
      copied += skip;
      spent += (skip + kHoleDiscount - 1) / kHoleDiscount;
      skipped = true;
      continue;
    }
    if (data == pos && run_end <= pos) break;  // the file shrank to here: confirm below
    const int64_t want = std::min(max_bytes - spent, run_end - pos);
    const Result<int64_t> got = CopyData(*in, *out, want, write_failed);
    if (!got) return got;
    copied += got.value;
    spent += got.value;
    if (got.value < want) return Result<int64_t>::Ok(copied);  // the end came early
  }
  if (skipped) {
    // A hole at the end has no bytes to extend the file: its size does.
    struct stat st;
    const off_t at = lseek(out->Fd(), 0, SEEK_CUR);
    if (at < 0 || fstat(out->Fd(), &st) != 0 || (st.st_size < at && ftruncate(out->Fd(), at) != 0)) {
      if (write_failed) *write_failed = true;
      return Result<int64_t>::Fail(errno);
    }
  }
  // Every byte the file had when opened is copied: done, without asking for more. A file
  // that grew since is read on by the caller's next chunk.
  if (spent >= max_bytes || (copied > 0 && in->Position() >= in->Size())) {
    return Result<int64_t>::Ok(copied);
  }
  // Confirm an end by buffer (some file systems report 0 for files whose size they do not
  // know), or read on into what the file grew by.
  const Result<int64_t> rest = CopyChunkByBuffer(reader, writer, max_bytes - spent, write_failed);
  if (!rest) return rest;
  return Result<int64_t>::Ok(copied + rest.value);
}

}  // namespace

int PosixPlatform::AppendToFile(const std::string& path, std::string_view data, uint32_t mode) {
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return at.Error();
  UniqueFd fd(openat(at.Dir(), at.Name(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode & 0777)));
  if (!fd) return errno;
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t put = write(fd.get(), p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ChangedEntry(path);
      return error;
    }
    p += put;
    left -= static_cast<size_t>(put);
  }
  const int closed = close(fd.Release()) != 0 && errno != EINTR ? errno : kOk;
  ChangedEntry(path);
  return closed;
}

namespace {

class PosixAppendFile : public AppendFile {
 public:
  explicit PosixAppendFile(UniqueFd fd) : fd_(std::move(fd)) {}
  ~PosixAppendFile() override { Close(); }
  // Lines are gathered into blocks, as a buffered stream would: a log line per file copied
  // costs no system call of its own.
  int Write(std::string_view data) override {
    if (!fd_) return EBADF;
    buffer_.append(data);
    return buffer_.size() >= kBlock ? Flush() : kOk;
  }
  int Close() override {
    if (!fd_) return kOk;
    const int flushed = Flush();
    const int closed = close(fd_.Release()) != 0 && errno != EINTR ? errno : kOk;
    return flushed != kOk ? flushed : closed;
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 16;
  int Flush() {
    const char* p = buffer_.data();
    size_t left = buffer_.size();
    int error = kOk;
    while (left > 0) {
      const ssize_t put = write(fd_.get(), p, left);
      if (put < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      p += put;
      left -= static_cast<size_t>(put);
    }
    buffer_.clear();  // what could not be written is lost, and nothing else
    return error;
  }
  UniqueFd fd_;
  std::string buffer_;
};

}  // namespace

Result<std::unique_ptr<AppendFile>> PosixPlatform::OpenForAppend(const std::string& path,
                                                                 bool truncate, uint32_t mode) {
  using R = Result<std::unique_ptr<AppendFile>>;
  const AtPath at = anchors_->Locate(path);
  if (at.Error() != 0) return R::Fail(at.Error());
  // Opened without blocking (a fifo at the name would wait for a reader) and emptied only
  // once it is known to be a regular file of its own.
  UniqueFd fd(openat(at.Dir(), at.Name(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                     static_cast<mode_t>(mode & 0777)));
  if (!fd) return R::Fail(errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return R::Fail(errno);
  if (!S_ISREG(st.st_mode)) return R::Fail(EINVAL);
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return R::Fail(errno);
  if (truncate && ftruncate(fd.get(), 0) != 0) return R::Fail(errno);
  ChangedEntry(path);
  return R::Ok(std::make_unique<PosixAppendFile>(std::move(fd)));
}

// Copies prepared ahead by a few worker threads, while the caller is busy with the files
// before them: any number of small files (within limits of count and bytes), and a few
// large ones, whose progress the caller can follow and which it can abandon. A prepared
// copy is complete (bytes, bits and time written, closed): a temporary sibling of its
// target, or a new file already linked under its name. What is left (the rename, or
// nothing) is done by the caller, in its own order, after checking that the source is still
// the file that was copied and that the target may still be replaced.
class CopyAhead {
 public:
  CopyAhead(std::shared_ptr<ListAhead> ahead, std::shared_ptr<Anchors> anchors)
      : ahead_(std::move(ahead)), anchors_(std::move(anchors)) {
    // Three where the machine has the cores for them (the caller and the listing workers
    // run beside them), two otherwise.
    const int workers = std::thread::hardware_concurrency() >= 4 ? 3 : 2;
    max_large_ahead_ = workers;
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~CopyAhead() {
    Forget();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void Want(std::vector<CopyJob> jobs) {
    Forget();
    Add(std::move(jobs));
  }

  // Jobs after those wanted so far, which stay.
  void Add(std::vector<CopyJob> jobs) {
    size_t queued = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (CopyJob& job : jobs) {
        auto slot = std::make_shared<Slot>();
        slot->job = std::move(job);
        // Each folder opened once per hint: a worker's calls then look up one name.
        slot->source = anchors_->Locate(slot->job.source, Anchors::Parent::kOpen);
        slot->target = anchors_->Locate(slot->job.target, Anchors::Parent::kOpen);
        slot->large = slot->job.size > kMaxCopy;
        // Two copies to one target would race: neither is prepared.
        const auto [it, fresh] = by_target_.emplace(slot->job.target, slot);
        if (!fresh) {
          Slot& other = *it->second;
          other.dropped = true;
          // One made already no longer holds its room (it goes with its slot).
          if (other.state == Slot::kDone && other.large && large_ahead_ > 0) --large_ahead_;
          if (other.state == Slot::kDone && !other.large && held_ > 0) {
            --held_;
            held_bytes_ = std::max<int64_t>(0, held_bytes_ - other.size);
          }
          continue;
        }
        queue_.push_back(std::move(slot));
      }
      std::erase_if(queue_, [](const std::shared_ptr<Slot>& s) { return s->dropped.load(); });
      std::erase_if(by_target_, [](const auto& entry) { return entry.second->dropped.load(); });
      queued = queue_.size();
    }
    // Waking a worker costs both sides a switch: as many as there are copies to start.
    if (queued == 1) {
      wake_.notify_one();
    } else if (queued > 1) {
      wake_.notify_all();
    }
  }

  std::optional<PrefetchedCopy> Take(const std::string& source, const std::string& target,
                                     const std::function<bool(int64_t)>& progress) {
    std::shared_ptr<Slot> slot;
    bool refill = false;
    bool make_here = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto it = by_target_.find(target);
      if (it == by_target_.end() || it->second->job.source != source) return std::nullopt;
      slot = it->second;
      by_target_.erase(it);
      if (slot->state == Slot::kQueued) {
        std::erase(queue_, slot);
        // Not started yet: a small one is made here, the workers' way (for a new file, one
        // change of its folder instead of two); a large one is the caller's, with its gauge.
        if (slot->large) return std::nullopt;
        make_here = true;
      }
    }
    if (make_here) {
      Prepare(*slot);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto done = [&] { return slot->state == Slot::kDone; };
      while (!done()) {
        // A small copy is as good as done once started: no need to poll on its behalf.
        if (!progress || !slot->large) {
          done_.wait(lock, done);
          break;
        }
        if (done_.wait_for(lock, kProgressInterval, done)) break;
        const int64_t copied = slot->copied.load(std::memory_order_relaxed);
        lock.unlock();
        const bool go_on = progress(copied);
        lock.lock();
        if (!go_on) {
          // Abandoned: the worker stops at its next block and takes its copy back.
          slot->dropped = true;
          // (The counts start afresh if the progress call dropped everything meanwhile.)
          if (slot->large && large_ahead_ > 0) --large_ahead_;
          done_.wait(lock, done);
          refill = waiting_for_room_;
          waiting_for_room_ = false;
          lock.unlock();
          if (refill) wake_.notify_all();
          return std::nullopt;
        }
      }
      if (slot->large) {
        if (large_ahead_ > 0) --large_ahead_;
        refill = waiting_for_room_;
      } else if (held_ > 0) {
        --held_;
        held_bytes_ = std::max<int64_t>(0, held_bytes_ - slot->size);
        // Workers held back by the limit go on once half the room is free again, not at
        // every copy taken (each wake-up costs both sides a switch).
        refill = waiting_for_room_ && held_ <= kMaxHeld / 2 && held_bytes_ <= kMaxHeldBytes / 2;
      }
      if (refill) waiting_for_room_ = false;
    }
    if (refill) wake_.notify_all();
    if (slot->error != kOk || !slot->writer) return Drop(*slot);
    // The source must be the very file that was copied, unchanged since.
    struct stat now;
    const struct stat& then = slot->source_stat;
    if (fstatat(slot->source.Dir(), slot->source.Name(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != then.st_dev ||
        now.st_ino != then.st_ino || now.st_size != then.st_size ||
        now.st_mode != then.st_mode || now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != then.st_mtim.tv_nsec || now.st_ctim.tv_sec != then.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != then.st_ctim.tv_nsec) {
      return Drop(*slot);
    }
    // The target was looked at when its temporary was made (a folder or a read-only file is
    // never replaced), as a copy made now would look at it before writing.
    PrefetchedCopy copy;
    copy.size = slot->size;
    copy.mode = static_cast<uint32_t>(then.st_mode & 07777);
    // Unchanged since it was opened: the time of the bytes copied.
    copy.mtime_ns = static_cast<int64_t>(then.st_mtim.tv_sec) * 1000000000 + then.st_mtim.tv_nsec;
    copy.allocated = std::min<int64_t>(slot->size, int64_t(then.st_blocks) * 512);
    copy.placed = slot->writer->Placed();
    copy.writer = std::move(slot->writer);
    return copy;
  }

  // Discards everything not taken; returns once no worker is preparing one of them.
  void Forget() {
    std::vector<std::shared_ptr<Slot>> made;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Nothing held (the end of most folders): no lock hand-over with the workers.
      if (queue_.empty() && by_target_.empty() && running_ == 0) {
        held_ = 0;
        held_bytes_ = 0;
        large_ahead_ = 0;
        return;
      }
      queue_.clear();
      for (auto& [target, slot] : by_target_) {
        if (slot->state == Slot::kRunning) slot->dropped = true;
        if (slot->state == Slot::kDone) made.push_back(slot);
      }
      by_target_.clear();
      held_ = 0;
      held_bytes_ = 0;
      large_ahead_ = 0;
      done_.wait(lock, [&] { return running_ == 0; });
    }
    // No worker is woken: nothing is left for them, and room freed here is for jobs to come,
    // whose hand-over wakes them.
    for (const auto& slot : made) Drop(*slot);
  }

 private:
  static constexpr int kMaxHeld = 64;                  // small copies prepared, not yet taken
  static constexpr int64_t kMaxHeldBytes = 32 << 20;   // their bytes
  static constexpr int64_t kMaxCopy = 1 << 20;         // the largest small file
  static constexpr int64_t kBlock = 1 << 20;           // a large copy's step between checks
  static constexpr auto kProgressInterval = std::chrono::milliseconds(20);

  struct Slot {
    enum State { kQueued, kRunning, kDone };
    CopyJob job;
    AtPath source;  // the folders' descriptors, kept while the slot lives
    AtPath target;
    bool large = false;  // hinted larger than a small copy: limited by number, not bytes
    State state = kQueued;
    std::atomic<bool> dropped{false};    // its copy is no longer wanted
    std::atomic<int64_t> copied{0};      // bytes so far, for the caller's gauge
    int error = kOk;
    std::unique_ptr<PosixWriter> writer;
    struct stat source_stat {};
    int64_t size = 0;
  };

  static std::nullopt_t Drop(Slot& slot) {
    if (slot.writer) slot.writer->Discard();
    slot.writer.reset();
    return std::nullopt;
  }

  // A new file's copy as an unnamed file in the target's folder; null where the folder could
  // not be opened or its file system cannot make one (the named temporary is used then).
  std::unique_ptr<PosixWriter> MakeUnnamed(const Slot& slot, mode_t bits) {
    if (!slot.job.new_file || !slot.target.Folder() ||
        link_way.load(std::memory_order_relaxed) == LinkWay::kNeither) {
      return nullptr;
    }
    UniqueFd fd(openat(slot.target.Dir(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, bits));
    if (!fd) return nullptr;
    return std::make_unique<PosixWriter>(std::move(fd), slot.target.Folder(), slot.job.target,
                                         slot.target.NameText(), std::string(), std::string(),
                                         false, ahead_);
  }

  void Prepare(Slot& slot) {
    const CopyJob& job = slot.job;
    if (slot.source.Error() != 0 || slot.target.Error() != 0) {
      slot.error = slot.source.Error() != 0 ? slot.source.Error() : slot.target.Error();
      return;
    }
    UniqueFd in(openat(slot.source.Dir(), slot.source.Name(),
                       O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat before;
    // A file larger than hinted would upset the limits of small copies.
    if (!in || fstat(in.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        (!slot.large && before.st_size > kMaxCopy)) {
      slot.error = EINVAL;
      return;
    }
    const uint32_t mode = uint32_t(before.st_mode & 07777);
    std::unique_ptr<PosixWriter> writer = MakeUnnamed(slot, static_cast<mode_t>(mode & 0777));
    const bool unnamed = writer != nullptr;
    if (!unnamed) {
      auto made = MakeTempSibling(*anchors_, job.target, WriteOptions{}, ahead_);
      if (!made) {
        slot.error = made.error;
        return;
      }
      writer = std::move(made.value);
    }
    PosixReader reader(std::move(in), job.source, int64_t(before.st_size), mode);
    int64_t copied = 0;
    for (;;) {
      // A small file in one go (and a byte more, to see it grow); a large one block by block.
      const int64_t want = slot.large ? kBlock : kMaxCopy + 1 - copied;
      const Result<int64_t> got = CopyChunkFast(reader, *writer, want, nullptr);
      if (!got) {
        slot.error = got.error;
        writer->Discard();
        return;
      }
      if (got.value == 0) break;
      copied += got.value;
      slot.copied.store(copied, std::memory_order_relaxed);
      // All the bytes the file had: no read to confirm the end. A file that changed while
      // it was copied has another time or size when the copy is taken, and is refused then.
      if (copied > before.st_size || (!slot.large && copied > kMaxCopy) ||
          (before.st_size > 0 && copied == before.st_size)) {
        break;
      }
      if (slot.dropped.load(std::memory_order_relaxed)) {
        slot.error = ECANCELED;
        writer->Discard();
        return;
      }
    }
    if (copied != before.st_size) {
      slot.error = EAGAIN;  // changed while copied: the caller copies it afresh
      writer->Discard();
      return;
    }
    // A copy that will be renamed over an existing file: its data are sent on their way to
    // the disk here. Renamed over a file, a copy whose data are still only in memory has
    // them written out then (the file system's guard against an empty file after a crash),
    // and that rename is the caller's, in its row's turn.
    if (!unnamed && !job.new_file) {
      (void)sync_file_range(writer->Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    const int error = unnamed ? writer->PrepareAnonymous(job.mtime_ns, mode)
                              : writer->Prepare(job.mtime_ns, mode);
    if (error != kOk) {
      slot.error = error;
      writer->Discard();
      return;
    }
    if (job.new_file && !unnamed) writer->PlaceAhead();
    slot.source_stat = before;
    slot.size = copied;
    slot.writer = std::move(writer);
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] {
        if (stop_) return true;
        if (queue_.empty()) return false;
        // In order: the next copy waits for its kind of room, the others behind it too.
        const bool room = queue_.front()->large
                              ? large_ahead_ < max_large_ahead_
                              : held_ < kMaxHeld && held_bytes_ < kMaxHeldBytes;
        if (room) return true;
        waiting_for_room_ = true;
        return false;
      });
      if (stop_) return;
      std::shared_ptr<Slot> slot = std::move(queue_.front());
      queue_.pop_front();
      slot->state = Slot::kRunning;
      if (slot->large) ++large_ahead_;  // counted from its start: it holds a worker
      ++running_;
      lock.unlock();
      Prepare(*slot);
      lock.lock();
      if (slot->dropped) {
        lock.unlock();
        Drop(*slot);
        lock.lock();
      } else if (!slot->large) {
        ++held_;
        held_bytes_ += slot->size;
      }
      slot->state = Slot::kDone;
      --running_;
      done_.notify_all();
    }
  }

  std::shared_ptr<ListAhead> ahead_;
  std::shared_ptr<Anchors> anchors_;
  int max_large_ahead_ = 2;  // large copies at a time: one per worker
  std::mutex mutex_;
  std::condition_variable wake_;  // workers: a job, room, or stop
  std::condition_variable done_;  // callers: a job is done
  std::deque<std::shared_ptr<Slot>> queue_;
  std::unordered_map<std::string, std::shared_ptr<Slot>> by_target_;
  int held_ = 0;
  int64_t held_bytes_ = 0;
  int large_ahead_ = 0;  // large copies running or prepared, not yet taken
  int running_ = 0;
  bool waiting_for_room_ = false;  // a worker waits for copies to be taken
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Every writer and every change reports to the listings made ahead, so they exist from the
// start (their worker thread only from the first hint).
PosixPlatform::PosixPlatform()
    : anchors_(std::make_shared<Anchors>()),
      ahead_(std::make_shared<ListAhead>(
          [anchors = anchors_](const std::string& path) { return ListFolderNow(*anchors, path); },
          [anchors = anchors_](const std::string& path) {
            return ListSubFoldersNow(*anchors, path);
          })) {}
PosixPlatform::~PosixPlatform() = default;

void PosixPlatform::PrefetchCopies(std::vector<CopyJob> jobs) {
  if (!copies_) {
    if (jobs.empty()) return;
    copies_ = std::make_unique<CopyAhead>(ahead_, anchors_);
  }
  copies_->Want(std::move(jobs));
}

void PosixPlatform::PrefetchMoreCopies(std::vector<CopyJob> jobs) {
  if (!copies_) {
    PrefetchCopies(std::move(jobs));
    return;
  }
  copies_->Add(std::move(jobs));
}

std::optional<PrefetchedCopy> PosixPlatform::TakePrefetchedCopy(
    const std::string& source, const std::string& target,
    const std::function<bool(int64_t)>& progress) {
  if (!copies_) return std::nullopt;
  std::optional<PrefetchedCopy> copy = copies_->Take(source, target, progress);
  if (copy) {
    if (const auto* out = dynamic_cast<const PosixWriter*>(copy->writer.get());
        out != nullptr && out->AttributesLost()) {
      NoteAttributeLoss(target);
    }
  }
  return copy;
}

void PosixPlatform::NoteAttributeLoss(const std::string& target) {
  if (!attribute_loss_) attribute_loss_ = target;
}

std::optional<std::string> PosixPlatform::TakeAttributeCopyFailure() {
  if (!attribute_loss_ || attribute_loss_told_) return std::nullopt;
  attribute_loss_told_ = true;
  return attribute_loss_;
}

void PosixPlatform::CopyFolderAttributes(const std::string& source, const std::string& target) {
  const AtPath from = anchors_->Locate(WithoutTrailingSeparator(source));
  const AtPath to = anchors_->Locate(WithoutTrailingSeparator(target));
  if (from.Error() != 0 || to.Error() != 0) return;
  UniqueFd in(openat(from.Dir(), from.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  UniqueFd out(openat(to.Dir(), to.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!in || !out) return;
  if (!CopyAttributes(in.get(), out.get(), true)) NoteAttributeLoss(target);
}

int PosixPlatform::AnchorFolder(const std::string& path) {
  // Listings and copies made ahead were reached without this anchor: none may be used.
  ahead_->Forget();
  if (copies_) copies_->Forget();
  return anchors_->Add(path);
}

int PosixPlatform::AnchorOwnFolder(const std::string& path, OwnFolder rule) {
  constexpr mode_t kPrivate = 0700;
  const std::string trimmed = WithoutTrailingSeparator(path);
  if (trimmed.empty() || trimmed.find('\0') != std::string::npos || !IsAbsolutePath(trimmed))
    return EINVAL;
  ahead_->Forget();
  if (copies_) copies_->Forget();
  // The parent as the user chose it (the data folder, a mount's top); the folder itself from
  // the parent's descriptor, never through a link standing at its name.
  const std::string parent_path = WithoutTrailingSeparator(FolderOf(trimmed));
  const AtPath at =
      anchors_->Locate(rule == OwnFolder::kOwnedInSticky ? parent_path : trimmed,
                       Anchors::Parent::kOpen);
  if (at.Error() != 0) return at.Error();
  int dir = at.Dir();
  std::string name = at.NameText();
  UniqueFd shared;
  if (rule == OwnFolder::kOwnedInSticky) {
    // The shared folder too is opened without following a link, and judged by what was
    // opened: a real folder in which no one removes or replaces another's entries.
    shared = UniqueFd(openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!shared) return errno;
    struct stat st {};
    if (fstat(shared.get(), &st) != 0) return errno;
    if ((st.st_mode & S_ISVTX) == 0) return EPERM;
    dir = shared.get();
    name = FileNameOf(trimmed);
  }
  bool made = false;
  if (mkdirat(dir, name.c_str(), kPrivate) == 0) {
    made = true;
  } else if (errno != EEXIST) {
    return errno;
  }
  UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  if (st.st_uid != geteuid()) return EPERM;
  // A folder made here gets its mode whatever the umask left of it.
  if (made && (st.st_mode & 07777) != kPrivate) {
    if (fchmod(fd.get(), kPrivate) != 0) return errno;
    st.st_mode = (st.st_mode & ~07777) | kPrivate;
  }
  if (rule == OwnFolder::kPrivate && (st.st_mode & 07777) != kPrivate) return EACCES;
  ChangedEntry(trimmed);
  return anchors_->AddOpened(trimmed, std::move(fd));
}

Result<FileIdentity> PosixPlatform::AnchoredIdentity(const std::string& path) {
  FileIdentity id;
  const int error = anchors_->RootIdentity(WithoutTrailingSeparator(path), &id.device, &id.inode);
  if (error != kOk) return Result<FileIdentity>::Fail(error);
  return Result<FileIdentity>::Ok(id);
}

int PosixPlatform::AnchorSameFolder(const std::string& path, const FileIdentity& identity) {
  ahead_->Forget();
  if (copies_) copies_->Forget();
  return anchors_->AddSame(WithoutTrailingSeparator(path), identity.device, identity.inode);
}

void PosixPlatform::ReleaseAnchors() {
  ahead_->Forget();
  if (copies_) copies_->Forget();
  anchors_->Clear();
  attribute_loss_.reset();
  attribute_loss_told_ = false;
}

void PosixPlatform::DropPrefetchedCopies() {
  if (copies_) copies_->Forget();
}

}  // namespace qv::platform
