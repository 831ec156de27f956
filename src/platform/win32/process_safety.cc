// DLL search hardening and the one-copy lock on Windows.

#include "platform/process_safety.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_internal.h"

namespace platform {
namespace {

// The mutex lives in the session-wide namespace so that a deployment tool's
// install (another session, as SYSTEM) and a person's meet; the setup
// program and the uninstaller of a product share it.
std::wstring LockName(const std::string& product) {
  return L"Quelmorin setup " + win32::Wide(product);
}

// Libraries that the system's own DLLs load later by their bare names (a
// drawing or theming call, a delay-loaded import), some of them through
// paths that do not look at the hardened search (Wine's delay-load of
// msimg32 from user32, for one). Loaded once from the system folder by full
// path right after the search is hardened, a later load by name finds them
// in the process and searches nothing. They stay for the process's life.
constexpr const wchar_t* kPreloaded[] = {
    L"uxtheme.dll", L"msimg32.dll", L"dwmapi.dll", L"cryptbase.dll",
    L"propsys.dll", L"userenv.dll", L"version.dll"};

void SetSearchToTheSystemFolder() {
  // kernel32 is mapped into every process before its first instruction, so
  // asking for it searches nothing.
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  // Windows 8 and later, and Windows 7 and Vista with KB2533623: only the
  // system folder for every later load, the program's own folder included.
  using SetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  if (const auto set_default = win32::ProcAddress<SetDefaultDllDirectories>(
          kernel, "SetDefaultDllDirectories")) {
    if (set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  }
  // Windows XP SP1 and later without it: at least the current folder goes.
  using SetDllDirectoryW = BOOL(WINAPI*)(LPCWSTR);
  if (const auto set_directory =
          win32::ProcAddress<SetDllDirectoryW>(kernel, "SetDllDirectoryW")) {
    set_directory(L"");
  }
}

}  // namespace

void HardenDllSearch() {
  SetSearchToTheSystemFolder();
  // A library missing from an older system is simply not there to plant
  // under: nothing to do about it.
  for (const wchar_t* name : kPreloaded) win32::LoadSystemLibrary(name);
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
