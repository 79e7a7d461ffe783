// Where the desktop keeps its trash (the freedesktop.org trash layout): the user's home trash
// and the name of the trash folder a mounted file system keeps for this user at its top.
#pragma once

#include <string>

namespace qv::platform {

// $XDG_DATA_HOME/Trash/ (by default ~/.local/share/Trash/), with a trailing separator. Empty
// when neither XDG_DATA_HOME nor HOME is known.
std::string HomeTrashFolder();

// ".Trash-" followed by the user's numeric id: the folder a mount's top holds for this user.
std::string MountTrashName();

// The user's numeric id (the name of the user's folder in a mount's shared .Trash).
unsigned CurrentUserId();

}  // namespace qv::platform
