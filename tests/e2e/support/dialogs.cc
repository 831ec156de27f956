/*
 * Drives the system's "#32770" dialogs of another process: message boxes and the folder dialog.
 * Both are found by polling that process's visible top-level windows through WaitUntil. They are
 * told apart by whether a SysTreeView32 descendant exists. Buttons are pressed by posting BM_CLICK
 * and waiting for the dialog to vanish. Tree texts and selection paths must live in the target's
 * memory, so RemoteBuffer allocates there for FolderDialog, and ChooseFolder strings the steps
 * together with retries.
 */
#include "e2e/support/dialogs.h"

#include <commctrl.h>
#include <shlobj.h>

namespace e2e {

namespace {

// How long a selection is sent again before the dialog counts as stuck.
constexpr DWORD kSelectMs = 4000;

// Matches the exact class among all descendants, not only direct children, in enumeration order.
std::vector<HWND> ChildrenOfClass(HWND parent, const std::wstring& class_name) {
  std::vector<HWND> found;
  for (const auto& info : Controls(parent)) {
    if (info.class_name == class_name) found.push_back(info.window);
  }
  return found;
}

bool IsFolderDialog(HWND window) {
  return !ChildrenOfClass(window, L"SysTreeView32").empty();
}

// False when the dialog has no control of that id, or when it is still visible and alive after
// WaitForWindowGone's default time.
bool PressAndWait(HWND dialog, int button_id) {
  const HWND button = GetDlgItem(dialog, button_id);
  if (button == nullptr) return false;
  // Posted: a sent BM_CLICK would not return while what it opens is up.
  PostMessageW(button, BM_CLICK, 0, 0);
  return WaitForWindowGone(dialog);
}

}  // namespace

// Takes the first qualifying window in enumeration order; nullopt when none turns up within
// timeout_ms.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD process_id,
                                                DWORD timeout_ms) {
  std::optional<MessageBoxInfo> box;
  WaitUntil(timeout_ms, [&] {
    for (HWND window : TopLevelWindows(process_id)) {
      if (ClassName(window) != L"#32770" || IsFolderDialog(window)) continue;
      // A box is visible a moment before its controls exist.
      const auto buttons = ChildrenOfClass(window, L"Button");
      if (buttons.empty()) continue;
      MessageBoxInfo info;
      info.window = window;
      info.caption = WindowText(window);
      for (HWND text : ChildrenOfClass(window, L"Static")) {
        const auto line = WindowText(text);
        // Static texts are joined with no separator between them.
        if (!line.empty()) info.text += line;
      }
      for (HWND button : buttons) info.buttons.push_back(WindowText(button));
      box = info;
      return true;
    }
    return false;
  });
  return box;
}

bool Answer(const MessageBoxInfo& box, int button_id) {
  return PressAndWait(box.window, button_id);
}

// CR and LF become the two-character escapes, so "A\r\nB" prints as A\r\nB on one line; every
// other character is converted to UTF-8 alone.
std::string ToString(const MessageBoxInfo& box) {
  std::string text = "message box '" + Utf8(box.caption) + "': \"";
  for (wchar_t c : box.text) {
    if (c == L'\r') {
      text += "\\r";
    } else if (c == L'\n') {
      text += "\\n";
    } else {
      text += Utf8(std::wstring(1, c));
    }
  }
  text += "\" buttons";
  for (const auto& button : box.buttons) text += " [" + Utf8(button) + "]";
  return text;
}

// If either the open or the allocation fails, address_ stays null and every Write and Read returns
// false.
RemoteBuffer::RemoteBuffer(DWORD process_id, size_t size) {
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ |
                             PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                         FALSE, process_id);
  if (process_ != nullptr) {
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE,
                              PAGE_READWRITE);
  }
}

RemoteBuffer::~RemoteBuffer() {
  if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  if (process_ != nullptr) CloseHandle(process_);
}

// True only when all size bytes were copied; the caller keeps offset + size within the allocated
// size.
bool RemoteBuffer::Write(const void* data, size_t size, size_t offset) const {
  SIZE_T done = 0;
  return address_ != nullptr &&
         WriteProcessMemory(process_, static_cast<char*>(address_) + offset,
                            data, size, &done) &&
         done == size;
}

bool RemoteBuffer::Read(void* data, size_t size, size_t offset) const {
  SIZE_T done = 0;
  return address_ != nullptr &&
         ReadProcessMemory(process_, static_cast<char*>(address_) + offset,
                           data, size, &done) &&
         done == size;
}

// A window qualifies once its first tree view reports at least one item and an IDOK control
// exists.
std::optional<FolderDialog> FolderDialog::WaitFor(DWORD process_id,
                                                  DWORD timeout_ms) {
  std::optional<FolderDialog> dialog;
  WaitUntil(timeout_ms, [&] {
    for (HWND window : TopLevelWindows(process_id)) {
      if (ClassName(window) != L"#32770") continue;
      const auto trees = ChildrenOfClass(window, L"SysTreeView32");
      // The dialog fills its tree (and applies a preselection) while it
      // initialises; the OK button is enabled by then.
      if (trees.empty() || SendMessageW(trees[0], TVM_GETCOUNT, 0, 0) == 0 ||
          GetDlgItem(window, IDOK) == nullptr) {
        continue;
      }
      dialog = FolderDialog(window, trees[0], process_id);
      return true;
    }
    return false;
  });
  return dialog;
}

// Visible, non-empty Static texts, one per line.
std::wstring FolderDialog::Title() const {
  std::wstring title;
  for (HWND text : ChildrenOfClass(window_, L"Static")) {
    const auto line = WindowText(text);
    if (!line.empty() && IsWindowVisible(text)) {
      if (!title.empty()) title += L"\n";
      title += line;
    }
  }
  return title;
}

// TVM_GETITEMW is answered inside the other process, so the TVITEMW and its text buffer sit there
// in one block: the struct, then MAX_PATH characters that pszText points at. Text is read back
// from just after the struct; any failed copy gives an empty string.
std::wstring FolderDialog::ItemText(HTREEITEM item) const {
  constexpr size_t kChars = MAX_PATH;
  RemoteBuffer remote(process_id_, sizeof(TVITEMW) + kChars * sizeof(wchar_t));
  TVITEMW query{};
  query.mask = TVIF_TEXT | TVIF_HANDLE;
  query.hItem = item;
  query.pszText = reinterpret_cast<wchar_t*>(
      static_cast<char*>(remote.address()) + sizeof(TVITEMW));
  query.cchTextMax = kChars;
  if (!remote.Write(&query, sizeof(query))) return {};
  SendMessageW(tree_, TVM_GETITEMW, 0,
               reinterpret_cast<LPARAM>(remote.address()));
  std::wstring text(kChars, L'\0');
  if (!remote.Read(text.data(), kChars * sizeof(wchar_t), sizeof(TVITEMW))) {
    return {};
  }
  text.resize(wcsnlen(text.c_str(), kChars));
  return text;
}

std::wstring FolderDialog::SelectedPath() const {
  std::vector<std::wstring> chain;  // selected item first
  for (auto item = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
       item != nullptr; item = reinterpret_cast<HTREEITEM>(
                            SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_PARENT,
                                         reinterpret_cast<LPARAM>(item)))) {
    chain.push_back(ItemText(item));
  }
  // From the root down: Desktop, My Computer, the drive ("... (C:)"), then
  // one item per folder. Only what lies under a drive is a path.
  std::wstring path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) {
      if (path.back() != L'\\') path += L'\\';
      path += *it;
      continue;
    }
    // The first item with a letter before a colon starts the path: "Local Disk (C:)" gives "C:"
    // plus a backslash. Items above it are skipped while path is empty.
    const auto colon = it->find(L':');
    if (colon != std::wstring::npos && colon > 0 &&
        iswalpha((*it)[colon - 1])) {
      path = it->substr(colon - 1, 2) + L"\\";
    }
  }
  // "C:\" keeps its backslash (size 3); a longer path drops a trailing one.
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// The path and its null are copied once; each retry sends the same remote address. Success is a
// case-insensitive match of SelectedPath within kSelectMs.
bool FolderDialog::Select(const std::wstring& path) const {
  const size_t bytes = (path.size() + 1) * sizeof(wchar_t);
  RemoteBuffer remote(process_id_, bytes);
  if (!remote.Write(path.c_str(), bytes)) return false;
  // Wine's dialog fills its tree as it goes and may not yet have the items a
  // selection walks through: select again until the selection is the path.
  return WaitUntil(kSelectMs, [&] {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window_, BFFM_SETSELECTIONW, TRUE,
                        reinterpret_cast<LPARAM>(remote.address()),
                        SMTO_ABORTIFHUNG, kWaitMs, &ignored);
    return _wcsicmp(SelectedPath().c_str(), path.c_str()) == 0;
  });
}

bool FolderDialog::Ok() const { return PressAndWait(window_, IDOK); }

// At most three rounds. A dialog that never appears, or a Cancel that fails, returns false at
// once; a rejected selection is cancelled and the dialog reopened. After a selection is taken, the
// result is whether OK closed the dialog.
bool ChooseFolder(DWORD process_id, const std::function<void()>& open,
                  const std::wstring& path,
                  const std::function<void(const FolderDialog&)>& shot) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    open();
    const auto dialog = FolderDialog::WaitFor(process_id);
    if (!dialog) return false;
    if (dialog->Select(path)) {
      if (shot) shot(*dialog);
      return dialog->Ok();
    }
    if (!dialog->Cancel()) return false;
  }
  return false;
}
bool FolderDialog::Cancel() const { return PressAndWait(window_, IDCANCEL); }

}  // namespace e2e
