// PosixPlatform: reading files, writing them safely through a temporary sibling, copying
// between them, appending to logs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/PathNames.h"
#include "platform/ListAhead.h"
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
  // Bytes read so far (by Read and by the kernel copy).
  int64_t Position() const { return pos_; }
  void Advance(int64_t n) { pos_ += n; }
  int64_t Size() const override { return size_; }
  uint32_t Mode() const override { return mode_; }
  const std::string& Path() const override { return path_; }
  int Fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::string path_;
  int64_t size_;
  uint32_t mode_;
  int64_t pos_ = 0;
};

class PosixWriter : public FileWriter {
 public:
  PosixWriter(UniqueFd fd, std::string final_path, std::string temp_path, bool sync,
              std::shared_ptr<ListAhead> ahead)
      : fd_(std::move(fd)),
        final_path_(std::move(final_path)),
        temp_path_(std::move(temp_path)),
        sync_(sync),
        ahead_(std::move(ahead)) {}
  ~PosixWriter() override { Discard(); }

  int Write(const char* buf, int64_t n) override {
    if (!fd_) return EBADF;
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

  int Commit(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) override {
    if (!fd_) return EBADF;
    const int error = Finish(mtime_ns, mode);
    if (error != kOk) Discard();
    return error;
  }

  void Discard() override {
    if (!fd_ && done_) return;
    fd_.Reset();
    if (!done_) {
      unlink(temp_path_.c_str());
      if (ahead_) ahead_->Changed(temp_path_);
    }
    done_ = true;
  }

  const std::string& FinalPath() const override { return final_path_; }
  const std::string& TempPath() const override { return temp_path_; }
  int Fd() const { return fd_.get(); }

 private:
  int Finish(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) {
    if (sync_ && fsync(fd_.get()) != 0) return errno;
    mode_t bits = 0666 & ~ProcessUmask();
    struct stat old;
    if (mode) {
      bits = static_cast<mode_t>(*mode & 0777);
    } else if (lstat(final_path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      bits = old.st_mode & 0777;
    }
    if (fchmod(fd_.get(), bits) != 0) return errno;
    if (mtime_ns) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = TimespecFromNs(*mtime_ns);
      if (futimens(fd_.get(), times) != 0) return errno;
    }
    // A failing close can be the first report of a write that did not reach the disk.
    const int fd = fd_.Release();
    if (close(fd) != 0 && errno != EINTR) return errno;
    const int renamed = rename(temp_path_.c_str(), final_path_.c_str()) != 0 ? errno : kOk;
    if (ahead_) ahead_->Changed(final_path_);
    if (renamed != kOk) return renamed;
    done_ = true;
    return kOk;
  }

  UniqueFd fd_;
  std::string final_path_;
  std::string temp_path_;
  bool sync_;
  std::shared_ptr<ListAhead> ahead_;  // told of the temporary and of the final name
  bool done_ = false;
};

}  // namespace

Result<std::unique_ptr<FileReader>> PosixPlatform::OpenForRead(const std::string& path,
                                                               Follow follow) {
  using R = Result<std::unique_ptr<FileReader>>;
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;  // O_NONBLOCK: a fifo must not hang us
  if (follow == Follow::kNo) flags |= O_NOFOLLOW;
  UniqueFd fd(open(path.c_str(), flags));
  if (!fd) return R::Fail(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return R::Fail(errno);
  if (S_ISDIR(st.st_mode)) return R::Fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return R::Fail(EINVAL);
  // O_NONBLOCK only guarded the open against a fifo: reads of a regular file ignore it.
  return R::Ok(std::make_unique<PosixReader>(std::move(fd), path, int64_t(st.st_size),
                                                uint32_t(st.st_mode & 07777)));
}

Result<std::unique_ptr<FileWriter>> PosixPlatform::CreateTempSibling(const std::string& final_path,
                                                                     const WriteOptions& options) {
  using R = Result<std::unique_ptr<FileWriter>>;
  const std::string name = FileNameOf(final_path);
  if (name.empty() || final_path.back() == kSeparator) return R::Fail(EISDIR);
  struct stat st;
  if (lstat(final_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return R::Fail(EISDIR);
    // A read-only file is not replaced until its attributes are cleared.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return R::Fail(EACCES);
  }
  std::string temp_path =
      FolderOf(final_path) + std::string(kTempPrefix) + "XXXXXX" + std::string(kTempSuffix);
  std::vector<char> buf(temp_path.begin(), temp_path.end());
  buf.push_back('\0');
  UniqueFd fd(mkostemps(buf.data(), static_cast<int>(kTempSuffix.size()), O_CLOEXEC));
  if (!fd) return R::Fail(errno);
  temp_path.assign(buf.data());
  Changed(temp_path);
  return R::Ok(std::make_unique<PosixWriter>(std::move(fd), final_path, std::move(temp_path),
                                             options.sync, ahead_));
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

Result<int64_t> PosixPlatform::CopyChunk(FileReader& reader, FileWriter& writer,
                                         int64_t max_bytes, bool* write_failed) {
  if (write_failed) *write_failed = false;
  if (max_bytes <= 0) return Result<int64_t>::Ok(0);
  auto* in = dynamic_cast<PosixReader*>(&reader);
  auto* out = dynamic_cast<PosixWriter*>(&writer);
  if (in == nullptr || out == nullptr || out->Fd() < 0) {
    return CopyChunkByBuffer(reader, writer, max_bytes, write_failed);
  }
  int64_t copied = 0;
  while (copied < max_bytes) {
    const ssize_t got = copy_file_range(in->Fd(), nullptr, out->Fd(), nullptr,
                                        static_cast<size_t>(max_bytes - copied), 0);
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
    in->Advance(got);
    // Every byte the file had when opened is copied: done, without asking for more. A file
    // that grew since is read on by the caller's next chunk.
    if (in->Position() >= in->Size()) return Result<int64_t>::Ok(copied);
  }
  if (copied == max_bytes) return Result<int64_t>::Ok(copied);
  // Finish by buffer: after a refusal, and to confirm an end the kernel reported (some file
  // systems report 0 for files whose size they do not know).
  const Result<int64_t> rest = CopyChunkByBuffer(reader, writer, max_bytes - copied, write_failed);
  if (!rest) return rest;
  return Result<int64_t>::Ok(copied + rest.value);
}

int PosixPlatform::AppendToFile(const std::string& path, std::string_view data, uint32_t mode) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode & 0777)));
  if (!fd) return errno;
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t put = write(fd.get(), p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Changed(path);
      return error;
    }
    p += put;
    left -= static_cast<size_t>(put);
  }
  const int closed = close(fd.Release()) != 0 && errno != EINTR ? errno : kOk;
  Changed(path);
  return closed;
}

}  // namespace qv::platform
