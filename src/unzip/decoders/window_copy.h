#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "unzip/decoders/decode_state.h"

namespace unzip {

// A circular window of explode (32 KiB) or unreduce (16 KiB) at the start of
// the window area, with the position of the next byte and whether it has
// wrapped yet for this entry.
struct SlidingWindow {
  uint8_t* bytes;          // `size` bytes of the window area
  uint32_t size;           // a power of two
  uint32_t pos = 0;        // where the next byte goes, 0..size-1
  bool first_pass = true;  // pos has not wrapped since the entry started

  void Put(DecodeState& state, uint8_t byte) {
    bytes[pos++] = byte;
    if (pos == size) Wrap(state);
  }

  void Wrap(DecodeState& state) {
    state.CopyWindowToOutput(bytes, size);
    pos = 0;
    first_pass = false;
  }

  // Copies `length` bytes from `source` (any value; taken modulo the size) to
  // the window position, in pieces that reach neither pointer's wrap. Before
  // the first wrap, anything at or beyond the position was left by an earlier
  // entry, so it reads as zeros.
  void CopyMatch(DecodeState& state, uint32_t source, uint32_t length) {
    const uint32_t mask = size - 1;
    while (length > 0) {
      source &= mask;
      const uint32_t piece = std::min(size - std::max(source, pos), length);
      uint8_t* to = bytes + pos;
      const uint8_t* from = bytes + source;
      if (first_pass && source >= pos) {
        std::memset(to, 0, piece);
      } else if (source < pos && pos - source < piece) {
        // Overlapping forwards: each byte repeats the one `distance` back.
        for (uint32_t i = 0; i < piece; ++i) to[i] = from[i];
      } else {
        std::memmove(to, from, piece);
      }
      length -= piece;
      source += piece;
      pos += piece;
      if (pos == size) Wrap(state);
    }
  }

  void Flush(DecodeState& state) { state.CopyWindowToOutput(bytes, pos); }
};

}  // namespace unzip
