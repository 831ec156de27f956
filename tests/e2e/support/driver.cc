#include "e2e/support/driver.h"

#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

constexpr DWORD kPollMs = 20;

template <typename Predicate>
bool PollUntil(DWORD timeout_ms, Predicate done) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

struct WindowSearch {
  DWORD process_id;
  const std::wstring* caption;
  HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->process_id || !IsWindowVisible(window)) return TRUE;
  if (!search->caption->empty() && WindowText(window) != *search->caption) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

}  // namespace

std::wstring WindowsPath(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) {
    path +=
        c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return path;
}

Process::Process(const std::wstring& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info_)) {
    throw std::runtime_error("CreateProcess failed");
  }
}

Process::~Process() {
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

DWORD Process::Wait(DWORD timeout_ms) {
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(info_.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info_.hProcess, &code);
  }
  return code;
}

HWND WaitForWindow(DWORD process_id, const std::wstring& caption,
                   DWORD timeout_ms) {
  WindowSearch search{process_id, &caption, nullptr};
  PollUntil(timeout_ms, [&] {
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

HWND WaitForChild(HWND parent, const std::wstring& class_name,
                  const std::wstring& text, DWORD timeout_ms) {
  HWND found = nullptr;
  PollUntil(timeout_ms, [&] {
    found = FindWindowExW(parent, nullptr,
                          class_name.empty() ? nullptr : class_name.c_str(),
                          text.empty() ? nullptr : text.c_str());
    return found != nullptr;
  });
  return found;
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowText: it reads controls of another
  // process too.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(window, WM_GETTEXT, text.size(),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

void Click(HWND control) {
  RECT rect{};
  GetClientRect(control, &rect);
  const LPARAM at =
      MAKELPARAM((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(control, WM_LBUTTONUP, 0, at);
}

}  // namespace e2e
