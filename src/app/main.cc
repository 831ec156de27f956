// The setup program's entry. Started with no arguments it is the wizard;
// its switches (app/command_line.h) add a silent install, a log and a folder
// given in advance. Everything it shows comes from the product profile it
// was built with.

#include <windows.h>

#include <memory>
#include <string>

#include "app/program_entry.h"
#include "app/unattended.h"
#include "install/apps_entry.h"
#include "install/extraction_watch.h"
#include "install/install_engine.h"
#include "install/reporting_user_interface.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/process_safety.h"
#include "profiles/profile_data.h"
#include "wizard/resources.h"
#include "wizard/setup_program.h"

namespace {

// The program file's name, which the application's title is made from.
std::string ProgramFileName() {
  const std::wstring path = app::ModulePath();
  if (path.empty()) return "Install.exe";
  return app::To1251(path.substr(path.find_last_of(L"\\/") + 1));
}

// The whole command line as the system keeps it: /D= takes the rest of it
// verbatim, which the split arguments would not give back.
std::string CommandLine() { return app::To1251(::GetCommandLineW()); }

// The system's services, with the user interface and report of this run.
install::InstallServices ServicesFor(platform::UserInterface& ui,
                                     install::InstallReport& report) {
  const install::InstallServices system = install::SystemInstallServices();
  return install::InstallServices{system.files,     ui,
                                  system.resources, system.registry,
                                  system.facts,     system.shell_links,
                                  &report};
}

// /S: no window is ever made, so nothing of the window layer is touched.
int RunSilent(app::Launch& launch, const profiles::ProfileData& profile,
              const std::string& title) {
  platform::FileSystem& file_system = platform::SystemFileSystem();
  // Made by the first call, which has the silent user interface and the
  // log; kept for the rollback of a failed install.
  std::unique_ptr<install::InstallEngine> engine;
  const app::ExitCode code = app::RunSilent(
      launch, profile.product.default_dest_dir, file_system,
      [&](const std::string& dest_dir, platform::UserInterface& ui,
          install::InstallReport& report) {
        // Code that reaches for the system's user interface itself gets the
        // silent one too.
        platform::UserInterfaceOverride no_boxes(ui);
        engine = std::make_unique<install::InstallEngine>(
            ServicesFor(ui, report), profile.product, title);
        cipher::GostCipher gost;
        unzip::ZipReader reader(file_system, ui);
        install::WatchExtraction(reader, report, nullptr);
        app::SilentPages pages;
        engine->Install(dest_dir, gost, reader, pages);
      },
      [&] {
        if (engine) engine->RollBack();
      });
  return static_cast<int>(code);
}

int RunWizard(app::Launch& launch, const profiles::ProfileData& profile,
              const std::string& program_file) {
  // The order of start-up: the application, then the backdrop (the first
  // window, so the main one), the wizard and the confirmation, all hidden;
  // then the message loop, in which the backdrop's first activation shows
  // the wizard.
  platform::Application application(platform::SystemWindowSystem(),
                                    program_file, wizard::kIconResource);
  install::InstallLog& log = *launch.log;
  // The sequence's messages are shown as always and also logged.
  install::ReportingUserInterface ui(application.ui(), log);
  install::InstallEngine engine(ServicesFor(ui, log), profile.product,
                                application.Title());
  app::WatchedInstaller installer(engine, log);
  // /D= wins; then the folder the product is installed in already.
  std::string initial_dest_dir = launch.command_line.dest_dir;
  if (initial_dest_dir.empty()) {
    initial_dest_dir =
        install::InstalledFolder(platform::SystemRegistry(), profile.product)
            .value_or(std::string());
  }
  wizard::SetupProgram program(
      application, wizard::WizardSetup{profile.product, profile.licence,
                                       installer, platform::SystemFileSystem(),
                                       &log, initial_dest_dir});
  application.Run();
  // The person left after a failed install: what it made goes.
  if (!installer.installed()) installer.RollBack();
  const app::ExitCode code = app::DecideExitCode(
      {.mode = app::RunMode::kWizard, .installed = installer.installed()});
  app::LogEnd(log, code);
  return static_cast<int>(code);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before anything can load a DLL: the program runs elevated from wherever
  // it was downloaded, beside whatever else was downloaded there.
  platform::HardenDllSearch();
  const profiles::ProfileData& profile = profiles::Build();
  const std::string program_file = ProgramFileName();
  const std::string title = platform::TitleFromPath(program_file);
  app::Launch launch =
      app::Prepare(app::ArgumentsOf(CommandLine()), profile.product.name,
                   platform::SystemFileSystem(), install::SteadyClock());
  const auto end_now = [&](app::ExitCode code) {
    if (!launch.box_text.empty()) {
      platform::SystemUserInterface().MessageBox(launch.box_text, title,
                                                 platform::MessageButtons::kOk);
    }
    return static_cast<int>(code);
  };
  if (launch.exit_now) return end_now(*launch.exit_now);
  // Held until the program ends.
  const platform::SingleInstance instance(profile.product.name);
  if (instance.AnotherIsRunning()) {
    return end_now(app::RefuseSecondCopy(launch, profile.product.name));
  }
  if (launch.command_line.silent) return RunSilent(launch, profile, title);
  return RunWizard(launch, profile, program_file);
}
