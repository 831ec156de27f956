#pragma once

// The end-to-end driver: a Windows program (this test) that runs in the same
// Wine desktop as the program under test, starts it, finds its windows,
// reads and operates its controls. Every wait is bounded: a wait gives up
// after its timeout and the caller reports what it found instead.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The bound of an ordinary wait for a window, control, file or exit.
inline constexpr DWORD kWaitMs = 10000;

// A Unix path (as the build knows its programs, E2E_PROGRAM) as a Windows
// path through Wine's Z: drive, which maps the Unix root.
std::wstring WindowsPath(const std::string& unix_path);
// The text in double quotes, for a command line.
std::wstring Quoted(const std::wstring& text);
// UTF-16 <-> code page 1251, the program's own code page.
std::wstring FromCp1251(const std::string& text);
std::string ToCp1251(const std::wstring& text);
// UTF-16 to UTF-8, for failure messages.
std::string Utf8(const std::wstring& text);

// Polls `done` every few milliseconds until it holds or `timeout_ms` passed;
// the result says which.
bool WaitUntil(DWORD timeout_ms, const std::function<bool()>& done);

struct ProcessOptions {
  std::wstring working_dir;  // empty: the driver's
  std::wstring desktop;      // empty: the desktop of the calling thread
};

// A started program; killed when the object goes away before it ended, so a
// failed test leaves nothing running in the shared Wine desktop. Every
// program started through this class is remembered for NoProgramLeft().
class Process {
 public:
  explicit Process(const std::wstring& command_line,
                   const ProcessOptions& options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD id() const { return info_.dwProcessId; }
  HANDLE handle() const { return info_.hProcess; }
  bool Running() const;
  // The exit code, or STILL_ACTIVE when it did not end within the time.
  DWORD Wait(DWORD timeout_ms);
  void Kill();

 private:
  PROCESS_INFORMATION info_{};
};

// Names of the programs started by this driver that still run (empty when
// none): the end-of-run check that no Wine process of the test is left.
std::vector<std::wstring> ProgramsLeftRunning();

// The first visible top-level window of the process with this caption (any
// caption when empty); nullptr when none appeared within the time.
HWND WaitForWindow(DWORD process_id, const std::wstring& caption,
                   DWORD timeout_ms = kWaitMs);
// The same by window class ("#32770" for dialogs and message boxes).
HWND WaitForWindowOfClass(DWORD process_id, const std::wstring& class_name,
                          DWORD timeout_ms = kWaitMs);
// The same by class and caption both: a program's windows of different
// classes may share a caption (the setup program's application window and
// its forms).
HWND WaitForWindowOfClass(DWORD process_id, const std::wstring& class_name,
                          const std::wstring& caption,
                          DWORD timeout_ms = kWaitMs);
// Every top-level window of the process (hidden ones too) with its class,
// caption, rectangle and state, and the desktop the caller is on: what a
// failure message says when an expected window is not there.
std::string DescribeWindowsOf(DWORD process_id);
// Visible top-level windows of the process, in z-order.
std::vector<HWND> TopLevelWindows(DWORD process_id);
// True once the window is gone or hidden, within the time.
bool WaitForWindowGone(HWND window, DWORD timeout_ms = kWaitMs);
// A child control by class and text (either may be empty: any); waits, as a
// window may be visible before its children exist. Searches every level.
HWND WaitForChild(HWND parent, const std::wstring& class_name,
                  const std::wstring& text, DWORD timeout_ms = kWaitMs);
// Waits until the window's text is `text`.
bool WaitForText(HWND window, const std::wstring& text,
                 DWORD timeout_ms = kWaitMs);
bool WaitForFile(const std::wstring& path, DWORD timeout_ms = kWaitMs);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// What a test knows of one control (or window).
struct ControlInfo {
  HWND window = nullptr;
  std::wstring class_name;
  std::wstring text;  // UTF-16, as WM_GETTEXT gives it
  RECT screen{};      // outer rectangle on the screen
  RECT in_parent{};   // the same relative to the parent's client area
  bool visible = false;
  bool enabled = false;
  int id = 0;
};
ControlInfo Describe(HWND window);
// Every descendant of `top`, parents before children, in z-order.
std::vector<ControlInfo> Controls(HWND top);
// "Button 'Next' at (160,295) 137x25 visible": for failure messages.
std::string ToString(const ControlInfo& info);
std::string ToString(const RECT& rect);
// The visible control with exactly this text (and class unless empty).
std::optional<ControlInfo> FindControl(HWND top, const std::wstring& text,
                                       const std::wstring& class_name = L"");

// A mouse click posted at the centre of the control: works for every kind of
// button, owner-drawn and painted ones included, but ignores modality (a click
// posted to a disabled window still acts).
void Click(HWND control);
// A real mouse click (SendInput) at a point of the screen or at the centre of
// a window: Windows routes it as it would a person's, so a disabled window
// behind a modal one does not get it.
void RealClickAt(POINT screen_point);
void RealClick(HWND window);
// Waits until a real click at the point would reach the window's top level
// and the window's thread takes input (RealClick does this itself).
void ReadyForInputAt(HWND window, POINT screen_point);
// The close box of a top-level window, found by hit-testing its caption bar;
// nullopt when the window has none.
std::optional<POINT> CloseBoxPoint(HWND window);
// A real click on the close box (fails the test when there is none).
bool RealClickCloseBox(HWND window);
// A real click repeated, a few times at most, until `done` holds within a
// short bound after it: Wine now and then drops a press that arrives while
// the program is still settling the activation that followed a modal
// window. Only for clicks that cannot act twice: the first that acts changes
// what is under the point or disables it.
bool RealClickUntil(HWND window, const std::function<bool()>& done);
bool RealClickCloseBoxUntil(HWND window, const std::function<bool()>& done);

// Makes the calling thread use the named desktop (created with the size
// given, a Wine virtual desktop of its own) while the object lives. Programs
// started meanwhile run on it. Fails the test when the desktop cannot be
// used. A thread can change its desktop only while it has no window on the
// one it is on, and the system makes hidden windows for a thread that used
// the shell or COM: OnDesktop, which runs on a fresh thread, is the safe
// way.
class DesktopScope {
 public:
  DesktopScope(int width, int height);
  ~DesktopScope();
  DesktopScope(const DesktopScope&) = delete;
  DesktopScope& operator=(const DesktopScope&) = delete;
  const std::wstring& name() const { return name_; }
  bool ok() const { return desktop_ != nullptr; }

 private:
  std::wstring name_;
  HDESK previous_ = nullptr;
  HDESK desktop_ = nullptr;
};
// Runs `body` (given the desktop's name) on a thread of its own that uses
// the desktop of this size; returns when it is done.
void OnDesktop(int width, int height,
               const std::function<void(const std::wstring&)>& body);
// The name of the calling thread's desktop.
std::wstring CurrentDesktopName();
SIZE ScreenSize();

}  // namespace e2e
