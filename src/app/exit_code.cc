/*
 * Turns how a run ended into the program's exit code: a bad command line comes before everything
 * else, then the mode decides.
 */
#include "app/exit_code.h"

namespace app {

ExitCode DecideExitCode(const RunOutcome& outcome) {
  if (!outcome.command_line_ok) return ExitCode::kBadCommandLine;
  switch (outcome.mode) {
    case RunMode::kHelp:
      return ExitCode::kInstalled;
    case RunMode::kWizard:
      return outcome.installed ? ExitCode::kInstalled : ExitCode::kCancelled;
    case RunMode::kSilent:
      if (outcome.failed || !outcome.installed) return ExitCode::kFailed;
      // Silent example: an install that ran to its end with two recorded problems gives 4; with
      // none it gives 0.
      return outcome.problems > 0 ? ExitCode::kInstalledWithProblems
                                  : ExitCode::kInstalled;
  }
  return ExitCode::kFailed;
}

}  // namespace app
