#pragma once

namespace app {

// The program's exit codes; scripts rely on the numbers.
enum class ExitCode : int {
  kInstalled = 0,              // also: /? answered, GUI ended by Finish
  kCancelled = 1,              // Exit Setup before anything was installed
  kBadCommandLine = 2,         // also: the log file cannot be written
  kFailed = 3,                 // the install sequence ended with an error
  kInstalledWithProblems = 4,  // silent: a problem was recorded
  // Another copy of the product's setup or uninstaller is running; the code
  // deployment tools read as "another installation is in progress".
  kAnotherInstallRunning = 1618,
};

enum class RunMode { kHelp, kWizard, kSilent };

// How a run ended, as the program saw it.
struct RunOutcome {
  RunMode mode = RunMode::kWizard;
  bool command_line_ok = true;
  // The install sequence ran to its end (the finished page, in the wizard).
  bool installed = false;
  // Silent mode: the install sequence ended with an error. In the wizard a
  // failed run leaves the user on the destination page, so only how the
  // program ends counts there.
  bool failed = false;
  // Problems recorded by an install that went on: a system file not copied,
  // a shortcut not written, a file not deleted, a warning that a person
  // would have had to acknowledge.
  int problems = 0;
};

// The wizard keeps the exit code a person always had: 0 when it ends after
// the install (Finish, or Exit Setup from the finished page), whatever was
// recorded, and 1 when Exit Setup ends it before. Only silent mode tells
// problems apart, since nobody saw the messages.
ExitCode DecideExitCode(const RunOutcome& outcome);

}  // namespace app
