// The Win32 user interface driven through real windows: a helper thread finds
// each dialog the code under test opens, reads what it shows and presses its
// buttons. Needs a display: under Wine, the sandbox's Xvfb.

#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fakes/temp_dir.h"
#include "platform/codepage.h"
#include "platform/platform.h"

namespace platform {
namespace {

// EnumWindows callback: a visible top-level window of this process with the dialog class #32770 is
// written through out, and FALSE stops the walk there.
BOOL CALLBACK FindDialog(HWND window, LPARAM out) {
  wchar_t cls[64] = {};
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  GetClassNameW(window, cls, 64);
  if (pid == GetCurrentProcessId() && IsWindowVisible(window) &&
      std::wstring(cls) == L"#32770") {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

// The first visible dialog-class window of this process, waited for.
HWND WaitForDialog() {
  // Up to 500 tries 20 ms apart, about 10 seconds, before giving up with nullptr.
  for (int i = 0; i < 500; ++i) {
    HWND found = nullptr;
    EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) return found;
    Sleep(20);
  }
  return nullptr;
}

// Text of a window or control, cut at 1023 characters.
std::wstring TextOf(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// Runs the user's part on another thread while the dialog runs on this one.
class User {
 public:
  // The thread starts at construction and runs act once a dialog shows; if none appears within the
  // wait, act is skipped and the dialog under test stays open.
  explicit User(std::function<void(HWND)> act)
      : thread_([act] {
          HWND dialog = WaitForDialog();
          if (dialog != nullptr) act(dialog);
        }) {}
  // Joining here makes each test's closing brace wait for the helper, so the values it wrote are
  // complete before they are checked.
  ~User() { thread_.join(); }
  User(const User&) = delete;
  User& operator=(const User&) = delete;

 private:
  std::thread thread_;
};

std::wstring Wide(const std::string& text) {
  const std::u16string utf16 = Cp1251ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

// One table row: the buttons asked for, the control ID the helper clicks, and the result the call
// must return.
struct BoxCase {
  MessageButtons buttons;
  int press;
  MessageResult expected;
};

class MessageBoxTest : public testing::TestWithParam<BoxCase> {};

// The message box runs its own loop on the test thread while the helper reads its caption and text
// and clicks one button.
TEST_P(MessageBoxTest, ShowsTheTextsAndReturnsTheButton) {
  // "Заменить?" then a second line after a carriage return.
  const std::string text = "\xC7\xE0\xEC\xE5\xED\xE8\xF2\xFC?\rLine two";
  const std::string caption = "File Exists Alert";
  std::wstring seen_caption;
  std::wstring seen_text;
  MessageResult result;
  {
    User user([&](HWND box) {
      seen_caption = TextOf(box);
      seen_text = TextOf(GetDlgItem(box, 0xFFFF));  // the static text
      // Posted rather than sent, so the helper does not wait on the dialog's thread; the click is
      // handled in the box's own loop.
      PostMessageW(GetDlgItem(box, GetParam().press), BM_CLICK, 0, 0);
    });
    result =
        SystemUserInterface().MessageBox(text, caption, GetParam().buttons);
  }
  EXPECT_EQ(seen_caption, Wide(caption));
  // The carriage return must reach the box unchanged.
  EXPECT_EQ(seen_text, Wide(text));
  EXPECT_EQ(result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxTest,
    testing::Values(
        BoxCase{MessageButtons::kOk, IDOK, MessageResult::kOk},
        BoxCase{MessageButtons::kOkCancel, IDCANCEL, MessageResult::kCancel},
        BoxCase{MessageButtons::kOkCancel, IDOK, MessageResult::kOk},
        BoxCase{MessageButtons::kYesNo, IDYES, MessageResult::kYes},
        BoxCase{MessageButtons::kYesNo, IDNO, MessageResult::kNo}));

// Called for every descendant; keeps the text of the first Static control that has any, and
// returns TRUE so the walk runs to the end without overwriting it.
BOOL CALLBACK FirstStaticText(HWND child, LPARAM out) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  wchar_t text[256] = {};
  GetWindowTextW(child, text, 256);
  auto* result = reinterpret_cast<std::wstring*>(out);
  if (std::wstring(cls) == L"Static" && text[0] != 0 && result->empty()) {
    *result = text;
  }
  return TRUE;
}

// Text of the tree's selected item, or empty when nothing is selected; TVGN_CARET names the
// selection.
std::wstring SelectedTreeText(HWND tree) {
  const auto item = reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item == nullptr) return std::wstring();
  wchar_t text[260] = {};
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = 260;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

// Stops at the first Edit descendant found and writes it through out.
BOOL CALLBACK FindEdit(HWND child, LPARAM out) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (std::wstring(cls) != L"Edit") return TRUE;
  *reinterpret_cast<HWND*>(out) = child;
  return FALSE;
}

// Creates a folder with a 1251 name, opens the folder dialog at it, and accepts only once the tree
// shows that folder selected.
TEST(FolderDialogTest, PreselectedFolderIsChosenWithOk) {
  testing_support::TempDir dir;
  // "Папка" in 1251.
  const std::string folder = dir.Native() + "\\\xCF\xE0\xEF\xEA\xE0";
  ASSERT_TRUE(SystemFileSystem().CreateFolder(folder));
  // The tree shows only the folder's own name, so that is what the selection is compared with.
  const std::wstring wanted = Wide("\xCF\xE0\xEF\xEA\xE0");
  std::wstring title_seen;
  std::wstring selected;
  std::optional<std::string> chosen;
  // Wine's dialog now and then drops a selection sent while it initialises,
  // and a dialog opened again takes it: at most four openings, each left
  // with Cancel unless the preselection showed.
  for (int opening = 0; opening < 4 && selected != wanted; ++opening) {
    selected.clear();
    // Each opening's helper is joined when the loop body ends, after FolderDialogAt returns, so
    // the next opening starts with no helper left.
    User user([&](HWND dialog) {
      EnumChildWindows(dialog, &FirstStaticText,
                       reinterpret_cast<LPARAM>(&title_seen));
      // Wait for the preselection to show in the tree.
      HWND tree = FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
      // Polls for up to about 2 seconds, 100 times 20 ms.
      for (int i = 0; i < 100 && selected != wanted; ++i) {
        Sleep(20);
        selected = SelectedTreeText(tree);
      }
      PostMessageW(GetDlgItem(dialog, selected == wanted ? IDOK : IDCANCEL),
                   BM_CLICK, 0, 0);
    });
    // chosen keeps the last opening's result: the path when OK was pressed, nothing after Cancel.
    chosen = SystemUserInterface().FolderDialogAt("Select directory", folder);
  }
  EXPECT_EQ(title_seen, L"Select directory");
  EXPECT_EQ(selected, wanted);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, folder);
}

TEST(FolderDialogTest, CancelGivesNothing) {
  // Starts with a value so that only the call can make it empty.
  std::optional<std::string> chosen = std::string("not set");
  {
    User user([](HWND dialog) {
      PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    chosen = SystemUserInterface().FolderDialog("Select directory");
  }
  EXPECT_EQ(chosen, std::nullopt);
}

TEST(OpenFileDialogTest, FilterTitleAndTypedName) {
  testing_support::TempDir dir;
  const std::string file = dir.Native() + "\\a.zip";
  SystemFileSystem().Create(file);
  std::wstring title_seen;
  std::wstring first_filter;
  std::optional<std::string> chosen;
  {
    User user([&](HWND dialog) {
      // Gives the dialog time to fill its controls before they are read.
      Sleep(300);
      title_seen = TextOf(dialog);
      wchar_t item[256] = {};
      SendMessageW(GetDlgItem(dialog, 0x470), CB_GETLBTEXT, 0,
                   reinterpret_cast<LPARAM>(item));  // cmb1: file types
      first_filter = item;
      // The file name: the edit inside cmb13.
      HWND name = nullptr;
      EnumChildWindows(dialog, &FindEdit, reinterpret_cast<LPARAM>(&name));
      SetWindowTextW(name, L"a.zip");
      PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    // The filter string pairs a description with a pattern, separated by bars; the first combo
    // entry must be the first description.
    chosen = SystemUserInterface().OpenFileDialog(
        "Open a Zip File",
        "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|All Files (*.*)|*.*",
        dir.Native());
  }
  EXPECT_EQ(title_seen, L"Open a Zip File");
  EXPECT_EQ(first_filter, L"Zip Files (*.ZIP)");
  ASSERT_TRUE(chosen.has_value());
  // The typed name comes back joined to the starting folder.
  EXPECT_EQ(*chosen, file);
}

TEST(OpenFileDialogTest, CancelGivesNothing) {
  std::optional<std::string> chosen;
  {
    User user([](HWND dialog) {
      PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    // Cancelled, the call gives nullopt.
    chosen = SystemUserInterface().OpenFileDialog("Open", "All|*.*", "C:\\");
  }
  EXPECT_EQ(chosen, std::nullopt);
}

// Counts WM_APP messages dispatched to CountingProc.
std::atomic<int> handled{0};

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) ++handled;
  return DefWindowProcW(window, message, w, l);
}

// A window of a registered class receives two posted WM_APP messages; ProcessMessages must
// dispatch both and then return.
TEST(ProcessMessagesTest, RunsPostedMessagesAndLeavesQuit) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &CountingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PlatformProcessMessagesTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr,
                              nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_APP, 0, 0);
  PostMessageW(window, WM_APP, 0, 0);
  SystemUserInterface().ProcessMessages();
  EXPECT_EQ(handled.load(), 2);

  // A pending quit is left in the queue: after ProcessMessages, PeekMessage still finds WM_QUIT
  // with exit code 7.
  PostQuitMessage(7);
  SystemUserInterface().ProcessMessages();
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
  DestroyWindow(window);
}

// Hourglass and default map to the system's wait and arrow cursors; LoadCursorW gives the shared
// system handles, so they compare equal to GetCursor.
TEST(CursorTest, HourglassAndBack) {
  SystemUserInterface().SetCursor(Cursor::kHourglass);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  SystemUserInterface().SetCursor(Cursor::kDefault);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
}  // namespace platform
