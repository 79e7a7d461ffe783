// Where the HTML manual is: beside an installed program in its documentation folder, or in the
// build tree when the program runs from there. Help opens it.
#pragma once

#include <QString>

namespace qv::platform {

// The manual's HTML file for the program in program_folder (the running program's folder when
// empty); empty when neither an installed nor a built manual is there.
QString ManualPath(const QString& program_folder = {});

}  // namespace qv::platform
