/*
 * Two user interfaces that copy each message box to the install report. The silent one answers
 * without showing anything; the reporting one asks the wrapped interface and records the answer
 * the person gave.
 */
#include "install/reporting_user_interface.h"

namespace install {

// Example: a Retry/Cancel prompt gets Cancel, so a file-in-use retry loop ends instead of
// repeating; the return after the switch covers a value outside the four enumerators.
platform::MessageResult SilentAnswer(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::kOk:
      return platform::MessageResult::kOk;
    case platform::MessageButtons::kOkCancel:
      return platform::MessageResult::kCancel;
    case platform::MessageButtons::kYesNo:
      return platform::MessageResult::kYes;
    case platform::MessageButtons::kRetryCancel:
      return platform::MessageResult::kCancel;
  }
  return platform::MessageResult::kCancel;
}

platform::MessageResult SilentUserInterface::MessageBox(
    const std::string& text, const std::string& caption,
    platform::MessageButtons buttons) {
  (void)caption;
  const platform::MessageResult answer = SilentAnswer(buttons);
  report_.Message(text, buttons, answer);
  return answer;
}

std::optional<std::string> SilentUserInterface::OpenFileDialog(
    const std::string& title, const std::string& filter,
    const std::string& initial_folder) {
  (void)filter;
  (void)initial_folder;
  report_.Note("file dialog \"" + title + "\": cancelled, nobody to answer");
  return std::nullopt;
}

std::optional<std::string> SilentUserInterface::FolderDialog(
    const std::string& title) {
  report_.Note("folder dialog \"" + title + "\": cancelled, nobody to answer");
  return std::nullopt;
}

platform::MessageResult ReportingUserInterface::MessageBox(
    const std::string& text, const std::string& caption,
    platform::MessageButtons buttons) {
  // Asks first and reports afterwards, so the report holds the answer actually given.
  const platform::MessageResult answer =
      inner_.MessageBox(text, caption, buttons);
  report_.Message(text, buttons, answer);
  return answer;
}

}  // namespace install
