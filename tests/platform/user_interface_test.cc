// The terminal user interface of POSIX tools, without a terminal. (The Win32
// one shows real windows and is not driven from unit tests.)

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// Standard input from /dev/null and standard error into a file for one test.
class NoTerminal : public testing::Test {
 protected:
  void SetUp() override {
    saved_in_ = ::dup(STDIN_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::close(null);
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    ::dup2(saved_in_, STDIN_FILENO);
    ::close(saved_in_);
  }
  int saved_in_ = -1;
};

struct BoxCase {
  MessageButtons buttons;
  MessageResult answer;
  const char* note;
};

class TerminalMessageBox : public NoTerminal,
                           public testing::WithParamInterface<BoxCase> {};

TEST_P(TerminalMessageBox, AnswersTheSafeButtonAndSaysSo) {
  // Caption "Ошибка", text with a carriage-return line break.
  const MessageResult result = SystemUserInterface().MessageBox(
      "Line one\rLine two", "\xCE\xF8\xE8\xE1\xEA\xE0", GetParam().buttons);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, GetParam().answer);
  EXPECT_NE(err.find("\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Line one\nLine two"), std::string::npos) << err;
  EXPECT_NE(err.find(GetParam().note), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalMessageBox,
    testing::Values(BoxCase{MessageButtons::kOk, MessageResult::kOk,
                            "no terminal: answered OK"},
                    BoxCase{MessageButtons::kOkCancel, MessageResult::kCancel,
                            "no terminal: answered Cancel"},
                    BoxCase{MessageButtons::kYesNo, MessageResult::kNo,
                            "no terminal: answered No"}));

TEST_F(NoTerminal, DialogsGiveNothing) {
  auto& ui = SystemUserInterface();
  EXPECT_EQ(ui.OpenFileDialog("Open a Zip File", "Zip Files|*.zip", "C:\\"),
            std::nullopt);
  EXPECT_EQ(ui.FolderDialog("Select directory"), std::nullopt);
  EXPECT_EQ(ui.FolderDialogAt("Select directory", "/tmp"), std::nullopt);
  ui.SetCursor(Cursor::kHourglass);
  ui.ProcessMessages();
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace platform
#endif
