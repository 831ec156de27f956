/*
 * Writes the install log. Each report event becomes one time-stamped line that is converted with
 * Cp1251ToUtf8 and ended with CRLF. Stamps count seconds and milliseconds from the moment the log
 * was made, read through an injectable clock. Problems are counted and written with a "PROBLEM:"
 * prefix. After one short write, the log drops every later line.
 */
#include "install/install_log.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/codepage.h"

namespace install {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A message's lines are separated by carriage returns; in the log they
// share one line.
std::string OneLine(const std::string& text) {
  // Each run of CR or LF characters becomes a single space, and none is added at the start. For
  // example, "a\r\nb" gives "a b".
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty() && line.back() != ' ') line.push_back(' ');
    } else {
      line.push_back(c);
    }
  }
  return line;
}

const char* ButtonsName(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::kOk:
      return "OK";
    case platform::MessageButtons::kOkCancel:
      return "OK/Cancel";
    case platform::MessageButtons::kYesNo:
      return "Yes/No";
    case platform::MessageButtons::kRetryCancel:
      return "Retry/Cancel";
  }
  return "?";
}

const char* AnswerName(platform::MessageResult answer) {
  switch (answer) {
    case platform::MessageResult::kOk:
      return "OK";
    case platform::MessageResult::kCancel:
      return "Cancel";
    case platform::MessageResult::kYes:
      return "Yes";
    case platform::MessageResult::kNo:
      return "No";
    case platform::MessageResult::kRetry:
      return "Retry";
  }
  return "?";
}

std::string Bytes(int64_t bytes) {
  // Only exactly one is singular, so 0 gives "0 bytes".
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

Clock SteadyClock() {
  // The steady clock never runs backwards, so stamps are unaffected if the wall clock is changed
  // during the install.
  return [] {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
}

InstallLog::InstallLog(std::unique_ptr<platform::File> file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)), origin_(clock_()) {}

std::unique_ptr<InstallLog> InstallLog::Create(
    platform::FileSystem& file_system, const std::string& path, Clock clock) {
  // When Create gives no file, the log still exists and Line drops every line.
  return std::make_unique<InstallLog>(file_system.Create(path),
                                      std::move(clock));
}

void InstallLog::Line(const std::string& text) {
  if (!file_ || write_failed_) return;
  int64_t elapsed = clock_() - origin_;
  // Negative elapsed time from an injected clock is clamped to zero.
  if (elapsed < 0) elapsed = 0;
  char stamp[40];
  // For example, 1234 ms gives "[+1.234] ".
  std::snprintf(stamp, sizeof stamp, "[+%lld.%03d] ",
                static_cast<long long>(elapsed / 1000),
                static_cast<int>(elapsed % 1000));
  const std::string line =
      stamp + platform::Cp1251ToUtf8(OneLine(text)) + "\r\n";
  // A short write stops all further lines, and no retry is made.
  if (file_->Write(line.data(), line.size()) != line.size()) {
    write_failed_ = true;
  }
}

void InstallLog::Problem(const std::string& text) {
  // The count grows even when the line itself is no longer written.
  ++problems_;
  Line("PROBLEM: " + text);
}

void InstallLog::Ended(int exit_code, const std::string& meaning) {
  Line("exit code " + std::to_string(exit_code) + " (" + meaning + ")");
}

void InstallLog::Note(const std::string& text) { Line(text); }

void InstallLog::FolderCreated(const std::string& folder, bool made) {
  if (made) {
    Line("created the folder " + Quoted(folder));
  } else {
    Line("did not create the folder " + Quoted(folder) +
         ": it exists already, or its parent folder is missing");
  }
}

void InstallLog::StagingWritten(const std::string& path, int64_t bytes) {
  Line("wrote the staging file " + Quoted(path) + ", " + Bytes(bytes));
}

void InstallLog::ArchiveDeciphered(const std::string& path, bool key_matched,
                                   int64_t bytes) {
  if (key_matched) {
    Line("deciphered the payload into " + Quoted(path) + ", " + Bytes(bytes));
  } else {
    Line("the payload did not pass its key check: " + Quoted(path) +
         " is left empty");
  }
}

void InstallLog::FileExtracted(const std::string& path, int64_t bytes) {
  Line("extracted " + Quoted(path) + ", " + Bytes(bytes));
}

void InstallLog::FileNotExtracted(const std::string& path,
                                  const std::string& why, bool chosen) {
  // A chosen skip, such as not overwriting a file, is a plain line, not a problem.
  if (chosen) {
    Line("kept " + Quoted(path) + ": " + why);
  } else {
    Problem("not extracted " + Quoted(path) + ": " + why);
  }
}

void InstallLog::RegistryValueWritten(const std::string& key,
                                      const std::string& name,
                                      const std::string& value) {
  Line("wrote the registry value " + key + "\\" + name + " = " + Quoted(value));
}

void InstallLog::SystemFileCopied(const std::string& from,
                                  const std::string& to, bool copied) {
  if (copied) {
    Line("copied the system file " + Quoted(from) + " to " + Quoted(to));
  } else {
    Problem("the system file " + Quoted(from) + " was not copied to " +
            Quoted(to));
  }
}

void InstallLog::FileDeleted(const std::string& path, bool deleted) {
  if (deleted) {
    Line("deleted " + Quoted(path));
  } else {
    Problem("could not delete " + Quoted(path));
  }
}

void InstallLog::GroupFolderCreated(const std::string& folder, bool made) {
  if (made) {
    Line("created the program group " + Quoted(folder));
  } else {
    Line("did not create the program group " + Quoted(folder) +
         ": it exists already, or it cannot be made");
  }
}

void InstallLog::ShortcutWritten(const std::string& link,
                                 const std::string& target, bool written) {
  if (written) {
    Line("wrote the shortcut " + Quoted(link) + " to " + Quoted(target));
  } else {
    Problem("the shortcut " + Quoted(link) + " to " + Quoted(target) +
            " was not written");
  }
}

void InstallLog::Message(const std::string& text,
                         platform::MessageButtons buttons,
                         platform::MessageResult answer) {
  const std::string line = "message " + Quoted(text) + " (" +
                           ButtonsName(buttons) + "): answered " +
                           AnswerName(answer);
  // A message offering only OK is logged as a problem. A message that asks for a choice is logged
  // as a plain line.
  if (buttons == platform::MessageButtons::kOk) {
    Problem(line);
  } else {
    Line(line);
  }
}

void InstallLog::Installed() { Line("installed"); }

void InstallLog::Failed(const std::string& message) {
  Line("install failed: " + message);
}

}  // namespace install
