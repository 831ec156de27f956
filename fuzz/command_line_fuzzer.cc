// The command line is whatever a caller typed: any bytes must give options or
// an error, and a folder that passes is one the install can take as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view arguments = app::ArgumentsOf(text);
  if (arguments.data() < text.data() ||
      arguments.data() + arguments.size() > text.data() + text.size()) {
    std::abort();
  }
  const app::CommandLine parsed = app::ParseCommandLine(text);
  const std::string& dest = parsed.dest_dir;
  if (!dest.empty()) {
    const bool drive = dest.size() >= 3 && dest[1] == ':' && dest[2] == '\\';
    const bool share = dest.size() >= 2 && dest[0] == '\\' && dest[1] == '\\';
    if (dest.back() != '\\' || !(drive || share)) std::abort();
    if (dest.find_first_of("<>\"/|?*", 0) != std::string::npos) std::abort();
    if (dest.find(':', 2) != std::string::npos) std::abort();
  }
  return 0;
}
