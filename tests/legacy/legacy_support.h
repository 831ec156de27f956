#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fakes/bit_writer.h"
#include "unzip/decoders/decode_state.h"

namespace legacy_test {

// The legacy methods' streams: only the general pieces, none of their own.
class BitWriter : public testing_support::LsbBitWriter<BitWriter> {};

struct Decoded {
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;     // complement of the running CRC, as stored in zips
  int64_t budget = 0;   // the compressed budget left when the decoder returned
  bool bigger = false;  // EBiggerThanUncompressed reached the caller
};

using Decoder = void (*)(unzip::DecodeState&);

// Runs one decoder over `data` as a single entry of `state`, the way the
// extraction driver does (its reset, then the decoder, catching only the
// size guard).
Decoded Decode(unzip::DecodeState& state, Decoder decoder, uint16_t method,
               uint16_t flags, std::vector<uint8_t> data,
               uint32_t uncompressed_size,
               std::optional<int32_t> compressed_budget = std::nullopt);
Decoded Decode(Decoder decoder, uint16_t method, uint16_t flags,
               std::vector<uint8_t> data, uint32_t uncompressed_size);

Decoder DecoderFor(uint16_t method);

// A single-entry archive's first local header and the data behind it.
struct LocalEntry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t uncompressed_size = 0;
  std::string name;
  std::vector<uint8_t> data;
};
LocalEntry ReadFirstEntry(const std::string& archive_path);

}  // namespace legacy_test
