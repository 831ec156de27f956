// The setup program's entry. The program takes no arguments and reads no
// settings: everything it shows comes from the product profile it was built
// with.

#include <windows.h>

#include <memory>
#include <string>

#include "install/install_engine.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/platform.h"
#include "profiles/profile_data.h"
#include "wizard/resources.h"
#include "wizard/setup_program.h"

namespace {

// The program file's name, which the application's title is made from, in
// code page 1251. A character 1251 has no byte for becomes "?", which leaves
// the rest of the title as it is.
std::string ProgramFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(),
                                              static_cast<DWORD>(path.size()));
    if (length == 0) return "Install.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  std::string converted;
  for (const wchar_t c : name) {
    try {
      converted +=
          platform::Utf16ToCp1251(std::u16string(1, static_cast<char16_t>(c)));
    } catch (const platform::Exception&) {
      converted += '?';
    }
  }
  return converted;
}

// The one place the program binds what "Yes" on the destination page runs:
// the install engine over the system's services, its messages captioned with
// the application title.
std::unique_ptr<install::Installer> BindInstaller(
    const platform::Application& application,
    const install::ProductProfile& product) {
  return std::make_unique<install::InstallEngine>(
      install::SystemInstallServices(), product, application.Title());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The order of start-up: the application, then the backdrop (the first
  // window, so the main one), the wizard and the confirmation, all hidden;
  // then the message loop, in which the backdrop's first activation shows the
  // wizard.
  platform::Application application(platform::SystemWindowSystem(),
                                    ProgramFileName(), wizard::kIconResource);
  const profiles::ProfileData& profile = profiles::Build();
  platform::FileSystem& file_system = platform::SystemFileSystem();
  const std::unique_ptr<install::Installer> installer =
      BindInstaller(application, profile.product);
  wizard::SetupProgram program(
      application, wizard::WizardSetup{profile.product, profile.licence,
                                       *installer, file_system});
  return application.Run();
}
