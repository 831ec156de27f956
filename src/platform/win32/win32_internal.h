#pragma once

// Shared by the Win32 implementations of this layer; not for callers.

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/user_interface.h"

namespace platform::win32 {

// Code page 1251 text as the wide-character API takes it.
std::wstring Wide(std::string_view text);

// The cursor the program last asked for. Windows set their cursor on every
// mouse move (WM_SETCURSOR), so the program's windows ask for this one.
Cursor ScreenCursor();

// A library of the system folder, loaded by its full path: never a copy of
// that name beside the program or in the current folder.
HMODULE LoadSystemLibrary(const wchar_t* name);

// A function of a library, by name, as the type it has (null when missing).
template <typename Function>
Function ProcAddress(HMODULE module, const char* name) {
  const FARPROC found =
      module != nullptr ? ::GetProcAddress(module, name) : nullptr;
  Function function = nullptr;
  static_assert(sizeof function == sizeof found);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

}  // namespace platform::win32
