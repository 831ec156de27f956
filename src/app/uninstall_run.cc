/*
 * Runs one uninstall from a parsed request. It first opens the log, or a log with no file, and
 * notes the command line. It then stops early on a bad command line, a help request or another
 * running copy, before it loads the install record, asks the question and removes what the record
 * lists. Every exit after the first log line goes through `end`, which writes the code and its
 * meaning to the log. Boxes go through `box`, which stays quiet with /S; only the help box ignores
 * /S.
 */
#include "app/uninstall_run.h"

#include <exception>
#include <vector>

#include "install/install_record.h"
#include "install/reporting_user_interface.h"
#include "install/uninstall.h"
#include "platform/cp1251_literal.h"
#include "platform/errors.h"

namespace app {

using platform::literals::operator""_cp1251;

// The product name is passed on so the closing line about another running setup can name it.
std::string UninstallUsageText(const std::string& product) {
  // No tabs: a message box does not line them up. (Lines as views joined
  // here: clang 14 crashes checking a local string whose initializer holds
  // these texts.)
  return JoinedLines({
      "Параметры:"_cp1251,
      "/S   удаление без окон"_cp1251,
      "/LOG=файл   записать журнал удаления"_cp1251,
      "/D=папка   папка программы, полный путь"_cp1251,
      "      (по умолчанию папка Uninstall.exe)"_cp1251,
      "/? или /HELP   показать этот список"_cp1251,
      "",
      "Коды завершения:"_cp1251,
      "0   удалено (а также после /?)"_cp1251,
      "1   не удалено: ответ «Нет»"_cp1251,
      "2   ошибка в командной строке"_cp1251,
      "3   отказ: сведения об установке не найдены,"_cp1251,
      "      повреждены или от другой программы"_cp1251,
      "4   удалено, но что-то осталось (см. журнал)"_cp1251,
      AnotherInstallLine(product),
  });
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
    case UninstallExit::kAnotherRunning:
      return "another setup or uninstall of the product is running";
  }
  // Reached only for a value outside the listed enumerators, such as an int cast to the enum,
  // which gets an empty meaning.
  return "";
}

UninstallExit RunUninstall(const UninstallRequest& request,
                           const UninstallSystem& system,
                           std::unique_ptr<install::InstallLog>& log) {
  const CommandLine& command_line = request.command_line;
  const bool silent = command_line.silent;
  const std::string caption = install::UninstallCaption(request.product);
  // Shared by every box except the help box and the question, so /S silences them in one place.
  auto box = [&](const std::string& text) {
    if (!silent) {
      system.ui.MessageBox(text, caption, platform::MessageButtons::kOk);
    }
  };
  // The log gets the numeric code with its text, e.g. 4 and "removed, something stayed", then the
  // code is passed back to the caller.
  auto end = [&](UninstallExit code) {
    log->Ended(static_cast<int>(code), UninstallExitMeaning(code));
    return code;
  };

  // With no /LOG= the log still exists but writes no file, so every later `log->` call has an
  // object to work on.
  if (!command_line.log_file.empty()) {
    try {
      log = install::InstallLog::Create(system.files, command_line.log_file,
                                        system.clock);
    } catch (const platform::Exception& e) {
      // The caller's `log` must point to a log even on this failure. This return skips `end`
      // because the run never got as far as its first log line.
      log = std::make_unique<install::InstallLog>(nullptr, system.clock);
      box(std::string("Не удаётся записать журнал: "_cp1251) + e.what() +
          "\r\r" + UninstallUsageText(request.product));
      return UninstallExit::kBadCommandLine;
    }
  } else {
    log = std::make_unique<install::InstallLog>(nullptr, system.clock);
  }
  // For example "P uninstall: silent, command line \"/S\"", or ", command line empty" when no
  // arguments were given.
  std::string first = request.product + " uninstall: ";
  first += silent ? "silent" : "with questions";
  first += request.arguments.empty()
               ? std::string(", command line empty")
               : ", command line \"" + request.arguments + "\"";
  log->Note(first);
  if (!command_line.ok()) {
    log->Note("bad command line: " + command_line.error);
    box(command_line.error + "\r\r" + UninstallUsageText(request.product));
    return end(UninstallExit::kBadCommandLine);
  }
  if (command_line.help) {
    // Asked for in so many words, the box shows even with /S.
    system.ui.MessageBox(UninstallUsageText(request.product), caption,
                         platform::MessageButtons::kOk);
    // Help counts as success (0) and touches nothing.
    return end(UninstallExit::kRemoved);
  }
  // Checked before the record is read, so a running setup or uninstaller finds nothing changed.
  if (request.another_running) {
    log->Note("another copy of the " + request.product +
              " setup or uninstaller is running: nothing was done");
    box(std::string("Программа установки "_cp1251) + request.product +
        std::string(" уже запущена."_cp1251));
    return end(UninstallExit::kAnotherRunning);
  }
  log->Note("product folder \"" + request.dest_dir + "\"");

  // Only a damaged record is turned into a refusal; any other exception from LoadRecordOf leaves
  // this function.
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

  // With /S there is no question and removal goes ahead. Any answer other than Yes counts as No.
  if (!silent &&
      system.ui.MessageBox(install::UninstallQuestion(request.product), caption,
                           platform::MessageButtons::kYesNo) !=
          platform::MessageResult::kYes) {
    log->Note("the person answered No: nothing removed");
    return end(UninstallExit::kDeclined);
  }

  // Both interfaces are built, but only the one picked by /S is handed to the removal, so a silent
  // run never reaches `system.ui`.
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
  // Exit 0 needs both no leftovers and no problem noted in the log during the whole run. Otherwise
  // the leftovers box appears and the exit is 4.
  if (left.empty() && log->problems() == 0) {
    box(install::UninstallDone(request.product));
    return end(UninstallExit::kRemoved);
  }
  box(install::UninstallLeft(request.product, left));
  return end(UninstallExit::kRemovedWithLeftovers);
}

}  // namespace app
