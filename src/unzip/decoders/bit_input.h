#pragma once

#include <cstdint>

#include "unzip/decoders/decode_state.h"

namespace unzip {

// Inline forms of the two bit readers for the legacy decoders' hot loops.
// When the input block holds enough bytes and the budget allows them, bytes
// are taken straight from it with the same bookkeeping as NextInputByte
// (budget, position, count, last byte); every other case goes through the
// shared readers.
// The shared readers get copies, never the caller's own variables: a buffer
// whose address escapes cannot stay in a register.

// TakeBits, with the same bits and counters as the shared reader.
inline uint32_t TakeBitsInline(DecodeState& state, int count) {
  uint32_t buffer = state.bit_buffer;
  int buffered = state.bit_count;
  if (buffered < count) {
    // A top-up adds bytes while 24 bits or fewer are held: at most four.
    const int bytes = (24 - buffered) / 8 + 1;
    if (state.input_count < static_cast<uint32_t>(bytes) ||
        state.budget < bytes) {
      return state.TakeBits(count);
    }
    const uint8_t* from = state.input.get() + state.input_pos;
    for (int i = 0; i < bytes; ++i) {
      buffer |= static_cast<uint32_t>(from[i]) << buffered;
      buffered += 8;
    }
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

// EnsureBits on the caller's buffer. Far from the end of the block it tops
// the buffer up past 24 bits in one go, like TopUpBitBuffer, rather than
// byte by byte: the buffer still holds the stream's bits in order, and once
// the data runs out the shared reader repeats the same last byte, so the
// decoded output is the same; only the budget left over when the decoder
// stops, which nothing reads, may be lower.
inline void EnsureBitsInline(DecodeState& state, int count, uint32_t& buffer,
                             int& buffered) {
  if (buffered >= count) return;
  const int bytes = (24 - buffered) / 8 + 1;
  if (state.input_count < static_cast<uint32_t>(bytes) ||
      state.budget < bytes) {
    uint32_t b = buffer;
    int n = buffered;
    state.EnsureBits(count, b, n);
    buffer = b;
    buffered = n;
    return;
  }
  const uint8_t* from = state.input.get() + state.input_pos;
  for (int i = 0; i < bytes; ++i) {
    buffer |= static_cast<uint32_t>(from[i]) << buffered;
    buffered += 8;
  }
  state.last_byte = from[bytes - 1];
  state.input_pos += static_cast<uint32_t>(bytes);
  state.input_count -= static_cast<uint32_t>(bytes);
  state.budget -= bytes;
}

}  // namespace unzip
