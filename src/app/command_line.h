#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace app {

// What the program was asked to do on its command line. Texts are code page
// 1251, as the rest of the program's; what is wrong with a command line is
// said in Russian, like every text the program shows.
//
// Switches start with "/" or "-" and are matched without regard to the case
// of A-Z:
//   /S         install with no window, into the default folder or /D's
//   /D=path    the destination folder: the rest of the command line, spaces
//              included, no quotes needed; a full path (C:\... or
//              \\server\share\...); a trailing backslash is added
//   /LOG=file  write a log of the install (a quoted name may hold spaces)
//   /? /HELP   show the switches and exit codes
// A switch without a value may be repeated; /LOG= given twice is an error,
// since either file would be a guess. /D= takes the rest of the line, so it
// can only come last.
struct CommandLine {
  bool silent = false;
  bool help = false;
  std::string dest_dir;  // empty: the product's default folder
  std::string log_file;  // empty: no log
  // Empty when the command line is good; otherwise what is wrong with it. The
  // other fields still hold what was understood before and after the fault,
  // so a bad silent command line stays silent and can still be logged.
  std::string error;

  bool ok() const { return error.empty(); }
};

// The arguments part of a whole command line as the system hands it over:
// the program's name removed, quoted or not, with the blanks after it.
std::string_view ArgumentsOf(std::string_view command_line);

CommandLine ParseCommandLine(std::string_view arguments);

// Lines joined by carriage returns, as a message box takes them.
std::string JoinedLines(std::initializer_list<std::string_view> lines);

// The exit-code line for 1618, naming `product` (code page 1251).
std::string AnotherInstallLine(const std::string& product);

// The text of the box that /? shows: the switches and the exit codes, lines
// separated by carriage returns, naming `product` (code page 1251).
std::string UsageText(const std::string& product);

}  // namespace app
