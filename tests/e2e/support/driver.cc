#include "e2e/support/driver.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "e2e/support/screens.h"

namespace e2e {

namespace {

constexpr DWORD kPollMs = 15;

// Every program the driver started: a duplicate handle keeps its exit state
// readable after the Process object is gone.
struct Started {
  HANDLE process;
  std::wstring command_line;
  std::wstring image;  // the program file's name
  DWORD id;
};

std::wstring ImageName(const std::wstring& command_line) {
  std::wstring first;
  if (!command_line.empty() && command_line[0] == L'"') {
    first = command_line.substr(1, command_line.find(L'"', 1) - 1);
  } else {
    first = command_line.substr(0, command_line.find(L' '));
  }
  const auto slash = first.find_last_of(L"\\/");
  return slash == std::wstring::npos ? first : first.substr(slash + 1);
}
std::mutex started_mutex;
std::vector<Started>& StartedPrograms() {
  static std::vector<Started> started;
  return started;
}

struct WindowSearch {
  DWORD process_id;
  std::function<bool(HWND)> match;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->process_id && IsWindowVisible(window) &&
      search->match(window)) {
    search->found.push_back(window);
  }
  return TRUE;
}

BOOL CALLBACK CollectAnyTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->process_id) search->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::vector<HWND> Descendants(HWND top) {
  std::vector<HWND> all;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND WaitForTopLevel(DWORD process_id, DWORD timeout_ms,
                     std::function<bool(HWND)> match) {
  WindowSearch search{process_id, std::move(match), {}};
  WaitUntil(timeout_ms, [&] {
    search.found.clear();
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return !search.found.empty();
  });
  return search.found.empty() ? nullptr : search.found.front();
}

std::wstring Convert(UINT code_page, const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(code_page, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n);
  return out;
}

std::string Convert(UINT code_page, const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(code_page, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring WindowsPath(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (wchar_t c : Convert(CP_UTF8, unix_path)) path += c == L'/' ? L'\\' : c;
  return path;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring FromCp1251(const std::string& text) { return Convert(1251, text); }
std::string ToCp1251(const std::wstring& text) { return Convert(1251, text); }
std::string Utf8(const std::wstring& text) { return Convert(CP_UTF8, text); }

bool WaitUntil(DWORD timeout_ms, const std::function<bool()>& done) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

Process::Process(const std::wstring& command_line,
                 const ProcessOptions& options) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // A process inherits the desktop of the process, not of the thread that
  // starts it: name it, so a DesktopScope reaches the program.
  std::wstring desktop =
      options.desktop.empty() ? CurrentDesktopName() : options.desktop;
  startup.lpDesktop = desktop.data();
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  if (!CreateProcessW(
          nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
          options.working_dir.empty() ? nullptr : options.working_dir.c_str(),
          &startup, &info_)) {
    throw std::runtime_error("CreateProcess failed for " + Utf8(command_line));
  }
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), info_.hProcess, GetCurrentProcess(),
                  &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  std::lock_guard lock(started_mutex);
  StartedPrograms().push_back(
      {copy, command_line, ImageName(command_line), info_.dwProcessId});
}

Process::~Process() {
  Kill();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool Process::Running() const {
  return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

void Process::Kill() {
  if (Running()) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, kWaitMs);
  }
}

DWORD Process::Wait(DWORD timeout_ms) {
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(info_.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info_.hProcess, &code);
  }
  return code;
}

namespace {

bool IsWineSystemProcess(const wchar_t* image) {
  for (const wchar_t* name :
       {L"explorer.exe", L"services.exe", L"winedevice.exe", L"plugplay.exe",
        L"svchost.exe", L"rpcss.exe"}) {
    if (_wcsicmp(image, name) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::wstring> ProgramsLeftRunning() {
  std::vector<std::wstring> running;
  std::lock_guard lock(started_mutex);
  for (const auto& program : StartedPrograms()) {
    if (WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT) {
      running.push_back(program.command_line);
    }
  }
  // What the programs started in turn (and may have left behind): processes
  // of the prefix whose parent is one of them. Other tests' programs of the
  // same name do not count.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      // Wine starts a desktop's own process (explorer.exe) from the first
      // program that uses the desktop, and its service manager with the
      // services it runs from the first program that needs one (in a fresh
      // prefix, the preloading of system libraries does); they belong to the
      // desktop and the prefix, which outlive the program, as they always
      // run on Windows.
      if (IsWineSystemProcess(entry.szExeFile)) continue;
      for (const auto& program : StartedPrograms()) {
        if (entry.th32ParentProcessID == program.id &&
            entry.th32ProcessID != GetCurrentProcessId()) {
          running.push_back(std::wstring(entry.szExeFile) + L" (started by " +
                            program.image + L")");
          break;
        }
      }
    }
    CloseHandle(snapshot);
  }
  return running;
}

HWND WaitForWindow(DWORD process_id, const std::wstring& caption,
                   DWORD timeout_ms) {
  return WaitForTopLevel(process_id, timeout_ms, [&](HWND window) {
    return caption.empty() || WindowText(window) == caption;
  });
}

HWND WaitForWindowOfClass(DWORD process_id, const std::wstring& class_name,
                          DWORD timeout_ms) {
  return WaitForTopLevel(process_id, timeout_ms, [&](HWND window) {
    return ClassName(window) == class_name;
  });
}

HWND WaitForWindowOfClass(DWORD process_id, const std::wstring& class_name,
                          const std::wstring& caption, DWORD timeout_ms) {
  return WaitForTopLevel(process_id, timeout_ms, [&](HWND window) {
    return ClassName(window) == class_name && WindowText(window) == caption;
  });
}

std::string DescribeWindowsOf(DWORD process_id) {
  WindowSearch search{process_id, [](HWND) { return true; }, {}};
  EnumWindows(CollectAnyTopLevel, reinterpret_cast<LPARAM>(&search));
  std::string text = "on desktop " + Utf8(CurrentDesktopName()) + ", process " +
                     std::to_string(process_id) + " has " +
                     std::to_string(search.found.size()) + " top-level windows";
  for (HWND window : search.found) text += "; " + ToString(Describe(window));
  return text;
}

std::vector<HWND> TopLevelWindows(DWORD process_id) {
  WindowSearch search{process_id, [](HWND) { return true; }, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool WaitForWindowGone(HWND window, DWORD timeout_ms) {
  return WaitUntil(timeout_ms, [&] {
    return !IsWindow(window) || !IsWindowVisible(window);
  });
}

HWND WaitForChild(HWND parent, const std::wstring& class_name,
                  const std::wstring& text, DWORD timeout_ms) {
  HWND found = nullptr;
  WaitUntil(timeout_ms, [&] {
    for (HWND child : Descendants(parent)) {
      if ((class_name.empty() || ClassName(child) == class_name) &&
          (text.empty() || WindowText(child) == text)) {
        found = child;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool WaitForText(HWND window, const std::wstring& text, DWORD timeout_ms) {
  return WaitUntil(timeout_ms, [&] { return WindowText(window) == text; });
}

bool WaitForFile(const std::wstring& path, DWORD timeout_ms) {
  return WaitUntil(timeout_ms, [&] {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  });
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT rather than GetWindowText: it reads controls of another
  // process too. Bounded, so a hung program fails the test instead of
  // hanging it.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                           kWaitMs, &length)) {
    return L"<no answer>";
  }
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(),
                      reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kWaitMs, &copied);
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

ControlInfo Describe(HWND window) {
  ControlInfo info;
  info.window = window;
  info.class_name = ClassName(window);
  info.text = WindowText(window);
  GetWindowRect(window, &info.screen);
  info.in_parent = info.screen;
  const HWND parent = GetAncestor(window, GA_PARENT);
  if (parent != nullptr && parent != GetDesktopWindow()) {
    MapWindowPoints(HWND_DESKTOP, parent,
                    reinterpret_cast<POINT*>(&info.in_parent), 2);
  }
  info.visible = IsWindowVisible(window) != FALSE;
  info.enabled = IsWindowEnabled(window) != FALSE;
  info.id = GetDlgCtrlID(window);
  return info;
}

std::vector<ControlInfo> Controls(HWND top) {
  std::vector<ControlInfo> all;
  for (HWND child : Descendants(top)) all.push_back(Describe(child));
  return all;
}

std::string ToString(const RECT& rect) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%ld,%ld) %ldx%ld", rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top);
  return text;
}

std::string ToString(const ControlInfo& info) {
  std::string text = Utf8(info.class_name) + " '" + Utf8(info.text) + "' at " +
                     ToString(info.in_parent);
  if (!info.visible) text += " hidden";
  if (!info.enabled) text += " disabled";
  return text;
}

std::optional<ControlInfo> FindControl(HWND top, const std::wstring& text,
                                       const std::wstring& class_name) {
  for (const auto& info : Controls(top)) {
    if (info.visible && info.text == text &&
        (class_name.empty() || info.class_name == class_name)) {
      return info;
    }
  }
  return std::nullopt;
}

void Click(HWND control) {
  RECT rect{};
  GetClientRect(control, &rect);
  const LPARAM at =
      MAKELPARAM((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(control, WM_LBUTTONUP, 0, at);
}

void RealClickAt(POINT point) {
  const SIZE screen = ScreenSize();
  INPUT inputs[3] = {};
  for (auto& input : inputs) {
    input.type = INPUT_MOUSE;
    // Absolute coordinates are 0..65535 across the primary screen. Every
    // event carries the point: Wine's X11 side may move the cursor back to
    // where the X pointer was between a move and the press that follows it.
    input.mi.dx = static_cast<LONG>((point.x * 65535 + (screen.cx - 1) / 2) /
                                    (screen.cx - 1));
    input.mi.dy = static_cast<LONG>((point.y * 65535 + (screen.cy - 1) / 2) /
                                    (screen.cy - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  }
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  // No SetCursorPos: Wine would then take the move for no move.
  SendInput(3, inputs, sizeof(INPUT));
}

void RealClick(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const POINT centre{(rect.left + rect.right) / 2,
                     (rect.top + rect.bottom) / 2};
  ReadyForInputAt(window, centre);
  RealClickAt(centre);
}

void ReadyForInputAt(HWND window, POINT point) {
  // A window that has just appeared may not yet be where the server routes
  // input, and its thread may still be busy showing it: wait until the
  // window's top level is the one under the point and its thread answers.
  const HWND root = GetAncestor(window, GA_ROOT);
  WaitUntil(kWaitMs, [&] {
    const HWND under = WindowFromPoint(point);
    return under != nullptr && GetAncestor(under, GA_ROOT) == root;
  });
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  // A press on a window that is not yet active activates it, and the focus
  // change that follows can cancel the press: click an enabled window only
  // once it is the active one, a disabled one (behind a modal window) once
  // its program has the active window.
  const bool enabled = IsWindowEnabled(root) != FALSE;
  WaitUntil(kWaitMs, [&] {
    const HWND foreground = GetForegroundWindow();
    if (enabled) return foreground == root;
    DWORD foreground_process = 0;
    GetWindowThreadProcessId(foreground, &foreground_process);
    return foreground_process == process_id;
  });
  if (const HANDLE process = OpenProcess(
          SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process_id)) {
    WaitForInputIdle(process, kWaitMs);
    CloseHandle(process);
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(root, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &ignored);
}

std::optional<POINT> CloseBoxPoint(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const auto hit = [&](LONG x, LONG y) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y),
                        SMTO_ABORTIFHUNG, kWaitMs, &result);
    return result == HTCLOSE;
  };
  // Where the frame metrics put it; else the caption's right end, searched.
  const POINT expected{rect.right - GetSystemMetrics(SM_CXFIXEDFRAME) -
                           GetSystemMetrics(SM_CXSIZE) / 2,
                       rect.top + GetSystemMetrics(SM_CYFIXEDFRAME) +
                           GetSystemMetrics(SM_CYCAPTION) / 2};
  if (hit(expected.x, expected.y)) return expected;
  const LONG height = GetSystemMetrics(SM_CYCAPTION) + 8;
  for (LONG y = rect.top + 1; y < rect.top + height; y += 2) {
    for (LONG x = rect.right - 2; x > rect.right - 60 && x > rect.left;
         x -= 2) {
      if (hit(x, y) && hit(x - 2, y) && hit(x, y + 2))
        return POINT{x - 1, y + 1};
    }
  }
  return std::nullopt;
}

bool RealClickCloseBox(HWND window) {
  const auto point = CloseBoxPoint(window);
  if (!point) {
    ADD_FAILURE() << "no close box on " << ToString(Describe(window));
    return false;
  }
  ReadyForInputAt(window, *point);
  RealClickAt(*point);
  return true;
}

namespace {

constexpr int kClickAttempts = 3;
constexpr DWORD kClickEffectMs = 3000;

}  // namespace

bool RealClickUntil(HWND window, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < kClickAttempts; ++attempt) {
    RealClick(window);
    if (WaitUntil(kClickEffectMs, done)) return true;
  }
  return false;
}

bool RealClickCloseBoxUntil(HWND window, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < kClickAttempts; ++attempt) {
    if (!RealClickCloseBox(window)) return false;
    if (WaitUntil(kClickEffectMs, done)) return true;
  }
  return false;
}

std::wstring CurrentDesktopName() {
  wchar_t name[256] = {};
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME,
                            name, sizeof(name), nullptr);
  return name;
}

SIZE ScreenSize() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

DesktopScope::DesktopScope(int width, int height) {
  const std::wstring size =
      std::to_wstring(width) + L"x" + std::to_wstring(height);
  name_ = L"E2e" + size;
  // Wine's desktop process takes a named desktop's size from here when it
  // starts it; the name carries the size, so an existing desktop of that
  // name is always the right size.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, name_.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(size.c_str()),
                   static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  previous_ = GetThreadDesktop(GetCurrentThreadId());
  desktop_ =
      CreateDesktopW(name_.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop_ == nullptr || !SetThreadDesktop(desktop_)) {
    ADD_FAILURE() << "cannot use the desktop " << Utf8(name_) << " (error "
                  << GetLastError() << ")";
    if (desktop_ != nullptr) CloseDesktop(desktop_);
    desktop_ = nullptr;
    return;
  }
  // The desktop window, and with it Wine's virtual desktop of this size,
  // exists once a thread of the desktop asks for it.
  GetDesktopWindow();
  if (!WaitUntil(kWaitMs, [&] {
        const SIZE now = ScreenSize();
        return now.cx == width && now.cy == height;
      })) {
    ADD_FAILURE() << "the desktop " << Utf8(name_) << " is " << ScreenSize().cx
                  << "x" << ScreenSize().cy;
  }
}

DesktopScope::~DesktopScope() {
  if (desktop_ == nullptr) return;
  if (!SetThreadDesktop(previous_)) {
    ADD_FAILURE() << "cannot go back from the desktop " << Utf8(name_)
                  << " (error " << GetLastError() << ")";
    return;
  }
  CloseDesktop(desktop_);
}

void OnDesktop(int width, int height,
               const std::function<void(const std::wstring&)>& body) {
  std::thread worker([&] {
    DesktopScope desktop(width, height);
    if (desktop.ok()) body(desktop.name());
  });
  worker.join();
}

namespace {

// Around every run of a driver program: a screenshot at each failure, and at
// the end the check that no program the run started is still running.
class RunChecks : public ::testing::Environment {
  void SetUp() override { ScreenshotEveryFailure(); }
  void TearDown() override {
    for (const auto& program : ProgramsLeftRunning()) {
      ADD_FAILURE() << "still running at the end of the run: " << Utf8(program);
    }
  }
};

[[maybe_unused]] ::testing::Environment* const run_checks =
    ::testing::AddGlobalTestEnvironment(
        std::make_unique<RunChecks>().release());  // gtest owns it

}  // namespace

}  // namespace e2e
