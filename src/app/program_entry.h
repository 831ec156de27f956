#pragma once

// What both program entries (the setup program's and the uninstaller's) need
// of the system before the platform layer takes over: their own file's path
// and the UTF-16 texts Windows gives them, in code page 1251.

#include <windows.h>

#include <string>

#include "platform/codepage.h"
#include "platform/errors.h"

namespace app {

// UTF-16 text in code page 1251. A character 1251 has no byte for becomes
// "?", which no file name may hold: a path with one is refused, not changed.
inline std::string To1251(const std::wstring& text) {
  std::string converted;
  for (const wchar_t c : text) {
    try {
      converted +=
          platform::Utf16ToCp1251(std::u16string(1, static_cast<char16_t>(c)));
    } catch (const platform::Exception&) {
      converted += '?';
    }
  }
  return converted;
}

// The running program's file, or nothing when the system cannot tell.
inline std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(),
                                              static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
}

}  // namespace app
