// Tools the window waits for (the desktop's mount tool) run in a process group of their own,
// so that a tool that hangs can be stopped together with whatever it started.
#pragma once

#include <QProcess>

namespace qv::platform {

// Makes `process`, once started, the leader of a new process group. Call before start().
void StartInOwnProcessGroup(QProcess& process);

// Ends the process group led by `pid` at once (the process itself when it has none).
void KillProcessGroup(qint64 pid);

}  // namespace qv::platform
