#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "install/payload.h"
#include "platform/file_system.h"

namespace install {

// Exit codes of the payload tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIoError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitKeyCheckFailed = 3;

// Runs the payload tool: `args` are the words after the program name, in code
// page 1251; messages go to `out` and `err` in code page 1251 too. Without
// --key the tool uses `default_key`. Returns the exit code.
int RunMkpayload(const std::vector<std::string>& args, platform::FileSystem& fs,
                 const PayloadKey& default_key, std::ostream& out,
                 std::ostream& err);

}  // namespace install
