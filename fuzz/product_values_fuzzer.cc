// Product values are read by the setup program from its own resource, which
// anyone may have edited: any bytes must end in values or EBadProductValues.
// Half the inputs get a right check value appended, so the fuzzer also
// reaches the fields behind it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "install/product_values.h"
#include "unzip/decoders/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 1) != 0) {
    const uint32_t crc =
        ~unzip::AddToCrc(0xFFFFFFFFu, bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
  }
  try {
    const install::ProductValues values =
        install::DecodeProductValues(std::span<const uint8_t>(bytes));
    // What decodes encodes back to the same bytes: one writer, one reading.
    if (install::EncodeProductValues(values) != bytes) std::abort();
  } catch (const install::EBadProductValues&) {
  }
  return 0;
}
