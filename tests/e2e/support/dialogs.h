#pragma once

// The system's own dialogs as a program under test shows them: message boxes
// and the folder dialog (both of window class "#32770").

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/driver.h"

namespace e2e {

struct MessageBoxInfo {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;  // lines separated as the program gave them
  std::vector<std::wstring> buttons;  // captions, in z-order
};

// The message box of the process that is up now or appears within the time.
// A folder dialog (a tree view inside) does not count.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD process_id,
                                                DWORD timeout_ms = kWaitMs);
// Presses a button of the box (IDOK, IDYES, IDNO, IDCANCEL) and waits until
// the box is gone; false when either did not happen.
bool Answer(const MessageBoxInfo& box, int button_id);
std::string ToString(const MessageBoxInfo& box);

// The folder dialog (SHBrowseForFolder) of a program under test.
class FolderDialog {
 public:
  // The dialog of the process once it is up with its folder tree filled.
  static std::optional<FolderDialog> WaitFor(DWORD process_id,
                                             DWORD timeout_ms = kWaitMs);

  HWND window() const { return window_; }
  // The text shown above the tree ("Select directory").
  std::wstring Title() const;
  // The selected folder as a path ("C:\Program Files\Darvex"), built from the
  // tree's item texts; empty when nothing or no file-system folder is
  // selected.
  std::wstring SelectedPath() const;
  // Selects a folder the way the program's own preselection does:
  // BFFM_SETSELECTIONW with the path written into the program's memory;
  // true once the dialog shows it selected.
  bool Select(const std::wstring& path) const;
  // Press OK or Cancel and wait until the dialog is gone.
  bool Ok() const;
  bool Cancel() const;

 private:
  FolderDialog(HWND window, HWND tree, DWORD process_id)
      : window_(window), tree_(tree), process_id_(process_id) {}
  std::wstring ItemText(HTREEITEM item) const;
  HWND window_;
  HWND tree_;
  DWORD process_id_;
};

// Opens the folder dialog (`open` does what makes the program show it),
// selects `path` and presses OK. Now and then Wine's dialog will not take a
// selection however often it is sent; the dialog is then cancelled and
// opened again, a few times at most. `shot`, when given, is called with the
// dialog before OK. False when no attempt succeeded.
bool ChooseFolder(DWORD process_id, const std::function<void()>& open,
                  const std::wstring& path,
                  const std::function<void(const FolderDialog&)>& shot = {});

// Memory in another process, freed when the object goes away.
class RemoteBuffer {
 public:
  RemoteBuffer(DWORD process_id, size_t size);
  ~RemoteBuffer();
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  void* address() const { return address_; }
  bool Write(const void* data, size_t size, size_t offset = 0) const;
  bool Read(void* data, size_t size, size_t offset = 0) const;

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

}  // namespace e2e
