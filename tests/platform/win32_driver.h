#pragma once

// Driving the window layer's real windows from the program that owns them:
// work queued to run inside whatever message loop is running (a modal loop
// included), real mouse clicks and keys through SendInput, windows found by
// class and text as a screen reader finds them, and screenshots.

#include <windows.h>

#include <functional>
#include <string>

namespace forms_driver {

// A window's device context for a scope, with an object (a font) selected
// into it when one is given.
class WindowDc {
 public:
  explicit WindowDc(HWND window, HGDIOBJ selected = nullptr);
  ~WindowDc();
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// The font a control of the window layer draws with (WM_GETFONT).
HFONT FontOf(HWND window);

// Runs `work` from the running message loop after about `delay_ms`.
void Soon(std::function<void()> work, unsigned delay_ms = 20);

// Dispatches this thread's messages for about `ms` milliseconds.
void Pump(unsigned ms);

// Waits up to `ms`, pumping, until `ready` holds; returns its last answer.
bool PumpUntil(const std::function<bool()>& ready, unsigned ms);

// A top-level form of this thread by its caption; a child by class and text.
HWND FindForm(const std::wstring& caption);
HWND FindChild(HWND parent, const wchar_t* window_class,
               const std::wstring& text);

std::wstring TextOf(HWND window);

// A window's rectangle relative to its parent's client area.
RECT RectInParent(HWND window);

// A real left click (SendInput) at the centre of the window.
void ClickCentre(HWND window);
// A real key press and release (SendInput).
void PressKey(WORD virtual_key);

// The process's GDI objects: GetGuiResources where the system counts them,
// else the live entries of the process's GDI handle table (Wine has no
// count of its own).
unsigned long GdiObjectCount();
// Whether the table count sees a handle as live (for the fallback's own
// check).
bool GdiTableCounts();

// The top-level windows of this thread.
int ThreadWindowCount();

// The window's client area as a 24-bit PNG file; false on failure.
bool SaveClientPng(HWND window, const std::wstring& path);

// A Unix path as Windows code under Wine reaches it (Z:\...).
std::wstring WindowsPath(const std::string& unix_path);

}  // namespace forms_driver
