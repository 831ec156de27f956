#pragma once

#include "unzip/decoders/decode_state.h"

namespace unzip {

// Block results of inflate.
inline constexpr int kInflateGood = 0;
inline constexpr int kInflateBadData = 1;      // also any exception in a block
inline constexpr int kInflateBadBlock = 2;     // block type 3, over-subscribed
inline constexpr int kInflateOutOfMemory = 3;  // a table could not be built

// How DecodeDeflated runs. kExact takes every byte through NextInputByte and
// every code through the lookup tables one step at a time; kFast adds the
// wide bit buffer, bulk stored copies and word copies, and must match kExact
// in every observable respect (bytes, blocks written, refills, budget,
// results and exceptions). kFastNarrow is kFast with the 32-bit bit buffer
// that 32-bit machines use, so that 64-bit runs test it too. Tests compare
// them.
enum class InflatePath { kFast, kExact, kFastNarrow };

// DecodeDeflated with the result of the block that ended the entry (0 after
// a last block).
int InflateEntry(DecodeState& state, InflatePath path = InflatePath::kFast);

// The same for Deflate64 (method 9): a 64 KiB window of its own, length
// symbol 285 with 16 extra bits, distance codes 30 and 31.
// `used_deflate64_codes`, when given, says whether the stream used any of
// these (or declared more than 30 distance codes): a stream that did not
// decodes the same as deflate.
int Inflate64Entry(DecodeState& state, bool* used_deflate64_codes = nullptr);

}  // namespace unzip
