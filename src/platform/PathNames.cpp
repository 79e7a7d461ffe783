/*
 * Works on path texts alone and never asks the file system, so links are not resolved and a path
 * need not exist. Only "/" splits a path here; a backslash counts just in the two separator tests.
 * The functions that take a path apart trim trailing separators first, so "/a/b/" and "/a/b" give
 * the same parts.
 */
#include "platform/PathNames.h"

#include <vector>

namespace qv::platform {

bool IsSeparatorChar(char c) { return c == '/' || c == '\\'; }

bool ContainsSeparator(std::string_view path) {
  return path.find_first_of("/\\") != std::string_view::npos;
}

std::string WithoutTrailingSeparator(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == kSeparator) out.pop_back();
  return out;
}

std::string WithTrailingSeparator(std::string_view path) {
  if (path.empty()) return {};
  std::string out = WithoutTrailingSeparator(path);
  // Trimming leaves the root's own separator, which must not be doubled.
  if (out.back() != kSeparator) out.push_back(kSeparator);
  return out;
}

std::string FileNameOf(std::string_view path) {
  const std::string trimmed = WithoutTrailingSeparator(path);
  if (trimmed == "/") return {};
  const size_t slash = trimmed.rfind(kSeparator);
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string FolderOf(std::string_view path) {
  const std::string trimmed = WithoutTrailingSeparator(path);
  const size_t slash = trimmed.rfind(kSeparator);
  if (slash == std::string::npos) return {};
  // For "/" the separator at 0 is kept, so the root is its own folder.
  return trimmed.substr(0, slash + 1);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == kSeparator; }

std::string MakeAbsolute(std::string_view path, std::string_view base) {
  std::string joined =
      IsAbsolutePath(path) ? std::string(path) : WithTrailingSeparator(base) + std::string(path);
  const bool trailing = !joined.empty() && joined.back() == kSeparator;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find(kSeparator, start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // At the root ".." has nothing to remove and is dropped: "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += kSeparator + part;
  if (out.empty()) return "/";
  // "../c/" against "/a/b" leaves the parts a and c, giving "/a/c/".
  if (trailing) out.push_back(kSeparator);
  return out;
}

}  // namespace qv::platform
