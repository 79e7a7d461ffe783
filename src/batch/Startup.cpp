#include "batch/Startup.h"

namespace qv::batch {

int RunProgram(const QStringList&, const StartupHooks&) { return kExitUsage; }

QString UsageText() { return {}; }

}  // namespace qv::batch
