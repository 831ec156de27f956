#include "unzip/decoders/crc32.h"

#include <array>

namespace unzip {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t AddToCrc(uint32_t crc, const uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = CrcStep(crc, data[i]);
  return crc;
}

}  // namespace unzip
