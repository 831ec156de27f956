#pragma once

// The command line of a tool's entry point in code page 1251, the tools'
// inner text.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"

namespace tools {

#ifdef _WIN32
// Windows hands the command line over in UTF-16; the narrow form would
// depend on the system's code page.
inline std::string ArgumentTo1251(const wchar_t* arg) {
  return platform::Utf16ToCp1251(reinterpret_cast<const char16_t*>(arg));
}
#else
inline std::string ArgumentTo1251(const char* arg) {
  return platform::Utf8ToCp1251(arg);
}
#endif

// argv[1..] in code page 1251; nothing, after a line on std::cerr naming
// the tool and the argument, when one has a character 1251 lacks.
template <typename Char>
std::optional<std::vector<std::string>> ArgumentsIn1251(int argc, Char** argv,
                                                        const char* tool) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    try {
      args.push_back(ArgumentTo1251(argv[i]));
    } catch (const platform::Exception&) {
      std::cerr << tool << ": argument " << i
                << " has characters outside code page 1251\n";
      return std::nullopt;
    }
  }
  return args;
}

// A tool's output, held in code page 1251, written out in UTF-8; as it is
// when it does not convert.
inline void WriteOutput(const std::string& out, const std::string& err) {
  try {
    std::cout << platform::Cp1251ToUtf8(out) << std::flush;
    std::cerr << platform::Cp1251ToUtf8(err) << std::flush;
  } catch (const platform::Exception&) {
    std::cout << out << std::flush;
    std::cerr << err << std::flush;
  }
}

}  // namespace tools
