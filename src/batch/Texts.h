// The words of the command line, as the start-up and the command line handler read them.
#pragma once

#include <QString>

namespace qv::batch::texts {

inline const QString kAutoRun = QStringLiteral("AUTORUN");
inline const QString kMin = QStringLiteral("MIN");

}  // namespace qv::batch::texts
