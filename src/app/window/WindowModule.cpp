// The window face as a loadable module: the program loads it only when a display is there,
// so an unattended run never loads the toolkit's window libraries.
#include "widgets/WindowFace.h"

extern "C" __attribute__((visibility("default"))) int qv_run_window_face(int argc, char** argv) {
  return qv::widgets::RunWindowFace(argc, argv);
}
