/*
 * Tests of the unattended part of setup. Prepare parses the arguments, opens the log and decides,
 * before any window, whether the run ends at once and with what box. RunSilent then calls an
 * install step with a user interface that answers by itself. It rolls back when the step throws
 * and turns the outcome into an exit code and the log's closing lines. RefuseSecondCopy and
 * WatchedInstaller write to the same log. Disk, a memory file system whose existing folders each
 * test lists, lets a test read the log back byte for byte.
 */
#include "app/unattended.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes/fake_user_interface.h"
#include "install/memory_file_system.h"
#include "platform/cp1251_literal.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace app {
namespace {

using platform::literals::operator""_cp1251;

using platform::MessageButtons;
using platform::MessageResult;
using testing_support::FakeUserInterface;

constexpr char kLog[] = "C:\\setup.log";
constexpr char kDefault[] = "C:\\Program Files\\Darvex\\";

// Files in memory, with the folders a test says exist; a folder is made
// when its parent exists and it is not among those that cannot be made.
class Disk : public testing_support::MemoryFileSystem {
 public:
  std::set<std::string> folders;
  std::set<std::string> unmakeable;
  bool FolderExists(const std::string& path) override {
    return folders.count(path) != 0;
  }
  bool CreateFolder(const std::string& path) override {
    // Searching for the last backslash from size()-2 skips the path's own trailing one. For
    // "C:\A\B\" (size 7) the search starts at index 5, finds index 4 and gives the parent "C:\A\".
    const std::string parent =
        path.substr(0, path.find_last_of('\\', path.size() - 2) + 1);
    // A parent of three characters or fewer, such as "C:\", counts as existing. A share's
    // "\\server\share\" is longer, so it must be listed in folders. Making a folder that already
    // exists, or one listed as unmakeable, fails.
    if (folders.count(path) != 0 || unmakeable.count(path) != 0 ||
        (parent.size() > 3 && folders.count(parent) == 0)) {
      return false;
    }
    folders.insert(path);
    return true;
  }

  std::string Text(const std::string& path) const {
    const auto& bytes = files.at(path);
    return std::string(bytes.begin(), bytes.end());
  }
  bool Has(const std::string& path, const std::string& piece) const {
    return Text(path).find(piece) != std::string::npos;
  }
};

// A clock stuck at zero, which is why every expected log line starts with "[+0.000]".
install::Clock Still() {
  return [] { return int64_t{0}; };
}

// Each row pairs arguments with whether the run ends before any window and which box, if any, it
// shows. Silent rows never get a box, help ends with kInstalled, and a log file that cannot be
// created counts as a bad command line.
TEST(Prepare, SettlesWhatEndsTheRunBeforeAnyWindow) {
  struct {
    std::string arguments;
    std::optional<ExitCode> exit_now;
    std::string box_piece;  // empty: no box
  } cases[] = {
      {"", std::nullopt, ""},
      {"/S /D=C:\\Games", std::nullopt, ""},
      {"/LOG=" + std::string(kLog) + " /D=C:\\Games", std::nullopt, ""},
      {"/X", ExitCode::kBadCommandLine,
       std::string("Неизвестный параметр \"/X\""_cp1251)},
      {"/D=Games", ExitCode::kBadCommandLine,
       std::string("полным путём"_cp1251)},
      // Silent: no box, whatever is wrong.
      {"/S /X", ExitCode::kBadCommandLine, ""},
      {"/?", ExitCode::kInstalled, std::string("Коды завершения:"_cp1251)},
      {"/S /help", ExitCode::kInstalled,
       std::string("Коды завершения:"_cp1251)},
      {"/LOG=C:\\No\\setup.log", ExitCode::kBadCommandLine,
       std::string("Не удаётся записать журнал: "_cp1251) +
           "Cannot create file C:\\No\\setup.log"},
      {"/S /LOG=C:\\No\\setup.log", ExitCode::kBadCommandLine, ""},
  };
  for (const auto& c : cases) {
    Disk disk;
    // Every row's disk refuses this one file, so only the rows that name it meet the log failure.
    disk.uncreatable.insert("C:\\No\\setup.log");
    const Launch launch = Prepare(c.arguments, "Darvex", disk, Still());
    SCOPED_TRACE(c.arguments);
    // Every row must get a log, including the row whose log file cannot be created.
    ASSERT_NE(launch.log, nullptr);
    EXPECT_EQ(launch.exit_now, c.exit_now);
    if (c.box_piece.empty()) {
      EXPECT_EQ(launch.box_text, "");
    } else {
      EXPECT_NE(launch.box_text.find(c.box_piece), std::string::npos)
          << launch.box_text;
    }
  }
}

// A silent run shows no box, so its bad command line is seen only in the log: the opening line
// with the arguments, the parser's message, and the exit code, each line ended by CR LF.
TEST(Prepare, ABadSilentCommandLineIsLogged) {
  Disk disk;
  const Launch launch =
      Prepare("/S /LOG=C:\\setup.log /Q", "Darvex", disk, Still());
  EXPECT_EQ(launch.exit_now, ExitCode::kBadCommandLine);
  EXPECT_EQ(disk.Text(kLog),
            "[+0.000] Darvex setup: silent install, command line \"/S "
            "/LOG=C:\\setup.log /Q\"\r\n"
            "[+0.000] bad command line: \xD0\x9D\xD0\xB5\xD0\xB8\xD0\xB7"
            "\xD0\xB2\xD0\xB5\xD1\x81\xD1\x82\xD0\xBD\xD1\x8B\xD0\xB9 "
            "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82"
            "\xD1\x80 \"/Q\".\r\n"
            "[+0.000] exit code 2 (bad command line)\r\n");
}

// One silent run: dest_seen is the folder the install step should receive, and problems_reported
// is how many problem reports the step makes. throws makes the step throw, and dest_exists lists
// the folder on the disk beforehand.
struct SilentCase {
  std::string arguments;
  std::string dest_seen;
  int problems_reported = 0;
  bool throws = false;
  bool dest_exists = true;
  ExitCode code = ExitCode::kInstalled;
  std::string last_lines;
};

// Each row gets a /LOG= prefix so the log's tail can be compared. Two problem reports turn success
// into exit code 4. A throw gives code 3 after the rollback. A folder that was absent adds a line
// after the failure saying why it could not be made.
TEST(RunSilent, TheOutcomeBecomesTheExitCodeAndTheLogsLastLines) {
  const SilentCase cases[] = {
      {"/S", kDefault, 0, false, true, ExitCode::kInstalled,
       "installed\r\n[+0.000] exit code 0 (installed)\r\n"},
      {"/S /D=C:\\Some Folder", "C:\\Some Folder\\", 0, false, true,
       ExitCode::kInstalled, "exit code 0 (installed)\r\n"},
      {"/S", kDefault, 2, false, true, ExitCode::kInstalledWithProblems,
       "installed\r\n[+0.000] exit code 4 (installed with problems)\r\n"},
      {"/S", kDefault, 0, true, true, ExitCode::kFailed,
       "install failed: Cannot create file X\r\n"
       "[+0.000] exit code 3 (install failed)\r\n"},
      {"/S /D=C:\\No\\Such\\Darvex", "C:\\No\\Such\\Darvex\\", 0, true, false,
       ExitCode::kFailed,
       "install failed: Cannot create file X\r\n"
       "[+0.000] the destination folder \"C:\\No\\Such\\Darvex\\\" does not "
       "exist and could not be made: its parent folder could not be made or "
       "may not be written\r\n"
       "[+0.000] exit code 3 (install failed)\r\n"},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    Disk disk;
    if (c.dest_exists) disk.folders.insert(c.dest_seen);
    Launch launch = Prepare("/LOG=" + std::string(kLog) + " " + c.arguments,
                            "Darvex", disk, Still());
    ASSERT_FALSE(launch.exit_now.has_value());
    std::string dest_seen;
    // Starts at kNo, so the check below proves the silent interface answered Yes to the replace
    // question.
    MessageResult answer = MessageResult::kNo;
    bool rolled_back = false;
    const ExitCode code = RunSilent(
        launch, kDefault, disk,
        [&](const std::string& dest_dir, platform::UserInterface& ui,
            install::InstallReport& report) {
          dest_seen = dest_dir;
          answer = ui.MessageBox("Replace existing file a.txt?", "",
                                 MessageButtons::kYesNo);
          for (int i = 0; i < c.problems_reported; ++i) {
            // Each call, with false as its last argument, is counted as one problem; two calls
            // give kInstalledWithProblems.
            report.ShortcutWritten("C:\\G\\Darvex.lnk", dest_dir + "Darvex.exe",
                                   false);
          }
          if (c.throws) throw platform::EFCreateError("Cannot create file X");
        },
        [&] { rolled_back = true; });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(rolled_back, c.throws);
    EXPECT_EQ(dest_seen, c.dest_seen);
    EXPECT_EQ(answer, MessageResult::kYes);
    const std::string text = disk.Text(kLog);
    // The log must be at least as long as the expected tail before substr takes that tail from its
    // end.
    ASSERT_GE(text.size(), c.last_lines.size());
    EXPECT_EQ(text.substr(text.size() - c.last_lines.size()), c.last_lines)
        << text;
    // Whatever the outcome, the log names the destination folder the step received.
    EXPECT_TRUE(disk.Has(kLog, "destination folder \"" + c.dest_seen + "\""));
  }
}

// Missing parent levels are made from the top down, recorded in folders_made and each logged. The
// destination folder itself is left for the install step.
TEST(RunSilent, MakesTheMissingParentsOfTheFolderAndSaysWhichItMade) {
  const struct {
    std::string dest;
    std::set<std::string> unmakeable;
    std::vector<std::string> made;
  } cases[] = {
      {"C:\\A\\B\\C\\Darvex\\", {}, {"C:\\A\\", "C:\\A\\B\\", "C:\\A\\B\\C\\"}},
      // Existing levels are passed over; the folder itself is the install's.
      {"C:\\Have\\New\\Darvex\\", {}, {"C:\\Have\\New\\"}},
      {"C:\\Have\\Darvex\\", {}, {}},
      // The first level that cannot be made ends it.
      {"C:\\A\\B\\Darvex\\", {"C:\\A\\B\\"}, {"C:\\A\\"}},
      // A share's server and share are never made.
      {"\\\\server\\share\\A\\Darvex\\", {}, {"\\\\server\\share\\A\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    Disk disk;
    // Only these two folders exist; drive roots pass through Disk's rule for short parents.
    disk.folders = {"C:\\Have\\", "\\\\server\\share\\"};
    disk.unmakeable = c.unmakeable;
    Launch launch = Prepare("/S /LOG=" + std::string(kLog) + " /D=" + c.dest,
                            "Darvex", disk, Still());
    ASSERT_FALSE(launch.exit_now.has_value());
    std::string dest_seen;
    RunSilent(launch, kDefault, disk,
              [&](const std::string& dest_dir, platform::UserInterface&,
                  install::InstallReport&) { dest_seen = dest_dir; });
    EXPECT_EQ(launch.folders_made, c.made);
    EXPECT_EQ(dest_seen, c.dest);
    for (const std::string& folder : c.made) {
      EXPECT_TRUE(disk.Has(kLog, "created the folder \"" + folder + "\"\r\n"))
          << disk.Text(kLog);
    }
  }
}

// Wizard mode shows the refusal in a box, and silent mode leaves box_text empty. Both write exit
// code 1618 to the log.
TEST(RefuseSecondCopy, ABoxInTheWizardsModeOnlyTheLogWhenSilent) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    Disk disk;
    Launch launch = Prepare(std::string(silent ? "/S " : "") + "/LOG=" + kLog,
                            "Plenta", disk, Still());
    EXPECT_EQ(RefuseSecondCopy(launch, "Plenta"),
              ExitCode::kAnotherInstallRunning);
    EXPECT_EQ(static_cast<int>(ExitCode::kAnotherInstallRunning), 1618);
    EXPECT_EQ(launch.box_text,
              silent ? "" : "Программа установки Plenta уже запущена."_cp1251);
    EXPECT_TRUE(disk.Has(kLog, "exit code 1618 (another install is running)"))
        << disk.Text(kLog);
  }
}

// What the wizard's "Yes" reaches: fails as often as it is told to, then
// installs.
class ScriptedInstaller : public install::Installer {
 public:
  // How many of the first runs throw: with failures = 1, run 1 throws and run 2 installs.
  int failures = 0;
  int runs = 0;
  void Install(const std::string&, cipher::GostCipher&, unzip::ZipReader&,
               install::InstallPages& pages) override {
    ++runs;
    if (runs <= failures) throw platform::EFCreateError("Cannot create file X");
    pages.OfferFinish();
  }
};

class NoPages : public install::InstallPages {
 public:
  int finish_offers = 0;
  void OfferFinish() override { ++finish_offers; }
  void ShowFinishedPage(const std::string&) override {}
};

// WatchedInstaller logs each attempt's folder and result and lets the inner exception pass
// through. installed() stays false after the throwing run and turns true after the run that
// returns.
TEST(WatchedInstaller, TellsTheLogAndRemembersAnInstall) {
  Disk disk;
  auto log = install::InstallLog::Create(disk, kLog, Still());
  ScriptedInstaller inner;
  inner.failures = 1;
  WatchedInstaller installer(inner, *log);
  cipher::GostCipher gost;
  FakeUserInterface ui;
  unzip::ZipReader reader(disk, ui);
  NoPages pages;

  EXPECT_THROW(installer.Install("C:\\D\\", gost, reader, pages),
               platform::EFCreateError);
  EXPECT_FALSE(installer.installed());
  installer.Install("C:\\D\\", gost, reader, pages);
  EXPECT_TRUE(installer.installed());
  EXPECT_EQ(pages.finish_offers, 1);
  EXPECT_EQ(disk.Text(kLog),
            "[+0.000] install into \"C:\\D\\\"\r\n"
            "[+0.000] install failed: Cannot create file X\r\n"
            "[+0.000] install into \"C:\\D\\\"\r\n"
            "[+0.000] installed\r\n");
}

// The override changes what SystemUserInterface returns while it is in scope, so a box raised
// anywhere reaches the fake. Leaving the scope restores the real interface.
TEST(UserInterfaceOverride, EvenTheSystemsUserInterfaceIsTheSilentOne) {
  platform::UserInterface& system = platform::SystemUserInterface();
  {
    FakeUserInterface silent;
    platform::UserInterfaceOverride no_boxes(silent);
    EXPECT_EQ(&platform::SystemUserInterface(), &silent);
    platform::SystemUserInterface().MessageBox("*** inflate out of memory ***",
                                               "Error", MessageButtons::kOk);
    EXPECT_EQ(silent.MessageBoxes().size(), 1u);
  }
  EXPECT_EQ(&platform::SystemUserInterface(), &system);
}

}  // namespace
}  // namespace app
