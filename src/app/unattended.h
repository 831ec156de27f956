#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/exit_code.h"
#include "install/install_log.h"
#include "install/install_report.h"
#include "install/install_sequence.h"
#include "platform/file_system.h"
#include "platform/user_interface.h"

namespace app {

// What the program settles before it opens any window: the command line's
// verdict and the log every later step reports to.
struct Launch {
  CommandLine command_line;
  // Always there; without /LOG= it writes nowhere and only counts problems.
  std::unique_ptr<install::InstallLog> log;
  // Set when the run ends here: a bad command line, a log that cannot be
  // made, or /? (after its box).
  std::optional<ExitCode> exit_now;
  // What to show in a box before exiting (empty: no box). A silent run shows
  // none, except the list /? asks for; its log says what was wrong.
  std::string box_text;
  // The folders this run made above the destination folder (silent mode),
  // outermost first: what taking back a failed install removes with it.
  std::vector<std::string> folders_made;
};

// `arguments` is the command line without the program's name (code page
// 1251); `product` names the product in the log's first line.
Launch Prepare(std::string_view arguments, const std::string& product,
               platform::FileSystem& file_system, install::Clock clock);

// Another copy of the product's setup or uninstaller holds the product's lock
// (platform::SingleInstance): logged, the box text set for the wizard's mode
// (none in silent mode), and the exit code returned.
ExitCode RefuseSecondCopy(Launch& launch, const std::string& product);

// Makes every missing folder above `dest_dir` (a full path ending in a
// backslash), outermost first, each told to `report`; stops at the first that
// cannot be made. Returns the folders made.
std::vector<std::string> MakeParentFolders(platform::FileSystem& file_system,
                                           const std::string& dest_dir,
                                           install::InstallReport& report);

// Runs the install sequence into the destination folder with the user
// interface and report it is given; returns normally when the product is
// installed and throws whatever ended it.
using InstallRun =
    std::function<void(const std::string& dest_dir, platform::UserInterface& ui,
                       install::InstallReport& report)>;

// The whole of /S: no window, every question answered by the silent user
// interface, the outcome logged and turned into the exit code. The
// destination is /D='s folder or `default_dest_dir`; its missing parent
// folders are made first (launch.folders_made). A failed install is then
// taken back by `roll_back`, when given, and the parents made are removed
// again when they are empty.
ExitCode RunSilent(Launch& launch, const std::string& default_dest_dir,
                   platform::FileSystem& file_system, const InstallRun& install,
                   const std::function<void()>& roll_back = nullptr);

// The wizard's installer as the program binds it: the same install, told to
// the log (installed, or the error that ended it) and remembered, so the
// program's exit code can tell an install from a cancel.
class WatchedInstaller : public install::Installer {
 public:
  WatchedInstaller(install::Installer& inner, install::InstallReport& report)
      : inner_(inner), report_(report) {}

  void Install(const std::string& dest_dir, cipher::GostCipher& gost,
               unzip::ZipReader& reader, install::InstallPages& pages) override;

  void RollBack() override { inner_.RollBack(); }

  // An install ran to its end (the finished page is up).
  bool installed() const { return installed_; }

 private:
  install::Installer& inner_;
  install::InstallReport& report_;
  bool installed_ = false;
};

// The finished page of a run without windows: nothing to show.
class SilentPages : public install::InstallPages {
 public:
  void OfferFinish() override {}
  void ShowFinishedPage(const std::string& finished_text) override {
    (void)finished_text;
  }
};

// The last line of every log, and what the exit code means in it.
std::string ExitCodeMeaning(ExitCode code);
void LogEnd(install::InstallLog& log, ExitCode code);

}  // namespace app
