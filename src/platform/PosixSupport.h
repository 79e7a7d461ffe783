// Small helpers shared by the files of PosixPlatform; not part of the layer's interface.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/Platform.h"

namespace qv::platform {

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

inline struct timespec TimespecFromNs(int64_t ns) {
  struct timespec ts;
  int64_t seconds = ns / 1000000000;
  int64_t rest = ns % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest);
  return ts;
}

DirEntry EntryFromStat(std::string name, const struct stat& st);

class Anchors;

// Lists a folder now (ListFolder without the listings made ahead), reaching it through the
// anchors.
Result<std::vector<DirEntry>> ListFolderNow(const Anchors& anchors, const std::string& path);
Result<std::vector<std::string>> ListSubFoldersNow(const Anchors& anchors,
                                                   const std::string& path);

}  // namespace qv::platform
