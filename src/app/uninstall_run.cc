#include "app/uninstall_run.h"

#include <exception>
#include <vector>

#include "install/install_record.h"
#include "install/reporting_user_interface.h"
#include "install/uninstall.h"
#include "platform/errors.h"

namespace app {

std::string UninstallUsageText() {
  // No tabs: a message box does not line them up.
  return "Switches:\r"
         "/S   uninstall with no window at all\r"
         "/LOG=file   write a log of the uninstall\r"
         "/D=folder   the product folder, a full path\r"
         "      (by default the uninstaller's own folder)\r"
         "/? or /HELP   show this list\r"
         "\r"
         "Exit codes:\r"
         "0   removed (also after /?)\r"
         "1   not removed: No to the question\r"
         "2   bad command line\r"
         "3   refused: the install record is missing,\r"
         "      damaged or another product's\r"
         "4   removed, but something stayed\r"
         "      (the log names it)";
}

std::string UninstallExitMeaning(UninstallExit code) {
  switch (code) {
    case UninstallExit::kRemoved:
      return "removed";
    case UninstallExit::kDeclined:
      return "not removed: declined";
    case UninstallExit::kBadCommandLine:
      return "bad command line";
    case UninstallExit::kRefused:
      return "refused";
    case UninstallExit::kRemovedWithLeftovers:
      return "removed, something stayed";
  }
  return "";
}

UninstallExit RunUninstall(const UninstallRequest& request,
                           const UninstallSystem& system,
                           std::unique_ptr<install::InstallLog>& log) {
  const CommandLine& command_line = request.command_line;
  const bool silent = command_line.silent;
  const std::string caption = install::UninstallCaption(request.product);
  auto box = [&](const std::string& text) {
    if (!silent) {
      system.ui.MessageBox(text, caption, platform::MessageButtons::kOk);
    }
  };
  auto end = [&](UninstallExit code) {
    log->Ended(static_cast<int>(code), UninstallExitMeaning(code));
    return code;
  };

  if (!command_line.log_file.empty()) {
    try {
      log = install::InstallLog::Create(system.files, command_line.log_file,
                                        system.clock);
    } catch (const platform::Exception& e) {
      log = std::make_unique<install::InstallLog>(nullptr, system.clock);
      box(std::string("The log file cannot be written: ") + e.what() + "\r\r" +
          UninstallUsageText());
      return UninstallExit::kBadCommandLine;
    }
  } else {
    log = std::make_unique<install::InstallLog>(nullptr, system.clock);
  }
  std::string first = request.product + " uninstall: ";
  first += silent ? "silent" : "with questions";
  first += request.arguments.empty()
               ? std::string(", command line empty")
               : ", command line \"" + request.arguments + "\"";
  log->Note(first);
  if (!command_line.ok()) {
    log->Note("bad command line: " + command_line.error);
    box(command_line.error + "\r\r" + UninstallUsageText());
    return end(UninstallExit::kBadCommandLine);
  }
  if (command_line.help) {
    // Asked for in so many words, the box shows even with /S.
    system.ui.MessageBox(UninstallUsageText(), caption,
                         platform::MessageButtons::kOk);
    return end(UninstallExit::kRemoved);
  }
  log->Note("product folder \"" + request.dest_dir + "\"");

  install::InstallRecord record;
  try {
    record =
        install::LoadRecordOf(system.files, request.dest_dir, request.product);
  } catch (const install::ERecordDamaged& e) {
    log->Note(std::string("refused: ") + e.what());
    box(install::UninstallRefused(request.product));
    return end(UninstallExit::kRefused);
  }
  log->Note("install record of " + record.product + " " + record.version +
            ": " + std::to_string(record.files.size()) + " files");

  if (!silent &&
      system.ui.MessageBox(install::UninstallQuestion(request.product), caption,
                           platform::MessageButtons::kYesNo) !=
          platform::MessageResult::kYes) {
    log->Note("the person answered No: nothing removed");
    return end(UninstallExit::kDeclined);
  }

  install::SilentUserInterface silent_ui(*log);
  install::ReportingUserInterface shown_ui(system.ui, *log);
  platform::UserInterface& ui =
      silent ? static_cast<platform::UserInterface&>(silent_ui) : shown_ui;
  std::vector<std::string> left;
  try {
    left = install::Uninstall(record, {system.files, system.registry, ui, *log,
                                       system.remove_uninstaller});
  } catch (const std::exception& e) {
    // A registry or file service that throws: what was done stays done.
    log->FileDeleted(std::string("(the rest: ") + e.what() + ")", false);
    left.push_back(e.what());
  }
  if (left.empty() && log->problems() == 0) {
    box(install::UninstallDone(request.product));
    return end(UninstallExit::kRemoved);
  }
  box(install::UninstallLeft(request.product, left));
  return end(UninstallExit::kRemovedWithLeftovers);
}

}  // namespace app
