// Texts of the settings file that the window's other parts read or write as well.
#pragma once

#include <QString>

namespace qv::settings::texts {

// The section of the application's options (the window places among them).
inline const QString kAppSection = QStringLiteral("Application Options");

}  // namespace qv::settings::texts
