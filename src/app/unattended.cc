#include "app/unattended.h"

#include <exception>
#include <utility>

#include "install/reporting_user_interface.h"
#include "platform/cp1251_literal.h"
#include "platform/errors.h"

namespace app {

using platform::literals::operator""_cp1251;

Launch Prepare(std::string_view arguments, const std::string& product,
               platform::FileSystem& file_system, install::Clock clock) {
  Launch launch;
  launch.command_line = ParseCommandLine(arguments);
  const CommandLine& command_line = launch.command_line;
  if (!command_line.log_file.empty()) {
    try {
      launch.log = install::InstallLog::Create(file_system,
                                               command_line.log_file, clock);
    } catch (const platform::Exception& e) {
      launch.log = std::make_unique<install::InstallLog>(nullptr, clock);
      launch.exit_now = ExitCode::kBadCommandLine;
      if (!command_line.silent) {
        launch.box_text = std::string("Не удаётся записать журнал: "_cp1251) +
                          e.what() + "\r\r" + UsageText(product);
      }
      return launch;
    }
  } else {
    launch.log = std::make_unique<install::InstallLog>(nullptr, clock);
  }

  install::InstallLog& log = *launch.log;
  std::string first_line = product + " setup: ";
  first_line += command_line.silent ? "silent install" : "wizard";
  if (arguments.empty()) {
    first_line += ", command line empty";
  } else {
    // Appended piece by piece: "literal" + std::string&& draws a false
    // -Wrestrict from GCC 12 at -O3.
    first_line += ", command line \"";
    first_line.append(arguments);
    first_line += '"';
  }
  log.Note(first_line);
  if (!command_line.ok()) {
    log.Note("bad command line: " + command_line.error);
    launch.exit_now = ExitCode::kBadCommandLine;
    if (!command_line.silent) {
      launch.box_text = command_line.error + "\r\r" + UsageText(product);
    }
    LogEnd(log, *launch.exit_now);
  } else if (command_line.help) {
    launch.exit_now = DecideExitCode(RunOutcome{.mode = RunMode::kHelp});
    // Asked for in so many words, the box shows even with /S.
    launch.box_text = UsageText(product);
    LogEnd(log, *launch.exit_now);
  }
  return launch;
}

ExitCode RefuseSecondCopy(Launch& launch, const std::string& product) {
  const ExitCode code = ExitCode::kAnotherInstallRunning;
  launch.log->Note("another copy of the " + product +
                   " setup or uninstaller is running: nothing was done");
  launch.box_text = launch.command_line.silent
                        ? std::string()
                        : std::string("Программа установки "_cp1251) + product +
                              std::string(" уже запущена."_cp1251);
  LogEnd(*launch.log, code);
  return code;
}

std::vector<std::string> MakeParentFolders(platform::FileSystem& file_system,
                                           const std::string& dest_dir,
                                           install::InstallReport& report) {
  // The levels above the folder, outermost first: "C:\a\b\c\" gives
  // "C:\a\" and "C:\a\b\"; a share's "\\server\share\" is never
  // made.
  std::vector<std::string> parents;
  std::size_t start = 3;
  if (dest_dir.rfind("\\\\", 0) == 0) {
    const std::size_t server_end = dest_dir.find('\\', 2);
    const std::size_t share_end = server_end == std::string::npos
                                      ? std::string::npos
                                      : dest_dir.find('\\', server_end + 1);
    start = share_end == std::string::npos ? dest_dir.size() : share_end + 1;
  }
  for (std::size_t cut = dest_dir.find('\\', start);
       cut != std::string::npos && cut + 1 < dest_dir.size();
       cut = dest_dir.find('\\', cut + 1)) {
    parents.push_back(dest_dir.substr(0, cut + 1));
  }
  std::vector<std::string> made;
  for (const std::string& parent : parents) {
    if (file_system.FolderExists(parent)) continue;
    if (!file_system.CreateFolder(parent)) break;
    report.FolderCreated(parent, true);
    made.push_back(parent);
  }
  return made;
}

ExitCode RunSilent(Launch& launch, const std::string& default_dest_dir,
                   platform::FileSystem& file_system, const InstallRun& install,
                   const std::function<void()>& roll_back) {
  install::InstallLog& log = *launch.log;
  const std::string& dest_dir = launch.command_line.dest_dir.empty()
                                    ? default_dest_dir
                                    : launch.command_line.dest_dir;
  log.Note("destination folder \"" + dest_dir + "\"");
  // A deployment tool passes a new nested folder: its missing parents are
  // made here, the folder itself by the install sequence as always.
  launch.folders_made = MakeParentFolders(file_system, dest_dir, log);
  install::SilentUserInterface ui(log);
  RunOutcome outcome{.mode = RunMode::kSilent};
  try {
    install(dest_dir, ui, log);
    outcome.installed = true;
    log.Installed();
  } catch (const std::exception& e) {
    outcome.failed = true;
    log.Failed(e.what());
    // The sequence goes on when it cannot make the folder, and fails later
    // on a file inside it; the reason a person would look for is this one
    // (a parent that could not be made, or may not be written).
    if (!file_system.FolderExists(dest_dir)) {
      log.Note("the destination folder \"" + dest_dir +
               "\" does not exist and could not be made: its parent folder "
               "could not be made or may not be written");
    }
    // After the folder is looked at: the rollback removes one it made.
    if (roll_back) {
      roll_back();
      // Innermost first; one still holding something stays.
      for (auto parent = launch.folders_made.rbegin();
           parent != launch.folders_made.rend(); ++parent) {
        if (file_system.RemoveFolder(*parent)) {
          log.Note("removed the folder \"" + *parent + "\"");
        }
      }
    }
  }
  outcome.problems = log.problems();
  const ExitCode code = DecideExitCode(outcome);
  LogEnd(log, code);
  return code;
}

void WatchedInstaller::Install(const std::string& dest_dir,
                               cipher::GostCipher& gost,
                               unzip::ZipReader& reader,
                               install::InstallPages& pages) {
  report_.Note("install into \"" + dest_dir + "\"");
  try {
    inner_.Install(dest_dir, gost, reader, pages);
  } catch (const std::exception& e) {
    report_.Failed(e.what());
    throw;
  }
  installed_ = true;
  report_.Installed();
}

std::string ExitCodeMeaning(ExitCode code) {
  switch (code) {
    case ExitCode::kInstalled:
      return "installed";
    case ExitCode::kCancelled:
      return "cancelled by the user";
    case ExitCode::kBadCommandLine:
      return "bad command line";
    case ExitCode::kFailed:
      return "install failed";
    case ExitCode::kInstalledWithProblems:
      return "installed with problems";
    case ExitCode::kAnotherInstallRunning:
      return "another install is running";
  }
  return "";
}

void LogEnd(install::InstallLog& log, ExitCode code) {
  log.Ended(static_cast<int>(code), ExitCodeMeaning(code));
}

}  // namespace app
