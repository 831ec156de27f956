/*
 * Runs DecodeReduced on fuzz input through DecodeOne, with stated sizes at most 32768 and no
 * flags.
 */
#include "legacy_fuzz_entry.h"
#include "unzip/decoders/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Needed before data[0] is read below.
  if (size < legacy_fuzz::kHeaderSize) return 0;
  // Methods 2 to 5: compression factors 1 to 4.
  const auto method = static_cast<uint16_t>(2 + (data[0] & 3));
  legacy_fuzz::DecodeOne(data, size, method, 0, 1u << 15, unzip::DecodeReduced);
  return 0;
}
