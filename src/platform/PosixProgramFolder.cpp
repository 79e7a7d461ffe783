// PosixPlatform: the program folder (settings, logs, password file, temporary folder), the
// executable, and the user's locale formats.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

namespace qv::platform {
namespace {

constexpr const char* kHomeVariable = "QUORVANE_HOME";
constexpr const char* kPortableMarker = "QV30.INI";
constexpr const char* kConfigFolderName = "quorvane";

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
  std::string home = EnvText("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}

// Creates the folder and its missing parents; errors show up when files are written there.
void CreateFolders(const std::string& folder) {
  std::string partial;
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at == folder.size() || folder[at] == kSeparator) {
      partial = folder.substr(0, at);
      mkdir(partial.c_str(), 0700);
    }
  }
}

}  // namespace

std::string PosixPlatform::ExecutablePath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string PosixPlatform::ExecutableFolder() {
  const std::string exe = ExecutablePath();
  return exe.empty() ? CurrentFolder() : FolderOf(exe);
}

std::string PosixPlatform::ProgramFolder() {
  std::string folder = EnvText(kHomeVariable);
  if (!folder.empty()) {
    folder = WithTrailingSeparator(MakeAbsolute(folder, CurrentFolder()));
  } else if (FileExists(ExecutableFolder() + kPortableMarker)) {
    return ExecutableFolder();  // a portable install keeps everything beside the program
  } else {
    // A relative XDG_CONFIG_HOME is not valid and is ignored, as desktop software does.
    std::string config = EnvText("XDG_CONFIG_HOME");
    if (!IsAbsolutePath(config)) config = WithTrailingSeparator(HomeFolder()) + ".config";
    folder = WithTrailingSeparator(config) + kConfigFolderName + kSeparator;
  }
  if (!FolderExists(folder)) CreateFolders(WithoutTrailingSeparator(folder));
  return folder;
}

LocaleFormats PosixPlatform::Locale() {
  if (locale_override_) return *locale_override_;
  return SystemLocaleFormats();
}

void PosixPlatform::SetLocaleOverride(std::optional<LocaleFormats> formats) {
  locale_override_ = std::move(formats);
}

}  // namespace qv::platform
