#include "platform/ProcessGroup.h"

#include <signal.h>
#include <unistd.h>

namespace qv::platform {

void StartInOwnProcessGroup(QProcess& process) {
  // Runs in the child between fork and exec: only async-signal-safe calls belong here.
  process.setChildProcessModifier([] { setpgid(0, 0); });
}

void KillProcessGroup(qint64 pid) {
  if (pid <= 0) return;
  const pid_t leader = static_cast<pid_t>(pid);
  // The child may not have made its group yet: making it here as well closes that gap (and
  // fails harmlessly once the child has started its program).
  setpgid(leader, leader);
  if (kill(-leader, SIGKILL) != 0) kill(leader, SIGKILL);
}

}  // namespace qv::platform
