#pragma once

// The setup program's three windows on the headless window system, with a
// scripted installer and folder set, and a way to drive them as a person
// would: the wizard's modal loop runs `on_wizard`, and each time the exit
// confirmation opens it takes the next of `confirmation_answers`.

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fakes/headless_windows.h"
#include "install/install_sequence.h"
#include "platform/forms.h"
#include "profiles/profile_data.h"
#include "wizard/setup_program.h"

namespace wizard_testing {

// Runs in place of the install sequence: records each start, then does what
// the test says (by default what a successful sequence does last: offer
// "Finish" and show the finished page).
class ScriptedInstaller : public install::Installer {
 public:
  std::function<void(const std::string& dest_dir, install::InstallPages&)> run =
      [](const std::string&, install::InstallPages& pages) {
        pages.OfferFinish();
        pages.ShowFinishedPage("finished");
      };
  std::vector<std::string> dest_dirs;

  void Install(const std::string& dest_dir, cipher::GostCipher& gost,
               unzip::ZipReader& reader,
               install::InstallPages& pages) override {
    (void)gost;
    (void)reader;
    dest_dirs.push_back(dest_dir);
    run(dest_dir, pages);
  }
};

// Folders exist exactly when the test says so.
class FolderSet : public testing_support::FakeFileSystem {
 public:
  std::set<std::string> existing;
  std::vector<std::string> asked;
  bool FolderExists(const std::string& path) override {
    asked.push_back(path);
    return existing.count(path) > 0;
  }
};

enum class Answer { kResume, kCloseBox, kExitSetup };

class Driver {
 public:
  explicit Driver(const profiles::ProfileData& profile = profiles::Darvex(),
                  platform::Extent screen = {1024, 768}) {
    system.screen = screen;
    application = std::make_unique<platform::Application>(
        system, "C:\\Setup\\Install.exe", "MAINICON");
    program = std::make_unique<wizard::SetupProgram>(
        *application, wizard::WizardSetup{profile.product, profile.licence,
                                          installer, files});
    system.on_modal = [this](platform::Form& form) { OnModal(form); };
  }

  testing_support::HeadlessWindowSystem system;
  FolderSet files;
  ScriptedInstaller installer;
  std::unique_ptr<platform::Application> application;
  std::unique_ptr<wizard::SetupProgram> program;

  // The wizard's modal loop; on return the loop ends as if the program had.
  std::function<void()> on_wizard;
  // Checks made while the confirmation is up, before it is answered.
  std::function<void()> on_confirmation;
  std::deque<Answer> confirmation_answers;
  int confirmations = 0;

  wizard::WizardWindow& wizard() { return program->wizard(); }
  wizard::ExitConfirmWindow& confirmation() { return program->confirmation(); }
  wizard::BackdropWindow& backdrop() { return program->backdrop(); }
  testing_support::FakeUserInterface& ui() { return system.user_interface; }

  // Starts the program: the backdrop shows and, on its activation, the wizard.
  int Run() { return application->Run(); }
  bool Ended() const { return application->Terminated(); }

  // Goes from the welcome page to the destination page.
  void ToDestinationPage() {
    wizard().first_button().Click();
    wizard().first_button().Click();
  }

 private:
  void OnModal(platform::Form& form) {
    if (&form == &program->wizard()) {
      if (on_wizard) on_wizard();
      return;
    }
    if (&form != &program->confirmation()) return;
    ++confirmations;
    if (on_confirmation) on_confirmation();
    if (confirmation_answers.empty()) return;
    const Answer answer = confirmation_answers.front();
    confirmation_answers.pop_front();
    switch (answer) {
      case Answer::kResume:
        confirmation().resume_button().Click();
        break;
      case Answer::kCloseBox:
        confirmation().Close();
        break;
      case Answer::kExitSetup:
        confirmation().exit_button().Click();
        break;
    }
  }
};

}  // namespace wizard_testing
