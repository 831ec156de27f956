// zipx: the zip reader on the command line.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/codepage.h"
#include "platform/errors.h"

namespace zipx {

void PrintText(std::FILE* out, const std::string& text) {
  const std::string utf8 = platform::Cp1251ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), out);
}

namespace {

int Usage(std::FILE* out, int status) {
  std::fputs("usage: zipx COMMAND [OPTIONS] ARCHIVE [...]\ncommands:\n", out);
  for (const auto& [name, info] : Commands()) {
    std::fprintf(out, "  zipx %s %s\n", name.c_str(), info.usage);
  }
  return status;
}

// The program works in code page 1251; the command line is converted once,
// here.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage(stderr, 2);
  if (args[0] == "--help" || args[0] == "-h") return Usage(stdout, 0);
  const auto command = Commands().find(args[0]);
  if (command == Commands().end()) return Usage(stderr, 2);
  return command->second.run(
      std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace
}  // namespace zipx

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::wstring arg(argv[i]);
      args.push_back(
          platform::Utf16ToCp1251(std::u16string(arg.begin(), arg.end())));
    }
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "zipx: %s\n", e.what());
    return 1;
  }
  return zipx::Run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args;
  try {
    for (int i = 1; i < argc; ++i) {
      args.push_back(platform::Utf8ToCp1251(argv[i]));
    }
  } catch (const platform::Exception& e) {
    std::fprintf(stderr, "zipx: %s\n", e.what());
    return 1;
  }
  return zipx::Run(args);
}
#endif
