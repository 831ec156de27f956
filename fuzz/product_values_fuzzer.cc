// Product values are read by the setup program from its own resource, which
// anyone may have edited: any bytes must end in values or EBadProductValues.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "install/product_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const install::ProductValues values =
        install::DecodeProductValues(std::span<const uint8_t>(data, size));
    // What decodes encodes back to the same bytes: one writer, one reading.
    const std::vector<uint8_t> again = install::EncodeProductValues(values);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
      std::abort();
    }
  } catch (const install::EBadProductValues&) {
  }
  return 0;
}
