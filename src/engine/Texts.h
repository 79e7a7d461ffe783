// Texts of the engine that the window shows as well.
#pragma once

#include <QString>

namespace qv::engine::texts {

// The include filter that takes every file: the default of the include text.
inline const QString kAllFiles = QStringLiteral("*.*");

}  // namespace qv::engine::texts
