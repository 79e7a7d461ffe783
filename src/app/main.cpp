// The program entry: chooses the window face when a display is available and the
// headless face otherwise; both run the same start-up sequence.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "batch/Startup.h"
#include "form/Services.h"

#if defined(QV_HAVE_WIDGETS) && __has_include("widgets/WindowFace.h")
#include "widgets/WindowFace.h"
#define QV_WINDOW_FACE 1
#endif

namespace {

constexpr const char* kVersionText = "Quorvane 3.4";

[[maybe_unused]] bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

int RunHeadless(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  qv::batch::StartupHooks hooks;
  hooks.has_display = false;
  return qv::batch::RunProgram(args, hooks);
}

}  // namespace

int main(int argc, char** argv) {
  // Without TZ the C library looks at /etc/localtime again for every local time it
  // converts (once per file of a run); naming the same zone file once stops that.
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts(kVersionText);
    return 0;
  }
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(qv::batch::UsageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
#ifdef QV_WINDOW_FACE
  if (HasDisplay()) return qv::widgets::RunWindowFace(argc, argv);
#endif
  return RunHeadless(argc, argv);
}
