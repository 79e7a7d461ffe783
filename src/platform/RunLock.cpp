#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace qv::platform {

namespace {
constexpr mode_t kLockMode = 0600;
constexpr size_t kHolderMax = 32;
}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) close(fd_);
}

RunLock::Outcome RunLock::Acquire(const std::string& path) {
  holder_.clear();
  error_ = 0;
  // Never through a link standing at the name: the lock file is ours alone. Not inherited by
  // the programs a run starts, which would keep the lock after the run has ended. Without
  // blocking, so that a fifo at the name cannot hold the run up; only a regular file is one.
  const int fd =
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockMode);
  if (fd < 0) {
    error_ = errno;
    return Outcome::kUnavailable;
  }
  struct stat st {};
  const bool examined = fstat(fd, &st) == 0;
  if (!examined || !S_ISREG(st.st_mode)) {
    error_ = examined ? EINVAL : errno;
    close(fd);
    return Outcome::kUnavailable;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    if (busy) {
      char text[kHolderMax] = {};
      const ssize_t n = pread(fd, text, sizeof text - 1, 0);
      for (ssize_t i = 0; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        holder_ += text[i];
    }
    if (!busy) error_ = errno;
    close(fd);
    return busy ? Outcome::kBusy : Outcome::kUnavailable;
  }
  // Our process number, for the message of a run that finds the lock taken.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return Outcome::kHeld;
}

}  // namespace qv::platform
