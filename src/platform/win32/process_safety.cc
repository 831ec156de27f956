// DLL search hardening and the one-copy lock on Windows.

#include "platform/process_safety.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/win32_internal.h"

namespace platform {
namespace {

// A function the system may not have, found by name: older systems lack the
// DLL search calls, and a static import would stop the program loading.
template <typename Function>
Function SystemFunction(HMODULE module, const char* name) {
  const FARPROC found = ::GetProcAddress(module, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof found);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

// The mutex lives in the session-wide namespace so that a deployment tool's
// install (another session, as SYSTEM) and a person's meet; the setup
// program and the uninstaller of a product share it.
std::wstring LockName(const std::string& product) {
  return L"Quelmorin setup " + win32::Wide(product);
}

}  // namespace

void HardenDllSearch() {
  // kernel32 is mapped into every process before its first instruction, so
  // asking for it searches nothing.
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  // Windows 8 and later, and Windows 7 and Vista with KB2533623: only the
  // system folder for every later load, the program's own folder included.
  using SetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  if (const auto set_default = SystemFunction<SetDefaultDllDirectories>(
          kernel, "SetDefaultDllDirectories")) {
    if (set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  }
  // Windows XP SP1 and later without it: at least the current folder goes.
  using SetDllDirectoryW = BOOL(WINAPI*)(LPCWSTR);
  if (const auto set_directory =
          SystemFunction<SetDllDirectoryW>(kernel, "SetDllDirectoryW")) {
    set_directory(L"");
  }
}

HMODULE win32::LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return ::LoadLibraryW(path.c_str());
}

SingleInstance::SingleInstance(const std::string& product) {
  const std::wstring name = LockName(product);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
  // Systems without session namespaces (Windows 9x, NT 4) refuse a name with
  // a backslash.
  if (mutex == nullptr) mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return;
  another_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

SingleInstance::~SingleInstance() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
