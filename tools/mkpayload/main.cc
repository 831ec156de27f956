// Entry point of the payload tool: converts the command line to code page
// 1251 at the edge and the messages back to UTF-8.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mkpayload/mkpayload.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "profile/payload_key.h"
#include "tool_arguments.h"

namespace {

int Run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = install::RunMkpayload(args, platform::SystemFileSystem(),
                                         install::kProfilePayloadKey, out, err);
  tools::WriteOutput(out.str(), err.str());
  return code;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  const auto args = tools::ArgumentsIn1251(argc, argv, "mkpayload");
  return args ? Run(*args) : install::kExitUsage;
}
#else
int main(int argc, char** argv) {
  const auto args = tools::ArgumentsIn1251(argc, argv, "mkpayload");
  return args ? Run(*args) : install::kExitUsage;
}
#endif
