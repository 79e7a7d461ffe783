#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qv::platform {

namespace {
constexpr int kDefaultColumns = 80;
// Erases from the cursor to the end of the line: a shorter line leaves nothing behind.
constexpr const char* kEraseToEnd = "\x1b[K";
bool g_line_shown = false;
bool g_in_use = false;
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

}  // namespace qv::platform
