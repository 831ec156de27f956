#pragma once

// Shared by the Win32 implementations of this layer; not for callers.

#include <windows.h>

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

}  // namespace platform::win32
