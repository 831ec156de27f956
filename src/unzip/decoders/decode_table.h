#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace unzip {

// One slot of a prefix-code lookup table.
struct DecodeEntry {
  uint8_t op;      // 16 literal, 15 end of block, 99 invalid code,
                   // 17..32 link to a sub-table of (op - 16) bits,
                   // 0..13 a base value needing that many extra bits
  uint8_t bits;    // bits this slot consumes at its own level
  uint16_t value;  // literal, base value, or the sub-table's first slot
};

inline constexpr uint8_t kOpEndOfBlock = 15;
inline constexpr uint8_t kOpLiteral = 16;
inline constexpr uint8_t kOpInvalid = 99;

// Every table one build makes, in one block of slots: the first-level table
// starts at slot 0 and links are slot indices into the same block, so one
// release frees them all.
class DecodeTable {
 public:
  bool empty() const { return slots_.empty(); }
  std::size_t size() const { return slots_.size(); }
  const DecodeEntry* root() const { return slots_.data(); }
  const DecodeEntry* at(uint16_t index) const { return slots_.data() + index; }
  std::vector<DecodeEntry>& slots() { return slots_; }

 private:
  std::vector<DecodeEntry> slots_;
};

// Results of BuildDecodeTable.
inline constexpr int kTableComplete = 0;
inline constexpr int kTableIncomplete = 1;  // usable; missing codes are op 99
inline constexpr int kTableOverSubscribed = 2;  // nothing built
inline constexpr int kTableOutOfMemory = 3;     // nothing built

// Builds the lookup tables for the canonical prefix code with the given code
// lengths (0 = absent, up to 16). Symbols below `simple` are literals (< 256)
// or end of block; symbol i >= simple decodes as op extras[i - simple] with
// value bases[i - simple]. `lookup_width` is the caller's wish on entry and
// the width actually used on return.
int BuildDecodeTable(std::span<const uint8_t> lengths, unsigned simple,
                     std::span<const uint16_t> bases,
                     std::span<const uint8_t> extras, DecodeTable& table,
                     int& lookup_width);
void ReleaseDecodeTable(DecodeTable& table);

}  // namespace unzip
