#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "unzip/decoders/decode_table.h"
#include "unzip/decoders/decoders.h"
#include "unzip/decoders/window_copy.h"

namespace unzip {
namespace {

constexpr uint32_t kWindowSize = 32768;  // whatever the dictionary size
constexpr uint16_t kBigDictionaryFlag = 2;
constexpr uint16_t kLiteralTreeFlag = 4;
constexpr int kTreeDescriptionError = 4;
// Entries above this many compressed bytes get a wider distance lookup.
constexpr int32_t kWideDistanceThreshold = 200000;
constexpr int kLongLengthSymbol = 63;  // takes an extra length byte

template <int kFirst, int kStep>
constexpr std::array<uint16_t, 64> MakeBases() {
  std::array<uint16_t, 64> bases{};
  for (int i = 0; i < 64; ++i)
    bases[i] = static_cast<uint16_t>(kFirst + kStep * i);
  return bases;
}
constexpr auto kLengthBasesTwoTrees = MakeBases<2, 1>();
constexpr auto kLengthBasesThreeTrees = MakeBases<3, 1>();
constexpr auto kDistanceBases4K = MakeBases<1, 64>();
constexpr auto kDistanceBases8K = MakeBases<1, 128>();

constexpr std::array<uint8_t, 64> MakeExtras() {
  std::array<uint8_t, 64> extras{};
  extras[kLongLengthSymbol] = 8;
  return extras;
}
constexpr auto kLengthExtras = MakeExtras();

constexpr uint32_t Mask(int bits) { return (1u << bits) - 1; }

// The decoder's own bit buffer. Far from the end of the input block it is
// topped up to 56 bits or more with one 8-byte load, keeping exactly the
// bytes it counts (the budget, position and last byte move as NextInputByte
// would move them); otherwise bytes come one at a time through EnsureBits.
// The buffer always holds the stream's bits in order, and past the end the
// shared reader repeats the same last byte, so reading ahead changes nothing
// but the budget left when the decoder stops, which nothing reads.
struct BitReader {
  DecodeState& state;
  uint64_t buffer = 0;
  int count = 0;

  void Need(int n) {
    if (count >= n) return;
    const int bytes = (63 - count) / 8;
    if (state.input_count < 8 || state.budget < bytes) {
      // Fewer than 16 bits are held here, so the buffer fits 32 bits.
      // Copies, so that the members' addresses never escape the loop.
      auto narrow = static_cast<uint32_t>(buffer);
      int held = count;
      state.EnsureBits(n, narrow, held);
      buffer = narrow;
      count = held;
      return;
    }
    const uint8_t* from = state.input.get() + state.input_pos;
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, from, 8);
    } else {
      for (int i = 7; i >= 0; --i) word = (word << 8) | from[i];
    }
    buffer |= (word & ((uint64_t{1} << (8 * bytes)) - 1)) << count;
    count += 8 * bytes;
    state.last_byte = from[bytes - 1];
    state.input_pos += static_cast<uint32_t>(bytes);
    state.input_count -= static_cast<uint32_t>(bytes);
    state.budget -= bytes;
  }
  void Drop(int n) {
    buffer >>= n;
    count -= n;
  }
  uint32_t Peek() const { return static_cast<uint32_t>(buffer); }
  uint32_t Take(int n) {
    Need(n);
    const uint32_t value = Peek() & Mask(n);
    Drop(n);
    return value;
  }
};

// The trees' codes are sent with every bit inverted, so each table level is
// indexed by the complement of the next bits. Returns nullptr on an invalid
// code. `slots` is the table's block: its first-level table, then the
// sub-tables that links index.
// Inlined into the loop so that the bit buffer stays in registers.
[[gnu::always_inline]] inline const DecodeEntry* DecodeSymbol(
    BitReader& in, const DecodeEntry* slots, int width) {
  in.Need(width);
  const DecodeEntry* slot = slots + (~in.Peek() & Mask(width));
  while (slot->op > kOpLiteral) {
    if (slot->op == kOpInvalid) return nullptr;
    in.Drop(slot->bits);
    const int sub_width = slot->op - kOpLiteral;
    in.Need(sub_width);
    slot = slots +
           static_cast<uint16_t>(slot->value + (~in.Peek() & Mask(sub_width)));
  }
  in.Drop(slot->bits);
  return slot;
}

struct Trees {
  DecodeTable literals;
  DecodeTable lengths;
  DecodeTable distances;
  int literal_width = 9;
  int length_width = 7;
  int distance_width = 7;
};

template <bool kLiteralTree>
int DecodeImplodedLoop(DecodeState& state, const Trees& trees, bool big) {
  const int low_bits = big ? 7 : 6;
  SlidingWindow window{state.window.get(), kWindowSize};
  BitReader in{state};
  const DecodeEntry* const literals = trees.literals.root();
  const DecodeEntry* const lengths = trees.lengths.root();
  const DecodeEntry* const distances = trees.distances.root();
  int64_t remaining = state.uncompressed_size;
  while (remaining > 0) {
    if (in.Take(1) != 0) {
      uint8_t byte;
      if constexpr (kLiteralTree) {
        const DecodeEntry* slot =
            DecodeSymbol(in, literals, trees.literal_width);
        if (slot == nullptr) return 1;
        byte = static_cast<uint8_t>(slot->value);
      } else {
        byte = static_cast<uint8_t>(in.Take(8));
      }
      window.Put(state, byte);
      --remaining;
    } else {
      const uint32_t low = in.Take(low_bits);
      const DecodeEntry* slot =
          DecodeSymbol(in, distances, trees.distance_width);
      if (slot == nullptr) return 1;
      const uint32_t distance = low + slot->value;
      slot = DecodeSymbol(in, lengths, trees.length_width);
      if (slot == nullptr) return 1;
      uint32_t length = slot->value;
      if (slot->op != 0) length += in.Take(slot->op);
      remaining -= length;
      window.CopyMatch(state, window.pos - distance, length);
    }
  }
  window.Flush(state);
  return 0;
}

int DecodeImplodedLit(DecodeState& state, const Trees& trees, bool big) {
  return DecodeImplodedLoop<true>(state, trees, big);
}

int DecodeImplodedRaw(DecodeState& state, const Trees& trees, bool big) {
  return DecodeImplodedLoop<false>(state, trees, big);
}

// One tree description: a count byte, then count + 1 bytes that each give a
// bit length (low nibble + 1) for the next (high nibble + 1) symbols. Past
// the end of the data the last byte repeats, like every read of explode.
int ReadTreeLengths(DecodeState& state, std::span<uint8_t> lengths) {
  const std::size_t n = lengths.size();
  uint8_t ignored;
  state.NextInputByte(ignored);
  const int description_bytes = state.last_byte + 1;
  std::size_t filled = 0;
  for (int i = 0; i < description_bytes; ++i) {
    state.NextInputByte(ignored);
    const uint8_t d = state.last_byte;
    const auto bit_length = static_cast<uint8_t>((d & 15) + 1);
    const std::size_t repeat = (d >> 4) + 1u;
    if (filled + repeat > n) return kTreeDescriptionError;
    for (std::size_t r = 0; r < repeat; ++r) lengths[filled++] = bit_length;
  }
  return filled == n ? 0 : kTreeDescriptionError;
}

// Reads one description and builds its table; only a complete tree is used.
bool ReadTree(DecodeState& state, std::span<uint8_t> lengths, unsigned simple,
              std::span<const uint16_t> bases, DecodeTable& table, int& width) {
  if (ReadTreeLengths(state, lengths) != 0) return false;
  return BuildDecodeTable(lengths, simple, bases, kLengthExtras, table,
                          width) == kTableComplete;
}

}  // namespace

void DecodeImploded(DecodeState& state) {
  const uint16_t flags = state.entry().flags;
  const bool big = (flags & kBigDictionaryFlag) != 0;
  const bool literal_tree = (flags & kLiteralTreeFlag) != 0;

  Trees trees;
  if (state.entry().compressed_budget > kWideDistanceThreshold) {
    trees.distance_width = 8;
  }
  std::array<uint8_t, 256> lengths;
  const std::span<uint8_t> symbols64(lengths.data(), 64);
  // A bad description or an incomplete tree ends the entry with no output.
  if (literal_tree &&
      !ReadTree(state, lengths, 256, {}, trees.literals, trees.literal_width)) {
    return;
  }
  if (!ReadTree(state, symbols64, 0,
                literal_tree ? kLengthBasesThreeTrees : kLengthBasesTwoTrees,
                trees.lengths, trees.length_width)) {
    return;
  }
  if (!ReadTree(state, symbols64, 0, big ? kDistanceBases8K : kDistanceBases4K,
                trees.distances, trees.distance_width)) {
    return;
  }

  if (literal_tree) {
    DecodeImplodedLit(state, trees, big);
  } else {
    DecodeImplodedRaw(state, trees, big);
  }
  ReleaseDecodeTable(trees.literals);
  ReleaseDecodeTable(trees.lengths);
  ReleaseDecodeTable(trees.distances);
  state.WriteOutputBlock();
}

}  // namespace unzip
