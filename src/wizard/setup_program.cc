#include "wizard/setup_program.h"

namespace wizard {

SetupProgram::SetupProgram(platform::Application& application,
                           const WizardSetup& setup)
    : backdrop_(application, setup.product.name),
      wizard_(application, setup, backdrop_),
      confirmation_(application, setup.product.name, backdrop_) {
  wizard_.SetExitConfirmation(confirmation_);
  // The backdrop becomes active again whenever a window over it goes away;
  // only the first time starts the wizard.
  backdrop_.on_activate = [this] {
    if (wizard_shown_) return;
    wizard_shown_ = true;
    wizard_.ShowModal();
  };
}

}  // namespace wizard
