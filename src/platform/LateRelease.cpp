#include "platform/LateRelease.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::platform {

namespace {

#ifndef XFS_SUPER_MAGIC
#define XFS_SUPER_MAGIC 0x58465342
#endif
#ifndef F2FS_SUPER_MAGIC
#define F2FS_SUPER_MAGIC 0xF2F52010
#endif

// File systems where a removed file that is still open simply has no name any more.
bool FreesOnLastClose(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// Set once the helper threads are gone (the process is ending): a file removed after that,
// by another object's destructor, is let go at once.
std::atomic<bool> releaser_gone{false};

class Releaser {
 public:
  ~Releaser() {
    releaser_gone.store(true);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (int fd : queue_) ::close(fd);
  }

  void Hand(int fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty()) {
      for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
    }
    room_.wait(lock, [&] { return queue_.size() < kMaxWaiting; });
    queue_.push_back(fd);
    ++pending_;
    lock.unlock();
    wake_.notify_one();
  }

  void Settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [&] { return pending_ == 0; });
  }

  int64_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
  }

 private:
  static constexpr int kThreads = 2;
  static constexpr size_t kMaxWaiting = 64;

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      const int fd = queue_.front();
      queue_.pop_front();
      lock.unlock();
      room_.notify_one();
      ::close(fd);
      lock.lock();
      if (--pending_ == 0) settled_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // helpers: a hold to close, or the end
  std::condition_variable room_;     // callers: room in the queue
  std::condition_variable settled_;  // callers: every hold closed
  std::deque<int> queue_;
  int64_t pending_ = 0;  // waiting or being closed
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

}  // namespace

int HoldForRelease(int dir_fd, const char* name) {
  if (releaser_gone.load()) return -1;
  const int fd = openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  struct statfs fs;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || fstatfs(fd, &fs) != 0 ||
      !FreesOnLastClose(fs)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ReleaseLater(int hold) {
  if (hold < 0) return;
  if (releaser_gone.load()) {
    ::close(hold);
    return;
  }
  TheReleaser().Hand(hold);
}

void SettleReleases() {
  if (!releaser_gone.load()) TheReleaser().Settle();
}

int64_t PendingReleases() { return releaser_gone.load() ? 0 : TheReleaser().Pending(); }

}  // namespace qv::platform
