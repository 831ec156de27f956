#pragma once

#include <optional>
#include <string>

#include "install/install_report.h"
#include "platform/user_interface.h"

namespace install {

// The answer nobody is there to give, for a run without a window: an
// existing file is replaced (Yes), a disk prompt is answered Cancel (there is
// nobody to change the disk), a warning is acknowledged (OK).
platform::MessageResult SilentAnswer(platform::MessageButtons buttons);

// The user interface of a run without a window: nothing is ever shown.
// Every message gets its silent answer and goes to the report with it; a
// file or folder dialog is cancelled; the cursor and the message loop are
// left alone.
class SilentUserInterface : public platform::UserInterface {
 public:
  explicit SilentUserInterface(InstallReport& report) : report_(report) {}

  platform::MessageResult MessageBox(const std::string& text,
                                     const std::string& caption,
                                     platform::MessageButtons buttons) override;
  std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) override;
  std::optional<std::string> FolderDialog(const std::string& title) override;
  void SetCursor(platform::Cursor cursor) override { (void)cursor; }
  void ProcessMessages() override {}

 private:
  InstallReport& report_;
};

// A person's user interface whose messages and answers also go to the
// report, so that a logged install with windows logs what the silent one
// logs.
class ReportingUserInterface : public platform::ForwardingUserInterface {
 public:
  ReportingUserInterface(platform::UserInterface& shown, InstallReport& report)
      : ForwardingUserInterface(shown), report_(report) {}

  platform::MessageResult MessageBox(const std::string& text,
                                     const std::string& caption,
                                     platform::MessageButtons buttons) override;

 private:
  InstallReport& report_;
};

}  // namespace install
