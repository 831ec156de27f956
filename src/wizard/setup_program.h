#pragma once

#include "platform/forms.h"
#include "wizard/backdrop_window.h"
#include "wizard/exit_confirm_window.h"
#include "wizard/wizard_window.h"

namespace wizard {

// The program's three windows, created hidden in this order: the backdrop
// (the first form, so the main window), the wizard, the exit confirmation.
// When the backdrop first becomes active it shows the wizard modally, and the
// wizard's loop runs until the program ends. Run the application to start.
class SetupProgram {
 public:
  SetupProgram(platform::Application& application, const WizardSetup& setup);

  BackdropWindow& backdrop() { return backdrop_; }
  WizardWindow& wizard() { return wizard_; }
  ExitConfirmWindow& confirmation() { return confirmation_; }

 private:
  BackdropWindow backdrop_;
  WizardWindow wizard_;
  ExitConfirmWindow confirmation_;
  bool wizard_shown_ = false;
};

}  // namespace wizard
