#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/user_interface.h"

namespace zipx {

// The exit codes, as --help lists them; a run that meets several classes
// exits with the highest.
inline constexpr int kExitOk = 0;
// A directory rebuilt without every entry its end record announced (or with
// no end record at all), or an existing file kept instead of replaced.
inline constexpr int kExitWarning = 1;
inline constexpr int kExitUsage = 2;
// An entry came out wrong or not at all: CRC-32 mismatch, password not
// accepted, output file not written, unknown compression method.
inline constexpr int kExitEntryFailed = 3;
// The archive could not be read: missing, not a zip, a missing piece or
// part, data ending early.
inline constexpr int kExitArchiveUnreadable = 4;

// What a command works with: the files, the user, where its messages go,
// and how it is to speak.
struct ToolContext {
  platform::FileSystem& files;
  platform::UserInterface& ui;
  std::ostream& out;
  std::ostream& err;
  // The width of the terminal that `err` is, or nothing when it is none: the
  // progress line is only for a person watching.
  std::optional<int> progress_columns;
  // Only errors are printed.
  bool quiet = false;
};

// A subcommand: its arguments (after the command's name) arrive in code page
// 1251; it returns the process's exit status.
using CommandFn = int (*)(const std::vector<std::string>& args,
                          ToolContext& context);

struct CommandInfo {
  const char* usage;
  CommandFn run;
};

inline std::map<std::string, CommandInfo>& Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
}

// Each command's source file registers it with one static object, so adding
// a command means adding a file to the tool's sources and nothing else.
struct RegisterCommand {
  RegisterCommand(const char* name, const char* usage, CommandFn run) {
    Commands()[name] = CommandInfo{usage, run};
  }
};

// Code page 1251 text written as UTF-8, the terminal's encoding.
void PrintText(std::ostream& out, const std::string& text);

// The whole command line after the program's name, in code page 1251:
// [-q] COMMAND [OPTIONS] OPERANDS. Returns the exit status.
int RunZipx(const std::vector<std::string>& args, ToolContext& context);

}  // namespace zipx
