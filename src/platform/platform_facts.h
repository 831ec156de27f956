#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct LocalDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  bool operator==(const LocalDate&) const = default;
};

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
  // The Start menu's Programs folder shared by every user (Windows NT),
  // without a trailing backslash; empty when the system has none.
  virtual std::string CommonProgramsFolder() = 0;
  // Today in local time.
  virtual LocalDate Today() = 0;
};

}  // namespace platform
