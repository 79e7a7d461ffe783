// Path texts: the separator and the small helpers that build and take apart paths, so that
// nothing above this layer spells out the separator of the operating system.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr char kSeparator = '/';

// True for the native separator and for a backslash (paths typed the old way).
bool IsSeparatorChar(char c);
bool ContainsSeparator(std::string_view path);

// The path with exactly one trailing separator ("/" stays "/"; "" stays "").
std::string WithTrailingSeparator(std::string_view path);
// The path without trailing separators ("/" stays "/").
std::string WithoutTrailingSeparator(std::string_view path);

// The last component ("/a/b/" gives "b"; "/" gives "").
std::string FileNameOf(std::string_view path);
// The folder holding the last component, with a trailing separator ("/a/b" gives "/a/";
// "b" gives "").
std::string FolderOf(std::string_view path);

bool IsAbsolutePath(std::string_view path);
// A relative path taken against base (a folder); an absolute path unchanged. "." and ".."
// components are resolved textually.
std::string MakeAbsolute(std::string_view path, std::string_view base);

}  // namespace qv::platform
