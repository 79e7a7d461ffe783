// Removed and replaced files let go on threads of their own. Dropping the last reference to
// a removed file is what frees its blocks, and on a journalling file system that is most of
// the cost of removing or replacing a small file (a quarter of a millisecond each). A file
// held open through its removal is freed when that hold is closed, so the walk can go on
// while helper threads close the holds.
#pragma once

#include <cstdint>

namespace qv::platform {

// A hold on the regular file `name` in `dir_fd`, taken just before it loses its name (an
// unlink, or a rename over it); -1 where none is taken: nothing there, not a regular file
// with a single name, or a file system that treats removed open files otherwise (a network
// one keeps them under another name until they are closed, which would leave them in the
// folder).
int HoldForRelease(int dir_fd, const char* name);

// Hands the hold on to the helper threads, which close it soon; -1 is ignored. Waits while
// too many holds are waiting already, so that their number stays bounded.
void ReleaseLater(int hold);

// Returns once every hold handed on is closed: the blocks of the files removed so far are
// free again (asked before the room left on a disk decides anything).
void SettleReleases();

// Holds handed on and not yet closed (for tests).
int64_t PendingReleases();

}  // namespace qv::platform
