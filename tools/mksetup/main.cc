// Entry point of the setup-program maker: converts the command line to code
// page 1251 at the edge and the messages back to UTF-8.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mksetup/mksetup.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_safety.h"
#include "tool_arguments.h"

namespace {

int Run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code =
      mksetup::RunMksetup(args, platform::SystemFileSystem(), out, err);
  tools::WriteOutput(out.str(), err.str());
  return code;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // A tool may be run from a download folder, or elevated: nothing of that
  // folder may be loaded into it.
  platform::HardenDllSearch();
  const auto args = tools::ArgumentsIn1251(argc, argv, "mksetup");
  return args ? Run(*args) : mksetup::kExitUsage;
}
#else
int main(int argc, char** argv) {
  const auto args = tools::ArgumentsIn1251(argc, argv, "mksetup");
  return args ? Run(*args) : mksetup::kExitUsage;
}
#endif
