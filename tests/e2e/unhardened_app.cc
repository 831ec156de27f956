// The control of the DLL-planting test: a program that does not harden its
// DLL search and loads comctl32 by its bare name, as a program importing it
// would. A planted copy beside it is loaded, so the test can see its marker
// fire. It imports the same known DLLs as the setup program; started with a
// file name, it first writes there the DLLs it had before its first
// instruction (one lower-case name a line).

#include <windows.h>
// After <windows.h>, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwctype>
#include <string>

namespace {

void WriteModules(const wchar_t* path) {
  std::wstring names;
  const HANDLE snapshot =
      ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, ::GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Module32FirstW(snapshot, &entry); more;
       more = ::Module32NextW(snapshot, &entry)) {
    for (const wchar_t* c = entry.szModule; *c != 0; ++c) {
      names += static_cast<wchar_t>(std::towlower(*c));
    }
    names += L"\n";
  }
  ::CloseHandle(snapshot);
  const HANDLE file =
      ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, names.data(),
              static_cast<DWORD>(names.size() * sizeof(wchar_t)), &written,
              nullptr);
  ::CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments != nullptr && count > 1) WriteModules(arguments[1]);
  ::LocalFree(arguments);
  // Touched so that each stays imported, as the setup program's are.
  ::GetStockObject(WHITE_BRUSH);
  ::GetDesktopWindow();
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    ::RegCloseKey(key);
  }
  ::CoTaskMemFree(nullptr);
  return ::LoadLibraryW(L"comctl32.dll") != nullptr ? 0 : 1;
}
