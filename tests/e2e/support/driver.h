#pragma once

#include <windows.h>

#include <string>

namespace e2e {

// A Unix path (as the build knows its programs, E2E_PROGRAM) as a Windows
// path through Wine's Z: drive, which maps the Unix root.
std::wstring WindowsPath(const std::string& unix_path);

// A started program; killed when the object goes away before it ended, so a
// failed test leaves nothing running in the shared Wine desktop.
class Process {
 public:
  explicit Process(const std::wstring& command_line);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD id() const { return info_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when it did not end within the time.
  DWORD Wait(DWORD timeout_ms);

 private:
  PROCESS_INFORMATION info_{};
};

// The first visible top-level window of the process with this caption (any
// caption when empty); nullptr when none appeared within the time.
HWND WaitForWindow(DWORD process_id, const std::wstring& caption,
                   DWORD timeout_ms = 10000);
// A child control by class and text (either may be empty: any); waits, as a
// window may be visible before its children exist.
HWND WaitForChild(HWND parent, const std::wstring& class_name,
                  const std::wstring& text, DWORD timeout_ms = 10000);
std::wstring WindowText(HWND window);
// A mouse click posted at the centre of the control: works for every kind of
// button, owner-drawn and painted ones included.
void Click(HWND control);

}  // namespace e2e
