// The product's own program, which the setup program installs: one window
// that shows the product's name. PRODUCT_NAME comes from the build.

#include <windows.h>

namespace {

// Joining L"" with PRODUCT_NAME makes the build's narrow literal a wide one, so DrawTextW and the
// window title can use it.
constexpr wchar_t kName[] = L"" PRODUCT_NAME;
constexpr wchar_t kClass[] = L"ProductWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(window, &paint);
      RECT client;
      ::GetClientRect(window, &client);
      ::DrawTextW(dc, kName, -1, &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      ::EndPaint(window, &paint);
      return 0;
    }
    // Ends the message loop in wWinMain once the window is closed.
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClass;
  // Failing to register the class or to create the window exits with 1.
  if (::RegisterClassW(&window_class) == 0) return 1;
  const HWND window = ::CreateWindowExW(0, kClass, kName, WS_OVERLAPPEDWINDOW,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 320, 160,
                                        nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ::ShowWindow(window, show);
  MSG message;
  // GetMessageW returns 0 on WM_QUIT and -1 on error, and both stop the loop.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // After WM_QUIT, wParam holds the 0 given to PostQuitMessage, which becomes the exit code.
  return static_cast<int>(message.wParam);
}
