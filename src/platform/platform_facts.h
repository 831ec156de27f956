#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What the system says about itself.
class PlatformFacts {
 public:
  virtual ~PlatformFacts() = default;
  // The platform version packed as GetVersion packs it: major version in bits
  // 0 to 7, minor in bits 8 to 15, build and platform bits above.
  virtual uint32_t Version() = 0;
  // Full paths without a trailing backslash, however long they are.
  virtual std::string WindowsFolder() = 0;
  virtual std::string SystemFolder() = 0;
};

}  // namespace platform
