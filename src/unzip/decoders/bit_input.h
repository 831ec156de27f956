#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "unzip/decoders/decode_state.h"

namespace unzip {

// An inline form of TakeBits for the hot loops of unshrink and unreduce.
// When the input block holds enough bytes and the budget allows them, bytes
// are taken straight from it with the same bookkeeping as NextInputByte
// (budget, position, count, last byte); every other case goes through the
// shared reader.

// TakeBits, with the same bits and counters as the shared reader.
inline uint32_t TakeBitsInline(DecodeState& state, int count) {
  uint32_t buffer = state.bit_buffer;
  int buffered = state.bit_count;
  if (buffered < count) {
    // A top-up adds bytes while 24 bits or fewer are held: at most four.
    const int bytes = (24 - buffered) / 8 + 1;
    // The load reads four bytes whatever it keeps, so four must be there.
    if (state.input_count < 4 || state.budget < bytes) {
      return state.TakeBits(count);
    }
    const uint8_t* from = state.input.get() + state.input_pos;
    // buffered + 8 x bytes never passes 32, so the bytes fit in one load.
    uint32_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, from, 4);
    } else {
      for (int i = 3; i >= 0; --i) word = (word << 8) | from[i];
    }
    if (bytes < 4) word &= (1u << (8 * bytes)) - 1;
    buffer |= word << buffered;
    buffered += 8 * bytes;
    state.last_byte = from[bytes - 1];
    state.input_pos += static_cast<uint32_t>(bytes);
    state.input_count -= static_cast<uint32_t>(bytes);
    state.budget -= bytes;
    state.end_of_data = false;
  }
  state.bit_buffer = buffer >> count;
  state.bit_count = buffered - count;
  return buffer & ((1u << count) - 1);
}

}  // namespace unzip
