#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

std::optional<int> ErrorTerminalColumns() {
  if (::isatty(STDERR_FILENO) != 1) return std::nullopt;
  struct winsize size = {};
  // A terminal that does not say its size (a serial line) is taken as the
  // classic 80 columns.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 80;
  }
  return size.ws_col;
}

}  // namespace platform
