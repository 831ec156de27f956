#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"

namespace testing_support {

// A scripted user: answers come from queues the test fills, and every call is
// recorded with its texts.
// - Message boxes take the next queued answer; with the queue empty they
//   answer as a box closed without a choice: OK for kOk, Cancel for
//   kOkCancel, No for kYesNo.
// - The open-file and folder dialogs take the next queued answer of their
//   own queue (a path, or std::nullopt for Cancel); with the queue empty they
//   are cancelled.
// - ProcessMessages calls are counted; cursor changes are kept in order.
class FakeUserInterface : public platform::UserInterface {
 public:
  enum class Kind { kMessageBox, kOpenFileDialog, kFolderDialog };
  struct Call {
    Kind kind;
    std::string text;     // message text; dialog title
    std::string caption;  // message caption; open-file filter
    std::string folder;   // initial folder of a dialog
    platform::MessageButtons buttons = platform::MessageButtons::kOk;
  };

  std::deque<platform::MessageResult> message_answers;
  std::deque<std::optional<std::string>> open_file_answers;
  std::deque<std::optional<std::string>> folder_answers;

  std::vector<Call> calls;
  int process_messages_count = 0;
  std::vector<platform::Cursor> cursor_changes;

  // The recorded message boxes only, in order.
  std::vector<Call> MessageBoxes() const;

  platform::MessageResult MessageBox(const std::string& text,
                                     const std::string& caption,
                                     platform::MessageButtons buttons) override;
  std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) override;
  std::optional<std::string> FolderDialog(const std::string& title) override;
  std::optional<std::string> FolderDialogAt(
      const std::string& title, const std::string& initial_folder) override;
  void SetCursor(platform::Cursor cursor) override {
    cursor_changes.push_back(cursor);
  }
  void ProcessMessages() override { ++process_messages_count; }
};

}  // namespace testing_support
