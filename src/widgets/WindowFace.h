// The window face of the program: a Qt application with the real windows over the
// same start-up sequence the unattended face runs.
#pragma once

namespace qv::widgets {

// Creates the QApplication, installs the Qt services and runs the program with its
// windows; returns the process exit code.
int RunWindowFace(int argc, char** argv);

}  // namespace qv::widgets
