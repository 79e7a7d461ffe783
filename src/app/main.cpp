// The program entry: chooses the window face when a display is available and the
// headless face otherwise; both run the same start-up sequence.
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch/Startup.h"
#include "form/Services.h"
#include "ui/Texts.h"

namespace {

constexpr const char* kVersionText = "Quorvane " QV_VERSION;
constexpr const char* kWindowModule = "libquorvane-window.so";
#ifndef QV_MODULE_FROM_BIN
#define QV_MODULE_FROM_BIN "../lib/quorvane"
#endif
// Where an installed copy keeps the window module, relative to the program's folder.
constexpr const char* kModuleFromBin = QV_MODULE_FROM_BIN;
constexpr const char* kWindowEntry = "qv_run_window_face";
constexpr const char* kDisplayProbe = "qv_window_display_usable";
constexpr const char* kNoDisplayNote =
    "Quorvane: the display %s cannot be opened; running without a window.\n";

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

int RunHeadless(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(qv::ui::texts::kApplicationName);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  qv::batch::StartupHooks hooks;
  hooks.has_display = false;
  return qv::batch::RunProgram(args, hooks);
}

// Whether the long option stands among the arguments, before a "--" that ends them.
bool HasOption(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

// The display the environment names, as the note about it shows it.
std::string DisplayName() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v && *v) return std::string("\"") + v + "\"";
  }
  return {};
}

// The window face's entry, from the module next to the program; null when it cannot be
// loaded or when the display cannot be opened (then the reason has been printed): the
// toolkit would abort the process, an unattended run included, on a display that does not
// answer.
using WindowEntry = int (*)(int, char**);
using DisplayProbe = int (*)();
WindowEntry LoadWindowFace(bool quiet) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return nullptr;
  exe[n] = '\0';
  const std::string folder = std::string(exe).substr(0, std::string(exe).rfind('/') + 1);
  // Beside the program in a build tree; in the installed layout's library folder otherwise.
  std::string path = folder + kWindowModule;
  if (access(path.c_str(), F_OK) != 0) path = folder + kModuleFromBin + "/" + kWindowModule;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "Quorvane: the window cannot be shown (%s); running without it.\n",
                 dlerror());
    return nullptr;
  }
  const auto usable = reinterpret_cast<DisplayProbe>(dlsym(module, kDisplayProbe));
  if (usable != nullptr && usable() == 0) {
    if (!quiet) std::fprintf(stderr, kNoDisplayNote, DisplayName().c_str());
    return nullptr;
  }
  return reinterpret_cast<WindowEntry>(dlsym(module, kWindowEntry));
}

}  // namespace

int main(int argc, char** argv) {
  // Without TZ the C library looks at /etc/localtime again for every local time it
  // converts (once per file of a run); naming the same zone file once stops that.
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
  // Help wins over everything else on the line, then the version; neither runs anything.
  if (HasOption(argc, argv, "--help") || (argc > 1 && std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(qv::batch::UsageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (HasOption(argc, argv, "--version")) {
    std::puts(kVersionText);
    return 0;
  }
  if (HasDisplay()) {
    if (WindowEntry run_window = LoadWindowFace(HasOption(argc, argv, "--quiet")))
      return run_window(argc, argv);
  }
  return RunHeadless(argc, argv);
}
