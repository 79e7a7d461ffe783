// The window face as a loadable module: the program loads it only when a display is there,
// so an unattended run never loads the toolkit's window libraries.
//
// The toolkit aborts the process when the display it is told to use does not answer (a stale
// DISPLAY in a cron job or an ssh session, a compositor that has gone away). So before the
// window face starts, the module asks the display servers itself, and the program runs
// without a window when none of them answers.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "widgets/WindowFace.h"

namespace {

constexpr const char* kXcbLibrary = "libxcb.so.1";

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// An X server that accepts us. The toolkit's own X library is asked to connect, so that the
// socket, the TCP port and the authorization are tried exactly as the toolkit will try them.
bool XServerAnswers() {
  if (!Variable("DISPLAY")) return false;
  void* xcb = dlopen(kXcbLibrary, RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) return false;  // then the toolkit cannot reach X either
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto has_error = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool answers = false;
  if (connect && has_error && disconnect) {
    // A failed connection is still an object that must be given back.
    void* connection = connect(nullptr, nullptr);
    answers = connection != nullptr && has_error(connection) == 0;
    if (connection != nullptr) disconnect(connection);
  }
  dlclose(xcb);
  return answers;
}

// A Wayland compositor listening on the socket that WAYLAND_DISPLAY names (a path, or a name
// in XDG_RUNTIME_DIR). Wayland has no authorization step: a connection that is accepted is
// one the toolkit can use.
bool WaylandAnswers() {
  const char* name = Variable("WAYLAND_DISPLAY");
  if (name == nullptr) return false;
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// A platform the user named (QT_QPA_PLATFORM, possibly a ";" list tried in order): usable
// when one of its entries is; only the X and Wayland entries need a server that answers.
bool NamedPlatformUsable(std::string_view names) {
  while (!names.empty()) {
    const size_t end = names.find(';');
    const std::string_view name = names.substr(0, end);
    if (name.starts_with("xcb")) {
      if (XServerAnswers()) return true;
    } else if (name.starts_with("wayland")) {
      if (WaylandAnswers()) return true;
    } else if (!name.empty()) {
      return true;  // offscreen, vnc, eglfs and the like need no server
    }
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

// 1 when the window face can start on this display, 0 when the program must run without a
// window. When only one of the two display servers answers, the toolkit is pointed at that
// one, so that it never tries the other and aborts.
extern "C" __attribute__((visibility("default"))) int qv_window_display_usable() {
  if (const char* named = Variable("QT_QPA_PLATFORM")) return NamedPlatformUsable(named) ? 1 : 0;
  const bool wayland = WaylandAnswers();
  const bool x = XServerAnswers();
  if (wayland != x) setenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb", 1);
  return wayland || x ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int qv_run_window_face(int argc, char** argv) {
  return qv::widgets::RunWindowFace(argc, argv);
}
