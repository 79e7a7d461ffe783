// Whether the process's standard error is a terminal (the unattended run then shows its
// countdown and progress there).
#pragma once

namespace qv::platform {

bool StandardErrorIsTerminal();

}  // namespace qv::platform
