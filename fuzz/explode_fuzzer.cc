/*
 * Runs DecodeImploded on fuzz input as a method 6 entry.
 */
#include "legacy_fuzz_entry.h"
#include "unzip/decoders/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < legacy_fuzz::kHeaderSize) return 0;
  // Flags keep only bits 1 and 2 of byte 0.
  legacy_fuzz::DecodeOne(data, size, 6, static_cast<uint16_t>(data[0] & 6),
                         1u << 16, unzip::DecodeImploded);
  return 0;
}
