// A minimal window program for the end-to-end harness: a Cyrillic caption
// (the Wine sandbox's code page 1251 must carry it) and one button that ends
// the program with exit code 7.
#include <windows.h>

namespace {

constexpr int kButtonId = 100;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  if (message == WM_COMMAND && LOWORD(wparam) == kButtonId) {
    PostQuitMessage(7);
    return 0;
  }
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"E2eSmokeWindow";
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassW(&window_class);
  HWND window = CreateWindowW(L"E2eSmokeWindow",
                              L"\x041F\x0440\x043E\x0431\x0430",  // "Проба"
                              WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                              nullptr, instance, nullptr);
  CreateWindowW(L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100,
                80, 90, 26, window, reinterpret_cast<HMENU>(kButtonId),
                instance, nullptr);
  ShowWindow(window, show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
