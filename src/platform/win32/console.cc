#include "platform/console.h"

#include <windows.h>

namespace platform {

std::optional<int> ErrorTerminalColumns() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Only a console has a console mode; a redirected handle is a file or a
  // pipe.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(handle, &mode)) {
    return std::nullopt;
  }
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!::GetConsoleScreenBufferInfo(handle, &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

}  // namespace platform
