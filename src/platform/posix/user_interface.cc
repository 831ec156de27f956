// The user interface of terminal tools on POSIX systems. Message boxes go to
// standard error (texts converted to UTF-8, carriage returns to line breaks)
// and, when standard input is a terminal, the answer is read from it; without
// a terminal the box answers No, Cancel or OK and says so. The dialogs ask for
// a path on the terminal. Cursors and window messages do not exist here.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::string ForTerminal(const std::string& text) {
  std::string utf8 = Cp1251ToUtf8(text);
  for (char& c : utf8) {
    if (c == '\r') c = '\n';
  }
  return utf8;
}

bool HaveTerminal() { return ::isatty(STDIN_FILENO) == 1; }

// One line from standard input without its line break; nothing at the end of
// input.
std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A path typed on the terminal, in code page 1251; nothing when there is no
// terminal or the answer is empty.
std::optional<std::string> AskPath(const std::string& title,
                                   const std::string& hint) {
  if (!HaveTerminal()) return std::nullopt;
  std::cerr << ForTerminal(title) << '\n';
  if (!hint.empty()) std::cerr << hint << '\n';
  for (;;) {
    std::cerr << "Path (empty to cancel): " << std::flush;
    const std::optional<std::string> line = ReadLine();
    if (!line || line->empty()) return std::nullopt;
    try {
      return Utf8ToCp1251(*line);
    } catch (const Exception&) {
      std::cerr << "That path has characters outside code page 1251.\n";
    }
  }
}

class TerminalUserInterface : public UserInterface {
 public:
  MessageResult MessageBox(const std::string& text, const std::string& caption,
                           MessageButtons buttons) override {
    if (!caption.empty()) std::cerr << "[" << ForTerminal(caption) << "]\n";
    std::cerr << ForTerminal(text) << '\n';
    const MessageResult fallback =
        buttons == MessageButtons::kYesNo ? MessageResult::kNo
        : buttons == MessageButtons::kOk  ? MessageResult::kOk
                                          : MessageResult::kCancel;
    if (!HaveTerminal()) {
      std::cerr << "(no terminal: answered "
                << (fallback == MessageResult::kNo       ? "No"
                    : fallback == MessageResult::kCancel ? "Cancel"
                                                         : "OK")
                << ")\n";
      return fallback;
    }
    for (;;) {
      switch (buttons) {
        case MessageButtons::kOk:
          std::cerr << "Press Enter for OK: " << std::flush;
          break;
        case MessageButtons::kOkCancel:
          std::cerr << "OK or Cancel? [o/c]: " << std::flush;
          break;
        case MessageButtons::kYesNo:
          std::cerr << "Yes or No? [y/n]: " << std::flush;
          break;
        case MessageButtons::kRetryCancel:
          std::cerr << "Retry or Cancel? [r/c]: " << std::flush;
          break;
      }
      const std::optional<std::string> line = ReadLine();
      if (!line) return fallback;
      const char answer = line->empty()
                              ? '\0'
                              : static_cast<char>(std::tolower(
                                    static_cast<unsigned char>((*line)[0])));
      switch (buttons) {
        case MessageButtons::kOk:
          return MessageResult::kOk;
        case MessageButtons::kOkCancel:
          if (answer == 'o') return MessageResult::kOk;
          if (answer == 'c') return MessageResult::kCancel;
          break;
        case MessageButtons::kYesNo:
          if (answer == 'y') return MessageResult::kYes;
          if (answer == 'n') return MessageResult::kNo;
          break;
        case MessageButtons::kRetryCancel:
          if (answer == 'r') return MessageResult::kRetry;
          if (answer == 'c') return MessageResult::kCancel;
          break;
      }
    }
  }

  std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) override {
    std::string hint;
    if (!filter.empty()) hint = "Files: " + ForTerminal(filter);
    if (!initial_folder.empty()) {
      if (!hint.empty()) hint += '\n';
      hint += "Folder: " + ForTerminal(initial_folder);
    }
    return AskPath(title, hint);
  }

  std::optional<std::string> FolderDialog(const std::string& title) override {
    return AskPath(title, std::string());
  }

  void SetCursor(Cursor) override {}
  void ProcessMessages() override {}
};

}  // namespace

UserInterface& SystemUserInterface() {
  if (UserInterface* ui = internal::OverridingUserInterface()) return *ui;
  static TerminalUserInterface user_interface;
  return user_interface;
}

}  // namespace platform
