#include "app/exit_code.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DecideExitCode, EveryWayARunEnds) {
  struct {
    RunOutcome outcome;
    ExitCode code;
  } cases[] = {
      // A bad command line wins over everything else.
      {{RunMode::kSilent, false, false, false, 0}, ExitCode::kBadCommandLine},
      {{RunMode::kWizard, false, false, false, 0}, ExitCode::kBadCommandLine},
      {{RunMode::kHelp, false, false, false, 0}, ExitCode::kBadCommandLine},
      {{RunMode::kHelp, true, false, false, 0}, ExitCode::kInstalled},
      // The wizard: Finish (or Exit Setup after the finished page) as before;
      // Exit Setup earlier, also after a failed run, is a cancel.
      {{RunMode::kWizard, true, true, false, 0}, ExitCode::kInstalled},
      {{RunMode::kWizard, true, true, false, 2}, ExitCode::kInstalled},
      {{RunMode::kWizard, true, false, false, 0}, ExitCode::kCancelled},
      {{RunMode::kWizard, true, false, true, 0}, ExitCode::kCancelled},
      // Silent.
      {{RunMode::kSilent, true, true, false, 0}, ExitCode::kInstalled},
      {{RunMode::kSilent, true, true, false, 1},
       ExitCode::kInstalledWithProblems},
      {{RunMode::kSilent, true, false, true, 0}, ExitCode::kFailed},
      {{RunMode::kSilent, true, false, true, 3}, ExitCode::kFailed},
      // Never a success that did not happen.
      {{RunMode::kSilent, true, false, false, 0}, ExitCode::kFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideExitCode(c.outcome), c.code)
        << static_cast<int>(c.outcome.mode) << c.outcome.command_line_ok
        << c.outcome.installed << c.outcome.failed << c.outcome.problems;
  }
  EXPECT_EQ(static_cast<int>(ExitCode::kInstalledWithProblems), 4);
}

}  // namespace
}  // namespace app
