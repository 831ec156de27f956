#pragma once

#include <string>

#include "platform/forms.h"

namespace wizard {

// The full-screen navy window behind the wizard, with the product's name in
// large red letters. Created first, so it is the program's main window:
// closing it ends the program.
class BackdropWindow : public platform::Form {
 public:
  BackdropWindow(platform::Application& application,
                 const std::string& product_name);

  const platform::Label& title() const { return title_; }

  static const platform::FontSpec& TitleFont();

 private:
  platform::Label title_;
};

}  // namespace wizard
