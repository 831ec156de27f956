// The user interface on Windows, through the wide-character API; texts are
// converted from code page 1251 at each call.

#include <windows.h>
// After windows.h:
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

namespace platform {

namespace win32 {
namespace {
// The cursor last passed to SetCursor; window procedures read it through ScreenCursor on
// WM_SETCURSOR, and every value but kHourglass shows the arrow.
Cursor screen_cursor = Cursor::kDefault;
}  // namespace

// The text goes through UTF-16 and each char16_t is copied into a wchar_t, which is 16 bits on
// Windows, so the code units are unchanged.
std::wstring Wide(std::string_view text) {
  const std::u16string utf16 = Cp1251ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

Cursor ScreenCursor() { return screen_cursor; }
}  // namespace win32

namespace {

using win32::Wide;

// A system library loaded for as long as the object lives.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name)
      : module_(win32::LoadSystemLibrary(name)) {}
  ~SystemLibrary() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// The wide buffer is read as char16_t, the same size on Windows, up to its terminating null.
std::string Narrow(const wchar_t* text) {
  return Utf16ToCp1251(
      std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// The thread's enabled, visible top-level windows are disabled while a
// dialog is open, and enabled again afterwards.
class DisabledTaskWindows {
 public:
  // The calling thread's top-level windows are enumerated with this object passed as the LPARAM,
  // so Visit can record each window it disables.
  DisabledTaskWindows() {
    ::EnumThreadWindows(::GetCurrentThreadId(), &DisabledTaskWindows::Visit,
                        reinterpret_cast<LPARAM>(this));
  }
  ~DisabledTaskWindows() {
    // Only the windows Visit disabled are re-enabled, so a window that was already disabled before
    // the dialog stays disabled.
    for (HWND window : windows_) ::EnableWindow(window, TRUE);
  }
  DisabledTaskWindows(const DisabledTaskWindows&) = delete;
  DisabledTaskWindows& operator=(const DisabledTaskWindows&) = delete;

 private:
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
      ::EnableWindow(window, FALSE);
      reinterpret_cast<DisabledTaskWindows*>(self)->windows_.push_back(window);
    }
    // TRUE keeps the enumeration going, so every window of the thread is visited.
    return TRUE;
  }
  std::vector<HWND> windows_;
};

// Selects the wanted folder when the dialog starts (BFFM_SETSELECTIONW with a
// path).
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  // BFFM_INITIALIZED arrives once the dialog exists. data is the BROWSEINFOW lParam, the wide
  // initial folder, and TRUE in wparam marks it as a path rather than an item list.
  if (message == BFFM_INITIALIZED && data != 0) {
    ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

class Win32UserInterface : public UserInterface {
 public:
  MessageResult MessageBox(const std::string& text, const std::string& caption,
                           MessageButtons buttons) override {
    UINT style = MB_OK;
    // The fallback covers any other return value, including 0 when MessageBoxW fails: with kYesNo
    // a failed call gives kNo.
    MessageResult fallback = MessageResult::kOk;
    if (buttons == MessageButtons::kOkCancel) {
      style = MB_OKCANCEL;
      fallback = MessageResult::kCancel;
    } else if (buttons == MessageButtons::kYesNo) {
      style = MB_YESNO;
      fallback = MessageResult::kNo;
    } else if (buttons == MessageButtons::kRetryCancel) {
      style = MB_RETRYCANCEL;
      fallback = MessageResult::kCancel;
    }
    // The Wide temporaries live until the end of the full expression, so their c_str pointers stay
    // valid for the whole call.
    switch (::MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                          style)) {
      case IDOK:
        return MessageResult::kOk;
      case IDCANCEL:
        return MessageResult::kCancel;
      case IDYES:
        return MessageResult::kYes;
      case IDNO:
        return MessageResult::kNo;
      case IDRETRY:
        return MessageResult::kRetry;
      default:
        return fallback;
    }
  }

  std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) override {
    // "Desc|*.ext|Desc|*.ext" becomes "Desc\0*.ext\0Desc\0*.ext\0\0".
    std::wstring filter_pairs = Wide(filter);
    for (wchar_t& c : filter_pairs) {
      if (c == L'|') c = L'\0';
    }
    // For example, "Text|*.txt" becomes "Text\0*.txt\0\0", and the string's own terminator adds
    // one more null.
    filter_pairs.append(2, L'\0');
    const std::wstring wide_title = Wide(title);
    const std::wstring wide_folder = Wide(initial_folder);
    // The buffer is zeroed so the dialog opens with no preset file name; its size limits the path
    // returned.
    std::vector<wchar_t> file(32768, L'\0');

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetActiveWindow();
    // An empty filter passes null, so the dialog shows no type list.
    ofn.lpstrFilter = filter.empty() ? nullptr : filter_pairs.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir =
        initial_folder.empty() ? nullptr : wide_folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : wide_title.c_str();
    // OFN_NOCHANGEDIR keeps the process's current folder as it was, and the two MUSTEXIST flags
    // mean only an existing file is returned.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING |
                OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // comdlg32 is a known DLL, but Wine's (and older Windows') imports
    // comctl32, which is not: loaded after the search was hardened, from the
    // system folder, only when the dialog is wanted.
    static const SystemLibrary common_dialogs(L"comdlg32.dll");
    using GetOpenFileNameFunction = BOOL(WINAPI*)(OPENFILENAMEW*);
    // The static library is loaded on the first call and held until the program ends. ProcAddress
    // gives null when the load failed.
    const auto get_open_file_name = win32::ProcAddress<GetOpenFileNameFunction>(
        common_dialogs.get(), "GetOpenFileNameW");
    if (get_open_file_name == nullptr) return std::nullopt;
    // The windows stay disabled only for the call, and are re-enabled on every return path when
    // the object goes out of scope.
    DisabledTaskWindows disabled;
    // FALSE means the user cancelled or the call failed.
    if (!get_open_file_name(&ofn)) return std::nullopt;
    return Narrow(file.data());
  }

  std::optional<std::string> FolderDialog(const std::string& title) override {
    // An empty initial folder installs no callback.
    return FolderDialogAt(title, std::string());
  }

  std::optional<std::string> FolderDialogAt(
      const std::string& title, const std::string& initial_folder) override {
    // Balanced with the program's own initialisation, if any.
    const HRESULT com = ::CoInitialize(nullptr);
    const std::wstring wide_title = Wide(title);
    const std::wstring wide_folder = Wide(initial_folder);
    wchar_t display_name[MAX_PATH] = {};

    BROWSEINFOW info = {};
    info.hwndOwner = ::GetActiveWindow();
    info.pidlRoot = nullptr;
    // Receives only the chosen folder's display name, not its path.
    info.pszDisplayName = display_name;
    info.lpszTitle = wide_title.c_str();
    // Only file-system folders can be chosen, so SHGetPathFromIDListW can turn the chosen item
    // into a path.
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    if (!initial_folder.empty()) {
      info.lpfn = &BrowseCallback;
      info.lParam = reinterpret_cast<LPARAM>(wide_folder.c_str());
    }
    std::optional<std::string> result;
    {
      // The inner scope re-enables the windows before COM is uninitialised.
      DisabledTaskWindows disabled;
      // The shell allocates the returned item list; it is freed whether or not a path came out of
      // it.
      PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info);
      if (item != nullptr) {
        wchar_t path[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(item, path)) result = Narrow(path);
        ::CoTaskMemFree(item);
      }
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
    return result;
  }

  void SetCursor(Cursor cursor) override {
    // The value is stored so that later WM_SETCURSOR messages keep it, and it is applied at once
    // as well.
    win32::screen_cursor = cursor;
    ::SetCursor(::LoadCursorW(
        nullptr, cursor == Cursor::kHourglass ? IDC_WAIT : IDC_ARROW));
  }

  void ProcessMessages() override {
    MSG message;
    // Pending messages are drained without blocking.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Left for the loop that owns the program's end.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        // Breaking stops this loop from taking the reposted WM_QUIT again, which would make it
        // repeat forever.
        break;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
};

}  // namespace

UserInterface& SystemUserInterface() {
  // An override from the internal layer, when set, takes precedence. Otherwise a single instance
  // is created on the first call.
  if (UserInterface* ui = internal::OverridingUserInterface()) return *ui;
  static Win32UserInterface user_interface;
  return user_interface;
}

}  // namespace platform
