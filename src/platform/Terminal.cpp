#include "platform/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::platform {

namespace {
constexpr int kDefaultColumns = 80;
// Erases from the cursor to the end of the line: a shorter line leaves nothing behind.
constexpr const char* kEraseToEnd = "\x1b[K";
bool g_line_shown = false;
bool g_in_use = false;
constexpr int kAnswerPollMs = 100;
constexpr const char* kAskAgain = "Please answer y or n: ";

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// "y", "yes", "n", "no" in any case, blanks around them ignored; nullopt for anything else.
std::optional<bool> ParseAnswer(std::string line) {
  line.erase(std::remove_if(line.begin(), line.end(),
                            [](unsigned char c) { return std::isspace(c) != 0; }),
             line.end());
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (line == "y" || line == "yes") return true;
  if (line == "n" || line == "no") return false;
  return std::nullopt;
}
}  // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  const int from_env = columns ? std::atoi(columns) : 0;
  return from_env > 0 ? from_env : kDefaultColumns;
}

void ShowProgressLine(const QString& text) {
  // One column short of the width: a full line would wrap on some terminals.
  const int width = std::max(TerminalColumns() - 1, 1);
  const QByteArray bytes = text.left(width).toLocal8Bit();
  std::fprintf(stderr, "\r%s%s", bytes.constData(), kEraseToEnd);
  std::fflush(stderr);
  g_line_shown = true;
}

void SetProgressLineInUse(bool on) { g_in_use = on; }

bool ProgressLineInUse() { return g_in_use; }

void EndProgressLine() {
  if (!g_line_shown) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  g_line_shown = false;
}

std::optional<bool> AskOnTerminal(const QString& question,
                                  const std::function<bool()>& interrupted) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // A run in the background of a terminal would be stopped by reading from it.
  if (tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return std::nullopt;
  }
  tcflush(fd, TCIFLUSH);  // keys typed before the question are no answer to it
  EndProgressLine();
  // The key alone answers: the terminal hands over each key as it is typed (still echoed,
  // and Ctrl+C still a signal) until the question is answered.
  termios saved{};
  const bool by_key = tcgetattr(fd, &saved) == 0;
  if (by_key) {
    termios keys = saved;
    keys.c_lflag &= ~tcflag_t(ICANON);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &keys);
  }
  WriteAll(fd, question.toLocal8Bit().toStdString() + " (y/n) ");
  std::optional<bool> answer;
  std::string line;
  for (;;) {
    if (interrupted && interrupted()) {
      WriteAll(fd, "\n");
      answer = true;
      break;
    }
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kAnswerPollMs);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the terminal is gone
    if (by_key) {
      for (ssize_t i = 0; i < n && !answer; ++i) {
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
        if (key == 'y' || key == 'n') {
          answer = key == 'y';
        } else if (!std::isspace(static_cast<unsigned char>(key))) {
          WriteAll(fd, std::string("\n") + kAskAgain);
        }
      }
      if (answer) {
        WriteAll(fd, "\n");
        break;
      }
      continue;
    }
    line.append(buffer, static_cast<size_t>(n));
    const size_t end = line.find('\n');
    if (end == std::string::npos) continue;
    answer = ParseAnswer(line.substr(0, end));
    if (answer) break;
    line.clear();
    WriteAll(fd, kAskAgain);
  }
  if (by_key) tcsetattr(fd, TCSANOW, &saved);
  close(fd);
  return answer;
}

}  // namespace qv::platform
