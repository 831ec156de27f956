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

namespace {

int Run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code =
      mksetup::RunMksetup(args, platform::SystemFileSystem(), out, err);
  try {
    std::cout << platform::Cp1251ToUtf8(out.str()) << std::flush;
    std::cerr << platform::Cp1251ToUtf8(err.str()) << std::flush;
  } catch (const platform::Exception&) {
    std::cout << out.str() << std::flush;
    std::cerr << err.str() << std::flush;
  }
  return code;
}

int Unrepresentable(int index) {
  std::cerr << "mksetup: argument " << index
            << " has characters outside code page 1251\n";
  return mksetup::kExitUsage;
}

}  // namespace

#ifdef _WIN32
// Windows hands the command line over in UTF-16; the narrow form would
// depend on the system's code page.
int wmain(int argc, wchar_t** argv) {
  // A tool may be run from a download folder, or elevated: nothing of that
  // folder may be loaded into it.
  platform::HardenDllSearch();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    try {
      args.push_back(
          platform::Utf16ToCp1251(reinterpret_cast<const char16_t*>(argv[i])));
    } catch (const platform::Exception&) {
      return Unrepresentable(i);
    }
  }
  return Run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    try {
      args.push_back(platform::Utf8ToCp1251(argv[i]));
    } catch (const platform::Exception&) {
      return Unrepresentable(i);
    }
  }
  return Run(args);
}
#endif
