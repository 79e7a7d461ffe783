// Source and target trees that overlap. A target inside the source would be walked as part
// of the source and copied into itself, one level deeper each run; a source inside the
// target would look like a stray of the target and be deleted by replication. Which folder
// holds which is decided by the identity (device and inode) of each folder on the way up,
// so links and differently spelled paths cannot hide an overlap. A mount inside one tree
// (a bind mount of the other tree, or of a folder above it) shows the other tree where no
// path says so: every folder mounted inside either tree is looked at by its identity too.
#pragma once

#include <QString>

#include "platform/Platform.h"

namespace qv::engine {

enum class TreeOverlap {
  kApart,
  kTargetInsideSource,
  kSourceInsideTarget,
  // One tree shows inside the other through a mount (a bind mount) below it.
  kSourceMountedInTarget,
  kTargetMountedInSource,
};

// inner is outer or lies below it (folders that do not exist yet are passed over).
bool FolderLiesWithin(platform::Platform& fs, const QString& inner, const QString& outer);
// A folder mounted below outer shows inner or a folder on inner's way up.
bool MountShowsTreeOf(platform::Platform& fs, const QString& outer, const QString& inner);
// How the trees lie; a source that is the target counts as inside it. Without sub-folders
// no walk reaches a folder mounted inside either tree, so mounts are not looked at then.
TreeOverlap OverlapOf(platform::Platform& fs, const QString& source, const QString& target,
                      bool with_sub_folders);

}  // namespace qv::engine
