#pragma once

#include <cstddef>
#include <cstdint>

namespace unzip {

// The zip format's CRC-32 (reflected polynomial 0xEDB88320), with no inversion
// before or after: callers start from 0xFFFFFFFF and complement at the end.
uint32_t CrcStep(uint32_t crc, uint8_t byte);
uint32_t AddToCrc(uint32_t crc, const uint8_t* data, std::size_t count);

}  // namespace unzip
