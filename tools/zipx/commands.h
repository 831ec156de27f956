#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zipx {

// A subcommand: its arguments (after the command's name) arrive in code page
// 1251; it returns the process's exit status.
using CommandFn = int (*)(const std::vector<std::string>& args);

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
void PrintText(std::FILE* out, const std::string& text);

}  // namespace zipx
