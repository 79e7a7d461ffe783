// Which sub-folders a walk enters. One rule for both walks of a run (the folder queue and the
// target folders collected as unmatched), so that a folder is never deleted as unmatched on
// one side while its source counterpart is left out on the other; the folder compress and
// expand commands follow it too, but for the versions folder.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"

namespace qv::engine {

// The name of the program's own temporary folder in the program folder.
inline constexpr std::string_view kProgramTempFolderName = "QVTEMP00";
// The folder at the top of a target that holds the versions of the files runs replaced or
// deleted, while kept versions are on: there it is never synchronized, never unmatched.
// Anywhere else (deeper in a tree, or with kept versions off) a folder of that name is data
// like any other: a disk that is itself a target may be backed up with its history.
inline constexpr std::string_view kVersionsFolderName = ".quorvane-versions";

// Whether a run's walk enters the sub-folder `name` (the source tree, and the target tree
// for its unmatched folders). A hidden folder (a name beginning with ".") only when hidden
// items are taken (on Linux that is where a home folder keeps its settings, so leaving them
// out silently would lose them); the program's own temporaries never. The versions folder is
// left out by the run itself, which knows where the name is reserved.
inline bool RunWalksSubFolder(std::string_view name, bool hidden_folders) {
  if (name.empty() || name == "." || name == "..") return false;
  if (platform::IsTempName(name)) return false;
  return hidden_folders || name.front() != '.';
}

// Whether a pane's command over a whole tree (compress, consolidate, expand) enters the
// sub-folder `name`: as a run's walk, but never into a versions folder, whose kept files are
// no business of those commands.
inline bool WalksSubFolder(std::string_view name, bool hidden_folders) {
  return name != kVersionsFolderName && RunWalksSubFolder(name, hidden_folders);
}

// Whether `folder` is the program's temporary folder (`temp_folder`), which is never
// synchronized: the program folder may lie inside a tree a run walks (by default it is in
// the user's ~/.config). Only a folder of that name is looked at more closely.
inline bool IsProgramTempFolder(platform::Platform& fs, const QString& folder,
                                const QString& temp_folder) {
  if (temp_folder.isEmpty()) return false;
  const std::string path = platform::WithoutTrailingSeparator(Std(folder));
  if (platform::FileNameOf(path) != kProgramTempFolderName) return false;
  const std::string temp = platform::WithoutTrailingSeparator(Std(temp_folder));
  return path == temp || fs.ResolvedPath(path) == fs.ResolvedPath(temp);
}

// The folders that hold the program's own files: the program folder, and a portable install's
// folder (the executable's folder holding QV30.INI) also when QUORVANE_HOME names another.
// A walk never enters one of them on either side, nothing in them is unmatched, and no
// deletion takes them: they may lie in any tree a run walks (by default ~/.config/quorvane).
class ProgramFolders {
 public:
  // Found once, when first asked (through the platform asking).

  // Whether `folder` is one of them. Only a folder bearing one's name is looked at more
  // closely, by its identity (device and inode), whatever path leads to it.
  bool Holds(platform::Platform& fs, const QString& folder) {
    if (!known_) Find(fs);
    const std::string path = platform::WithoutTrailingSeparator(Std(folder));
    const std::string name = platform::FileNameOf(path);
    for (const Known& k : folders_) {
      if (name != k.name) continue;
      const auto id = fs.Identity(path, platform::Follow::kNo);
      if (id.ok() && id.value == k.id) return true;
    }
    return false;
  }
  // The folders' own paths, each with a trailing separator.
  std::vector<QString> Paths(platform::Platform& fs) {
    if (!known_) Find(fs);
    std::vector<QString> paths;
    for (const Known& k : folders_) paths.push_back(Q(platform::WithTrailingSeparator(k.path)));
    return paths;
  }
  void Forget() {
    known_ = false;
    folders_.clear();
  }

 private:
  struct Known {
    std::string path;
    std::string name;
    platform::FileIdentity id;
  };
  void Find(platform::Platform& fs) {
    known_ = true;
    std::vector<std::string> candidates{fs.ProgramFolder()};
    const std::string exe_folder = fs.ExecutableFolder();
    if (!exe_folder.empty() &&
        fs.FileExists(platform::WithTrailingSeparator(exe_folder) + "QV30.INI"))
      candidates.push_back(exe_folder);
    for (const std::string& c : candidates) {
      const std::string path = platform::WithoutTrailingSeparator(c);
      if (path.empty()) continue;
      const auto id = fs.Identity(path, platform::Follow::kYes);
      if (!id.ok()) continue;
      bool seen = false;
      for (const Known& k : folders_) seen = seen || k.id == id.value;
      if (seen) continue;
      // The name it bears where a walk meets it: that of the folder the path resolves to.
      const std::string resolved = platform::WithoutTrailingSeparator(fs.ResolvedPath(path));
      folders_.push_back(
          {path, platform::FileNameOf(resolved.empty() ? path : resolved), id.value});
      const std::string given = platform::FileNameOf(path);
      if (given != folders_.back().name) folders_.push_back({path, given, id.value});
    }
  }

  bool known_ = false;
  std::vector<Known> folders_;
};

}  // namespace qv::engine
