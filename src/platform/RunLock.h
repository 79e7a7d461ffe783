// The lock that keeps two unattended runs of one program folder from running at once: an
// exclusive flock on a file there. The kernel drops it when the process ends, however it
// ends, so a run that was killed never leaves a stale lock behind.
#pragma once

#include <string>

namespace qv::platform {

class RunLock {
 public:
  enum class Outcome {
    kHeld,         // this process holds the lock until it ends (or the object goes)
    kBusy,         // another process holds it
    kUnavailable,  // no lock: the file cannot be made or opened (a link, a folder or a fifo
                   // at its name, a read-only program folder); error() tells why
  };

  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Tries once, without waiting. With kBusy, holder() names the process that took the lock
  // (as it wrote its number into the file), or is empty when it cannot be told.
  Outcome Acquire(const std::string& path);
  const std::string& holder() const { return holder_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  std::string holder_;
  int error_ = 0;
};

}  // namespace qv::platform
