#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace mksetup {

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the output could not be written
inline constexpr int kExitUsage = 2;     // a bad command line
inline constexpr int kExitBadInput = 3;  // description, files or stub

// A stub says it is ours with a resource "MKSETUP" of type "CUSTOM" whose
// bytes are this text followed by the product values' format version it
// reads, in decimal ("mksetup stub: product values 1").
inline constexpr char kStubMark[] = "mksetup stub: product values ";

// Runs the tool: `args` are the words after the program name, in code page
// 1251; messages go to `out` and `err` in code page 1251 too. Returns the
// exit code. No output file is left behind unless it returns kExitOk.
int RunMksetup(const std::vector<std::string>& args, platform::FileSystem& fs,
               std::ostream& out, std::ostream& err);

}  // namespace mksetup
