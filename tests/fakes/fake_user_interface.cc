/*
 * A scripted user interface. Each message-box or dialog call is appended to calls, then answered
 * from the front of its own queue. Once that queue is empty, a fixed default is returned instead.
 */
#include "fakes/fake_user_interface.h"

namespace testing_support {
namespace {

// Pops the front answer. An empty queue gives nullopt, the same value a test queues for Cancel.
std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
  if (queue.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

}  // namespace

std::vector<FakeUserInterface::Call> FakeUserInterface::MessageBoxes() const {
  std::vector<Call> boxes;
  for (const Call& call : calls) {
    if (call.kind == Kind::kMessageBox) boxes.push_back(call);
  }
  return boxes;
}

platform::MessageResult FakeUserInterface::MessageBox(
    const std::string& text, const std::string& caption,
    platform::MessageButtons buttons) {
  // Recorded before answering, so calls holds the box whether or not an answer is queued.
  calls.push_back({Kind::kMessageBox, text, caption, std::string(), buttons});
  if (!message_answers.empty()) {
    const platform::MessageResult answer = message_answers.front();
    message_answers.pop_front();
    return answer;
  }
  // kRetryCancel also defaults to Cancel, and kOk falls through to OK.
  switch (buttons) {
    case platform::MessageButtons::kOkCancel:
    case platform::MessageButtons::kRetryCancel:
      return platform::MessageResult::kCancel;
    case platform::MessageButtons::kYesNo:
      return platform::MessageResult::kNo;
    case platform::MessageButtons::kOk:
      break;
  }
  return platform::MessageResult::kOk;
}

std::optional<std::string> FakeUserInterface::OpenFileDialog(
    const std::string& title, const std::string& filter,
    const std::string& initial_folder) {
  calls.push_back({Kind::kOpenFileDialog, title, filter, initial_folder});
  return Next(open_file_answers);
}

std::optional<std::string> FakeUserInterface::FolderDialog(
    const std::string& title) {
  // Uses an empty initial folder, so both folder dialogs are recorded as kFolderDialog and share
  // folder_answers.
  return FolderDialogAt(title, std::string());
}

std::optional<std::string> FakeUserInterface::FolderDialogAt(
    const std::string& title, const std::string& initial_folder) {
  calls.push_back({Kind::kFolderDialog, title, std::string(), initial_folder});
  return Next(folder_answers);
}

}  // namespace testing_support
