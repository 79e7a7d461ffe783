#include "engine/TreeOverlap.h"

#include <algorithm>
#include <vector>

#include "platform/PathNames.h"
#include "platform/QtText.h"

namespace qv::engine {

bool FolderLiesWithin(platform::Platform& fs, const QString& inner, const QString& outer) {
  const auto outer_id = fs.Identity(Std(outer), platform::Follow::kYes);
  if (!outer_id.ok()) return false;
  // The resolved path's parents are the folder's real parents; a part that does not exist
  // yet (a target the run will create) is passed over on the way up.
  std::string folder = platform::WithoutTrailingSeparator(fs.ResolvedPath(Std(inner)));
  for (;;) {
    const auto id = fs.Identity(folder, platform::Follow::kYes);
    if (id.ok() && id.value == outer_id.value) return true;
    const std::string parent = platform::WithoutTrailingSeparator(platform::FolderOf(folder));
    if (parent.empty() || parent == folder) return false;
    folder = parent;
  }
}

bool MountShowsTreeOf(platform::Platform& fs, const QString& outer, const QString& inner) {
  const std::vector<std::string> mounts = fs.MountPointsBelow(Std(outer));
  if (mounts.empty()) return false;
  // inner and every folder on its way up: a mount of any of them shows inner's tree.
  std::vector<platform::FileIdentity> chain;
  std::string folder = platform::WithoutTrailingSeparator(fs.ResolvedPath(Std(inner)));
  for (;;) {
    const auto id = fs.Identity(folder.empty() ? "/" : folder, platform::Follow::kYes);
    if (id.ok()) chain.push_back(id.value);
    if (folder.empty()) break;
    const std::string parent = platform::WithoutTrailingSeparator(platform::FolderOf(folder));
    if (parent == folder) break;
    folder = parent == "/" ? std::string() : parent;
  }
  for (const std::string& mount : mounts) {
    const auto id = fs.Identity(mount, platform::Follow::kNo);
    if (id.ok() && std::find(chain.begin(), chain.end(), id.value) != chain.end()) return true;
  }
  return false;
}

TreeOverlap OverlapOf(platform::Platform& fs, const QString& source, const QString& target,
                      bool with_sub_folders) {
  if (source.isEmpty() || target.isEmpty()) return TreeOverlap::kApart;
  // The same folder counts as the source inside the target: the stricter case.
  if (FolderLiesWithin(fs, source, target)) return TreeOverlap::kSourceInsideTarget;
  if (FolderLiesWithin(fs, target, source)) return TreeOverlap::kTargetInsideSource;
  if (!with_sub_folders) return TreeOverlap::kApart;
  if (MountShowsTreeOf(fs, target, source)) return TreeOverlap::kSourceMountedInTarget;
  if (MountShowsTreeOf(fs, source, target)) return TreeOverlap::kTargetMountedInSource;
  return TreeOverlap::kApart;
}

}  // namespace qv::engine
