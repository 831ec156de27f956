// A DLL that tells when it is loaded: from DllMain it writes a file named
// after itself (the name it was planted under) into C:\planted-markers, with
// the program that loaded it. It exports nothing; copies of it stand beside
// a program under the names of DLLs that program must never take from its
// own folder.

#include <windows.h>

#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t self[MAX_PATH] = {};
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(instance, self, MAX_PATH);
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring name(self);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  ::CreateDirectoryW(L"C:\\planted-markers", nullptr);
  const std::wstring marker = L"C:\\planted-markers\\" + name + L".txt";
  const HANDLE file =
      ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(file, program,
                static_cast<DWORD>(::lstrlenW(program) * sizeof(wchar_t)),
                &written, nullptr);
    ::CloseHandle(file);
  }
  return TRUE;
}
