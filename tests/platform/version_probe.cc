// Exits with the platform version the platform layer reports, so a test can
// start it under a chosen Windows version setting and read the value back.

#include <cstdint>

#include "platform/platform.h"

int main() {
  return static_cast<int>(platform::SystemPlatformFacts().Version());
}
