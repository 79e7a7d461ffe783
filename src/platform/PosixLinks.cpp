// PosixPlatform: reading and making symbolic links, which are copied as links of their own
// and never followed, on either side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/ListAhead.h"
#include "platform/PathNames.h"
#include "platform/PosixAnchors.h"
#include "platform/PosixPlatform.h"
#include "platform/PosixSupport.h"

namespace qv::platform {

Result<std::string> PosixPlatform::ReadLink(const std::string& path) {
  using R = Result<std::string>;
  const AtPath at = anchors_->Locate(WithoutTrailingSeparator(path));
  if (at.Error() != 0) return R::Fail(at.Error());
  // The text's length is not known beforehand: grow until it fits with room to spare.
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(at.Dir(), at.Name(), text.data(), text.size());
    if (n < 0) return R::Fail(errno);
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return R::Ok(std::move(text));
    }
    text.resize(text.size() * 2);
  }
}

int PosixPlatform::CreateLink(const std::string& text, const std::string& path,
                              std::optional<int64_t> mtime_ns) {
  if (text.empty()) return EINVAL;
  if (text.find('\0') != std::string::npos) return EINVAL;
  const std::string final_path = WithoutTrailingSeparator(path);
  // The folder is opened so that the temporary and the final name are reached through the
  // same descriptor (below no anchor too).
  const AtPath at = anchors_->Locate(final_path, Anchors::Parent::kOpen);
  if (at.Error() != 0) return at.Error();
  struct stat st;
  if (fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    return EISDIR;
  }

  // Made under a temporary name beside the final one: the final name is never without an
  // entry, and a stop or failure leaves it as it was.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temp_name;
  int made = EEXIST;
  for (int attempt = 0; attempt < 100 && made == EEXIST; ++attempt) {
    temp_name = std::string(kTempPrefix);
    for (int i = 0; i < 6; ++i) temp_name += kLetters[random() % (sizeof(kLetters) - 1)];
    temp_name += kTempSuffix;
    made = symlinkat(text.c_str(), at.Dir(), temp_name.c_str()) == 0 ? kOk : errno;
  }
  if (made != kOk) return made;

  auto give_up = [&](int error) {
    unlinkat(at.Dir(), temp_name.c_str(), 0);
    return error;
  };
  if (mtime_ns) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = TimespecFromNs(*mtime_ns);
    if (utimensat(at.Dir(), temp_name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      return give_up(errno);
    }
  }
  // rename replaces a file or a link at the final name itself, never what a link names.
  if (renameat(at.Dir(), temp_name.c_str(), at.Dir(), at.Name()) != 0) return give_up(errno);
  ChangedEntry(final_path);
  return kOk;
}

}  // namespace qv::platform
