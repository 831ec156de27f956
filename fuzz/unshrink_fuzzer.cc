/*
 * Runs DecodeShrunk on fuzz input as a method 1 entry, stated sizes at most 131072.
 */
#include "legacy_fuzz_entry.h"
#include "unzip/decoders/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  legacy_fuzz::DecodeOne(data, size, 1, 0, 1u << 17, unzip::DecodeShrunk);
  return 0;
}
