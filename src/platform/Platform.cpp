/*
 * Derives attribute letters and recognizes temporaries from plain values, and holds the process's
 * one real platform.
 */
#include "platform/Platform.h"

#include <sys/stat.h>

#include "platform/PosixPlatform.h"

namespace qv::platform {

std::string AttrLettersFor(std::string_view name, EntryKind kind, uint32_t mode) {
  std::string letters;
  if (kind == EntryKind::kFolder) letters += 'd';
  if (!name.empty() && name[0] == '.') letters += 'h';
  if ((mode & S_IWUSR) == 0) letters += 'r';
  return letters;
}

bool IsTempName(std::string_view name) {
  constexpr size_t kRandomChars = 6;
  // The exact length (10 + 6 + 4 = 20) keeps prefix and suffix from overlapping; the six
  // characters between are not checked.
  if (name.size() != kTempPrefix.size() + kRandomChars + kTempSuffix.size()) return false;
  return name.substr(0, kTempPrefix.size()) == kTempPrefix &&
         name.substr(name.size() - kTempSuffix.size()) == kTempSuffix;
}

Platform& DefaultPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace qv::platform
