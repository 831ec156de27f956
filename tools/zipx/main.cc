// zipx's entry point: the command line in code page 1251 (a character 1251
// lacks, as in a file name, kept for the platform to turn back) and the
// system's own services.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_safety.h"

namespace {

int Run(const std::vector<std::string>& args) {
  zipx::ToolContext context{platform::SystemFileSystem(),
                            platform::SystemUserInterface(),
                            std::cout,
                            std::cerr,
                            platform::ErrorTerminalColumns(),
                            false};
  const int status = zipx::RunZipx(args, context);
  std::cout.flush();
  return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // A tool may be run from a download folder, or elevated: nothing of that
  // folder may be loaded into it.
  platform::HardenDllSearch();
  std::vector<std::string> args;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::wstring arg(argv[i]);
      args.push_back(platform::Utf16ToCp1251Keeping(
          std::u16string(arg.begin(), arg.end())));
    }
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "zipx: %s\n", e.what());
    return zipx::kExitUsage;
  }
  return Run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args;
  try {
    for (int i = 1; i < argc; ++i) {
      args.push_back(platform::Utf8ToCp1251Keeping(argv[i]));
    }
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "zipx: %s\n", e.what());
    return zipx::kExitUsage;
  }
  return Run(args);
}
#endif
