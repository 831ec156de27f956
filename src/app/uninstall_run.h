#pragma once

// The uninstaller's work apart from its process juggling: its command line,
// its log, the question, the removal by the record and the closing box. The
// program's entry (uninstall_main.cc) runs it in the copy it starts.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "install/install_log.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/user_interface.h"

namespace app {

// The uninstaller's exit codes; scripts rely on the numbers.
enum class UninstallExit : int {
  kRemoved = 0,               // also: /? answered
  kDeclined = 1,              // No to the question
  kBadCommandLine = 2,        // also: the log file cannot be written
  kRefused = 3,               // no record, a damaged one or another product's
  kRemovedWithLeftovers = 4,  // something stayed: PROBLEM lines in the log
  kAnotherRunning = 1618,     // the product's setup or uninstaller is running
};

// The setup program's switches, where /D= names the product folder whose
// record is read (by default the uninstaller's own folder).
std::string UninstallUsageText(const std::string& product);
std::string UninstallExitMeaning(UninstallExit code);

struct UninstallRequest {
  std::string product;
  std::string arguments;  // as given, for the log's first line
  CommandLine command_line;
  std::string dest_dir;  // the product folder, ending in a backslash
  // The product's setup program or another uninstaller holds its lock.
  bool another_running = false;
};

struct UninstallSystem {
  platform::FileSystem& files;
  platform::Registry& registry;
  platform::UserInterface& ui;  // never asked with /S
  install::Clock clock;
  // See install::UninstallServices.
  std::function<bool(const std::string& path)> remove_uninstaller;
};

// The whole run: the log, the record (refused: the box, exit 3), the
// question (No: exit 1, nothing touched), the removal and the closing box.
// With /S no box at all. `log` receives the open log, so the program can add
// its own lines after the run.
UninstallExit RunUninstall(const UninstallRequest& request,
                           const UninstallSystem& system,
                           std::unique_ptr<install::InstallLog>& log);

}  // namespace app
