// A program shaped like the setup program, for the test that its end
// unwinds every modal loop: the main form's activation shows a wizard
// modally, whose button (or close box, through its close query) shows a
// confirmation modally, whose button closes the main form. The exit code says
// what happened: 0 when Run returned 0 with every loop unwound, every window
// hidden and no close query asked on the way out.
//
// Usage: forms_exit_probe button|close-box

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "win32_driver.h"

int wmain(int argc, wchar_t** argv) {
  using namespace platform;
  const bool close_box = argc > 1 && std::wcscmp(argv[1], L"close-box") == 0;
  Application app(SystemWindowSystem(), "C:\\probe\\EXIT_PROBE.EXE", "");
  Form main(app, FrameStyle::kSingle);
  main.SetCaption("Probe main");
  main.SetBounds({0, 0, 1024, 768});
  Form wizard(app, FrameStyle::kDialog);
  wizard.SetCaption("Probe wizard");
  wizard.SetBounds({272, 204, 480, 360});
  SpeedButton cancel(wizard);
  cancel.SetBounds({297, 295, 137, 25});
  cancel.SetText("Cancel");
  Form confirm(app, FrameStyle::kDialog);
  confirm.SetCaption("Probe confirm");
  confirm.SetBounds({364, 276, 306, 226});
  SpeedButton exit_setup(confirm);
  exit_setup.SetBounds({192, 176, 81, 22});
  exit_setup.SetText("Exit Setup");

  int queries = 0;
  int confirmations = 0;
  bool wizard_returned = false;
  bool confirm_returned = false;
  wizard.on_close_query = [&] {
    ++queries;
    confirm.ShowModal();
    confirm_returned = true;
    return false;
  };
  cancel.SetOnClick([&] {
    confirm.ShowModal();
    confirm_returned = true;
  });
  exit_setup.SetOnClick([&] { main.Close(); });
  main.on_activate = [&] {
    wizard.ShowModal();
    wizard_returned = true;
  };
  // Acts from inside the loops, through posted messages as a user's clicks
  // and close box arrive.
  std::function<void()> act = [&] {
    HWND confirm_window = forms_driver::FindForm(L"Probe confirm");
    HWND wizard_window = forms_driver::FindForm(L"Probe wizard");
    HWND target = nullptr;
    if (confirm_window != nullptr && ::IsWindowVisible(confirm_window)) {
      ++confirmations;
      target = forms_driver::FindChild(confirm_window, L"PlatformSpeedButton",
                                       L"Exit Setup");
    } else if (wizard_window != nullptr && ::IsWindowVisible(wizard_window)) {
      if (close_box) {
        ::PostMessageW(wizard_window, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        target = forms_driver::FindChild(wizard_window, L"PlatformSpeedButton",
                                         L"Cancel");
      }
    }
    if (target != nullptr) {
      ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      ::PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    if (confirmations == 0) forms_driver::Soon(act, 50);
  };
  forms_driver::Soon(act, 50);

  const int code = app.Run();
  const int expected_queries = close_box ? 1 : 0;
  std::printf(
      "run %d, queries %d, confirmations %d, wizard returned %d, confirm "
      "returned %d\n",
      code, queries, confirmations, wizard_returned, confirm_returned);
  if (code != 0) return 10;
  if (queries != expected_queries) return 11;
  if (!wizard_returned || !confirm_returned) return 12;
  if (!app.Terminated()) return 13;
  for (const Form* form : {&main, &wizard, &confirm}) {
    if (form->Visible()) return 14;
  }
  for (const wchar_t* caption :
       {L"Probe main", L"Probe wizard", L"Probe confirm"}) {
    HWND window = forms_driver::FindForm(caption);
    if (window == nullptr || ::IsWindowVisible(window)) return 15;
  }
  return code;
}
