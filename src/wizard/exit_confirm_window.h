#pragma once

#include <string>

#include "platform/forms.h"

namespace wizard {

// Asks whether to leave setup. "Resume" (or closing it) goes back to the page
// below; "Exit Setup" closes the main window, which ends the program.
class ExitConfirmWindow : public platform::Form {
 public:
  ExitConfirmWindow(platform::Application& application,
                    const std::string& product_name,
                    platform::Form& main_window);

  const platform::Label& message() const { return message_; }
  const platform::Image& icon() const { return icon_; }
  const platform::Bevel& separator() const { return separator_; }
  platform::SpeedButton& resume_button() { return resume_button_; }
  platform::SpeedButton& exit_button() { return exit_button_; }

 private:
  platform::Form& main_window_;
  platform::Label message_;
  platform::Image icon_;
  platform::Bevel separator_;
  platform::SpeedButton resume_button_;
  platform::SpeedButton exit_button_;
};

}  // namespace wizard
