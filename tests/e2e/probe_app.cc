// A small window program that does, in miniature, what the setup program does
// with the system: it shows a message box, the folder dialog with a
// preselection, a modal window over its main one, and writes a registry value,
// a shortcut and a file; a label tells the screen size, code page and version
// it sees. The driver library's tests prove each helper on it.
//
// Usage: e2e_probe_app.exe WORK_FOLDER
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The driver tests look up 20, 22 and 23 by number, so these values must stay as they are.
enum : int {
  kFacts = 10,
  kBox = 11,
  kBrowse = 12,
  kModal = 13,
  kCount = 14,
  kWrite = 15,
  kResult = 20,
  kClicks = 21,
  kRussianLabel = 22,
  kDefaultLabel = 23,
  kResume = 30,
};

// Set once from the command line before any window exists; the browse callback and Write read it.
std::wstring work_folder;
HWND main_window = nullptr;
// Non-null only while the modal window lives; the Resume handler and its WM_CLOSE both reset it,
// which ends ShowModal's loop.
HWND modal_window = nullptr;
int clicks = 0;
HFONT russian_font = nullptr;
HFONT default_font = nullptr;

void SetResult(const std::wstring& text) {
  SetWindowTextW(GetDlgItem(main_window, kResult), text.c_str());
}

// Converts through the process's ANSI code page, so the bytes written depend on the code page the
// probe runs under.
std::string Ansi(const std::wstring& text) {
  char buffer[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof(buffer),
                      nullptr, nullptr);
  return buffer;
}

// Preselects only a folder that exists; TRUE in wParam marks lParam as a path rather than an item
// id list.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM) {
  if (message == BFFM_INITIALIZED &&
      GetFileAttributesW(work_folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                 reinterpret_cast<LPARAM>(work_folder.c_str()));
  }
  return 0;
}

void Browse() {
  BROWSEINFOW info{};
  info.hwndOwner = main_window;
  info.lpszTitle = L"Select directory";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  LPITEMIDLIST item = SHBrowseForFolderW(&info);
  // A null item means the dialog was cancelled; the tests wait for 'cancel' in the result label.
  if (item == nullptr) {
    SetResult(L"cancel");
    return;
  }
  wchar_t path[MAX_PATH] = {};
  SHGetPathFromIDListW(item, path);
  CoTaskMemFree(item);
  SetResult(path);
}

void Write() {
  // As the setup program writes them: ANSI calls, the string stored with its
  // terminating NUL.
  HKEY key = nullptr;
  // A trailing backslash: for a work folder C:\e2e-driver both the registry value and the
  // shortcut's working folder become C:\e2e-driver\.
  const std::string value = Ansi(work_folder) + "\\";
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\E2eProbe", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, "Path", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  const std::wstring text_file = work_folder + L"\\probe.txt";
  const HANDLE file = CreateFileW(text_file.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  // Five bytes with no terminator, which the tests compare byte for byte.
  WriteFile(file, "probe", 5, &written, nullptr);
  CloseHandle(file);
  IShellLinkA* link = nullptr;
  // Needs the COM initialisation made in wWinMain before any window exists.
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(Ansi(text_file).c_str());
    link->SetArguments("");
    link->SetWorkingDirectory(value.c_str());
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile,
                                       reinterpret_cast<void**>(&persist)))) {
      // IPersistFile::Save takes a wide path, even on the ANSI shell link.
      persist->Save((work_folder + L"\\Probe.lnk").c_str(), FALSE);
      persist->Release();
    }
    link->Release();
  }
  SetResult(L"written");
}

// Runs its own message loop until the modal window is destroyed; the main window stays disabled
// meanwhile, so real input to it is dropped while posted messages still reach it.
void ShowModal() {
  modal_window = CreateWindowExW(
      WS_EX_DLGMODALFRAME, L"E2eProbeWindow",
      L"\x041F\x043E\x0434\x0442\x0432\x0435\x0440\x0436\x0434\x0435\x043D"
      L"\x0438\x0435",  // "Подтверждение"
      WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 150, 220, 120, main_window,
      nullptr, GetModuleHandleW(nullptr), nullptr);
  CreateWindowW(L"BUTTON", L"Resume", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 60,
                30, 90, 26, modal_window, reinterpret_cast<HMENU>(kResume),
                nullptr, nullptr);
  EnableWindow(main_window, FALSE);
  ShowWindow(modal_window, SW_SHOW);
  MSG message;
  // Ends once modal_window no longer names a live window, or on WM_QUIT.
  while (IsWindow(modal_window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Re-enabled before being activated, since a disabled window cannot become active.
  EnableWindow(main_window, TRUE);
  SetActiveWindow(main_window);
}

// Serves both the main and the modal window, which share the E2eProbeWindow class; Resume's
// WM_COMMAND arrives at the modal window.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  if (message == WM_COMMAND) {
    switch (LOWORD(wparam)) {
      case kBox: {
        const int answer = MessageBoxW(
            window,
            L"\x041F\x0435\x0440\x0432\x0430\x044F\r\x0432\x0442\x043E\x0440"
            L"\x0430\x044F",  // "Первая\rвторая"
            L"\x041F\x0440\x043E\x0431\x0430", MB_YESNO | MB_ICONQUESTION);
        SetResult(answer == IDYES ? L"yes" : L"no");
        return 0;
      }
      case kBrowse:
        Browse();
        return 0;
      case kModal:
        ShowModal();
        return 0;
      case kCount: {
        // Incremented before formatting, so the first click shows clicks=1.
        const std::wstring text = L"clicks=" + std::to_wstring(++clicks);
        SetWindowTextW(GetDlgItem(main_window, kClicks), text.c_str());
        return 0;
      }
      case kWrite:
        Write();
        return 0;
      case kResume:
        // Here window is the modal window, the Resume button's parent.
        DestroyWindow(window);
        modal_window = nullptr;
        return 0;
    }
  }
  // The modal window's close box destroys only that window; the main window's close box ends the
  // program.
  if (message == WM_CLOSE && window == modal_window) {
    DestroyWindow(window);
    modal_window = nullptr;
    return 0;
  }
  if (message == WM_CLOSE && window == main_window) {
    // Exit code 3, which the driver tests expect from Wait.
    PostQuitMessage(3);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND Child(const wchar_t* window_class, const wchar_t* text, int id, int x,
           int y, int width, int height) {
  return CreateWindowW(window_class, text, WS_CHILD | WS_VISIBLE, x, y, width,
                       height, main_window, reinterpret_cast<HMENU>(id),
                       nullptr, nullptr);
}

HFONT LabelFont(DWORD charset) {
  // A negative height asks for a character height of 11 logical units rather than a cell height.
  return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH, L"MS Sans Serif");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Without an argument the work folder is C:\.
  work_folder = argc > 1 ? argv[1] : L"C:\\";
  LocalFree(argv);
  CoInitialize(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"E2eProbeWindow";
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&window_class);
  main_window = CreateWindowW(
      L"E2eProbeWindow", L"\x041F\x0440\x043E\x0431\x0430", WS_OVERLAPPEDWINDOW,
      100, 100, 420, 300, nullptr, nullptr, instance, nullptr);
  wchar_t facts[128];
  // The facts begin with screen=WxH, which a driver test matches as a prefix, and hold version=
  // followed by 0x and eight hex digits of GetVersion.
  std::swprintf(facts, 128, L"screen=%dx%d acp=%u version=0x%08lx",
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                GetACP(), GetVersion());
  Child(L"STATIC", facts, kFacts, 10, 10, 390, 16);
  // These positions and sizes are what the driver tests read back, e.g. Box at (10,40) 70x26.
  Child(L"BUTTON", L"Box", kBox, 10, 40, 70, 26);
  Child(L"BUTTON", L"Browse", kBrowse, 90, 40, 70, 26);
  Child(L"BUTTON", L"Modal", kModal, 170, 40, 70, 26);
  Child(L"BUTTON", L"Count", kCount, 250, 40, 70, 26);
  Child(L"BUTTON", L"Write", kWrite, 330, 40, 70, 26);
  Child(L"STATIC", L"", kResult, 10, 80, 390, 16);
  Child(L"STATIC", L"clicks=0", kClicks, 10, 100, 390, 16);
  // "Программа установки" in a font asked for in the Russian character set,
  // and the same in the default one, which has no Cyrillic under an English
  // code page.
  const wchar_t* russian =
      L"\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430 \x0443\x0441"
      L"\x0442\x0430\x043D\x043E\x0432\x043A\x0438";
  // Both fonts are kept until the message loop ends, since the labels draw with them; they are
  // deleted only after it.
  russian_font = LabelFont(RUSSIAN_CHARSET);
  default_font = LabelFont(DEFAULT_CHARSET);
  SendMessageW(Child(L"STATIC", russian, kRussianLabel, 10, 130, 200, 13),
               WM_SETFONT, reinterpret_cast<WPARAM>(russian_font), FALSE);
  SendMessageW(Child(L"STATIC", russian, kDefaultLabel, 10, 150, 200, 13),
               WM_SETFONT, reinterpret_cast<WPARAM>(default_font), FALSE);
  ShowWindow(main_window, show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(russian_font);
  DeleteObject(default_font);
  CoUninitialize();
  // The WM_QUIT wParam: 3 when the main window's close ended the loop.
  return static_cast<int>(message.wParam);
}
