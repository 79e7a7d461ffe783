// PosixPlatform: starting programs and opening documents, always with an argument list and
// never through a shell, so no name can smuggle in a command.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/PathNames.h"
#include "platform/PosixPlatform.h"

extern char** environ;

namespace qv::platform {
namespace {

constexpr const char* kOpener = "xdg-open";

// Finds a program on PATH; empty when it is not there.
std::string FindOnPath(const std::string& program) {
  const char* path_var = std::getenv("PATH");
  const std::string path = path_var == nullptr ? "/usr/local/bin:/usr/bin:/bin" : path_var;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    const std::string candidate = WithTrailingSeparator(folder.empty() ? "." : folder) + program;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// Runs program detached: a short-lived middle process starts it and ends at once, so the
// started program is never left a zombie of ours and outlives us. Returns the error of the
// start itself (ENOENT, EACCES, ...), reported back through a pipe.
int SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& working_folder) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (middle == 0) {
    close(report[0]);
    setsid();
    int error = 0;
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) {
      error = errno;
    } else {
      posix_spawnattr_t attr;
      posix_spawnattr_init(&attr);
      sigset_t none;
      sigemptyset(&none);
      posix_spawnattr_setsigmask(&attr, &none);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
      pid_t child;
      error = posix_spawn(&child, program.c_str(), nullptr, &attr, argv.data(), environ);
      posix_spawnattr_destroy(&attr);
    }
    [[maybe_unused]] const ssize_t put = write(report[1], &error, sizeof error);
    _exit(0);
  }
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof error) return ECHILD;
  return error;
}

}  // namespace

int PosixPlatform::StartProgram(const std::string& path, const std::vector<std::string>& args,
                                const std::string& working_folder) {
  // A bare name would be looked up on PATH; the user chose a file, so it is taken as a path.
  const std::string program = MakeAbsolute(path, CurrentFolder());
  struct stat st;
  if (stat(program.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (access(program.c_str(), X_OK) != 0) return errno;
  return SpawnDetached(program, args, working_folder);
}

int PosixPlatform::OpenDocument(const std::string& path) {
  const std::string opener = FindOnPath(kOpener);
  if (opener.empty()) return ENOENT;
  // An absolute path cannot be mistaken for an option of the opener, whatever its name.
  return SpawnDetached(opener, {MakeAbsolute(path, CurrentFolder())}, {});
}

}  // namespace qv::platform
