#pragma once

#ifdef _WIN32
// <windows.h> renames some of this layer's names by macro (MessageBox). Taken
// in here first, it renames them the same way in every translation unit, so the
// headers may be included in any order with it.
#include <windows.h>
#endif

#include <optional>
#include <string>

namespace platform {

// kRetryCancel: a file in use, which the person may close and try again.
enum class MessageButtons { kOk, kOkCancel, kYesNo, kRetryCancel };
enum class MessageResult { kOk, kCancel, kYes, kNo, kRetry };
enum class Cursor { kDefault, kHourglass };

// What the program shows a person and asks of them. All texts are code page
// 1251; lines are separated by a single carriage return.
class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Modal; no owner window.
  virtual MessageResult MessageBox(const std::string& text,
                                   const std::string& caption,
                                   MessageButtons buttons) = 0;
  // The chosen file's full path, or nothing when cancelled. The filter is in
  // the "Description|*.ext|Description|*.ext" form.
  virtual std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) = 0;
  // A chosen file-system folder's full path, or nothing when cancelled.
  virtual std::optional<std::string> FolderDialog(const std::string& title) = 0;
  // The same dialog opened with initial_folder selected (nothing selected when
  // it is empty). The default ignores the preselection.
  virtual std::optional<std::string> FolderDialogAt(
      const std::string& title, const std::string& initial_folder) {
    (void)initial_folder;
    return FolderDialog(title);
  }
  virtual void SetCursor(Cursor cursor) = 0;
  // Lets pending window messages run, so a long loop keeps the windows live.
  virtual void ProcessMessages() = 0;
};

// A user interface that passes every call on to another: the base of one
// that watches or changes some calls and leaves the others as they are.
class ForwardingUserInterface : public UserInterface {
 public:
  explicit ForwardingUserInterface(UserInterface& inner) : inner_(inner) {}

  MessageResult MessageBox(const std::string& text, const std::string& caption,
                           MessageButtons buttons) override {
    return inner_.MessageBox(text, caption, buttons);
  }
  std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) override {
    return inner_.OpenFileDialog(title, filter, initial_folder);
  }
  std::optional<std::string> FolderDialog(const std::string& title) override {
    return inner_.FolderDialog(title);
  }
  std::optional<std::string> FolderDialogAt(
      const std::string& title, const std::string& initial_folder) override {
    return inner_.FolderDialogAt(title, initial_folder);
  }
  void SetCursor(Cursor cursor) override { inner_.SetCursor(cursor); }
  void ProcessMessages() override { inner_.ProcessMessages(); }

 protected:
  UserInterface& inner_;
};

// Nobody answers: a message box, a disk prompt or a dialog is cancelled;
// the cursor and the message loop are left alone. For a run with no person
// and no report (a tool's check of an archive, a fuzz target).
class NoUserInterface : public UserInterface {
 public:
  MessageResult MessageBox(const std::string&, const std::string&,
                           MessageButtons) override {
    return MessageResult::kCancel;
  }
  std::optional<std::string> OpenFileDialog(const std::string&,
                                            const std::string&,
                                            const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> FolderDialog(const std::string&) override {
    return std::nullopt;
  }
  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
};

}  // namespace platform
