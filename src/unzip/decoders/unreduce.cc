#include <array>
#include <cstdint>
#include <cstring>

#include "unzip/decoders/bit_input.h"
#include "unzip/decoders/decoders.h"
#include "unzip/decoders/window_copy.h"

namespace unzip {
namespace {

constexpr uint32_t kWindowSize = 16384;
constexpr std::size_t kFollowerRow = 64;  // slots per follower set
constexpr uint8_t kEscapeByte = 0x90;  // starts a match, or 0x90 0 for itself

static_assert(kWindowSize + 256 * kFollowerRow <= kWindowAreaSize);

struct FactorTable {
  uint32_t length_mask;
  int distance_shift;
  uint32_t distance_mask;
};

// Indexed by compression factor - 1 (methods 2 to 5).
constexpr std::array<FactorTable, 4> kFactors = {{
    {0x7F, 7, 1},
    {0x3F, 6, 3},
    {0x1F, 5, 7},
    {0x0F, 4, 15},
}};

// Bits of an index into a follower set of `count` entries (1..63).
constexpr std::array<int, 64> MakeIndexWidths() {
  std::array<int, 64> widths{};
  for (int n = 1; n < 64; ++n) {
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    widths[n] = bits;
  }
  return widths;
}
constexpr std::array<int, 64> kIndexWidths = MakeIndexWidths();

// The follower sets lie behind the window; a set's slots past its count are
// zeroed so that an index beyond the count (only in corrupt data) reads a
// fixed byte rather than whatever an earlier entry left there.
void LoadFollowerSets(DecodeState& state, std::array<uint8_t, 256>& counts,
                      uint8_t* followers) {
  for (int x = 255; x >= 0; --x) {
    const auto count = static_cast<uint8_t>(TakeBitsInline(state, 6));
    counts[x] = count;
    uint8_t* row = followers + x * kFollowerRow;
    for (uint8_t i = 0; i < count; ++i) {
      row[i] = static_cast<uint8_t>(TakeBitsInline(state, 8));
    }
    std::memset(row + count, 0, kFollowerRow - count);
  }
}

}  // namespace

void DecodeReduced(DecodeState& state) {
  const int factor = state.entry().method - 1;
  // The driver sends only methods 2 to 5 here.
  if (factor < 1 || factor > 4) return;
  const FactorTable& table = kFactors[factor - 1];

  uint8_t* const area = state.window.get();
  uint8_t* const followers = area + kWindowSize;
  std::array<uint8_t, 256> counts;
  LoadFollowerSets(state, counts, followers);

  SlidingWindow window{area, kWindowSize};
  int64_t remaining = state.uncompressed_size;
  uint8_t last = 0;
  int step = 0;  // 0 plain, 1 after the escape, 2 length byte, 3 distance byte
  uint32_t v = 0;
  uint32_t len = 0;
  while (remaining > 0) {
    uint8_t c;
    const uint8_t count = counts[last];
    if (count == 0 || TakeBitsInline(state, 1) != 0) {
      c = static_cast<uint8_t>(TakeBitsInline(state, 8));
    } else {
      c = followers[last * kFollowerRow +
                    TakeBitsInline(state, kIndexWidths[count])];
    }
    switch (step) {
      case 0:
        if (c == kEscapeByte) {
          step = 1;
        } else {
          window.Put(state, c);
          --remaining;
        }
        break;
      case 1:
        if (c == 0) {
          window.Put(state, kEscapeByte);
          --remaining;
          step = 0;
        } else {
          v = c;
          len = v & table.length_mask;
          step = len == table.length_mask ? 2 : 3;
        }
        break;
      case 2:
        len += c;
        step = 3;
        break;
      default: {
        const uint32_t length = len + 3;
        const uint32_t distance =
            ((v >> table.distance_shift) & table.distance_mask) * 256 + c + 1;
        remaining -= length;
        window.CopyMatch(state, window.pos - distance, length);
        step = 0;
        break;
      }
    }
    last = c;
  }
  window.Flush(state);
  state.WriteOutputBlock();
}

}  // namespace unzip
