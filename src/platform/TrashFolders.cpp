#include "platform/TrashFolders.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/PathNames.h"

namespace qv::platform {

std::string HomeTrashFolder() {
  // A relative XDG_DATA_HOME is to be ignored, as every desktop program does.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && IsAbsolutePath(data_home))
    return WithTrailingSeparator(data_home) + "Trash/";
  const char* home = std::getenv("HOME");
  if (home == nullptr || !IsAbsolutePath(home)) return {};
  return WithTrailingSeparator(home) + ".local/share/Trash/";
}

std::string MountTrashName() { return ".Trash-" + std::to_string(getuid()); }

unsigned CurrentUserId() { return unsigned(getuid()); }

}  // namespace qv::platform
