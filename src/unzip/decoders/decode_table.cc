#include "unzip/decoders/decode_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

#include "platform/platform.h"

namespace unzip {
namespace {

constexpr int kMaxCodeLength = 16;

}  // namespace

int BuildDecodeTable(std::span<const uint8_t> lengths, unsigned simple,
                     std::span<const uint16_t> bases,
                     std::span<const uint8_t> extras, DecodeTable& table,
                     int& lookup_width) {
  table.slots().clear();

  std::array<unsigned, kMaxCodeLength + 1> count{};
  for (const uint8_t length : lengths) ++count[length];
  if (count[0] == lengths.size()) {
    lookup_width = 0;
    return kTableComplete;
  }

  int shortest = 1;
  while (count[shortest] == 0) ++shortest;
  int longest = kMaxCodeLength;
  while (count[longest] == 0) --longest;
  int width = lookup_width;
  if (width < shortest) width = shortest;
  if (width > longest) width = longest;
  lookup_width = width;

  // Codes left over after the longest length are the missing ones; they are
  // placed as further codes of that length so that every table comes out full
  // and decodes them as invalid.
  int free_codes = 1 << shortest;
  for (int length = shortest; length < longest; ++length) {
    free_codes -= static_cast<int>(count[length]);
    if (free_codes < 0) return kTableOverSubscribed;
    free_codes <<= 1;
  }
  free_codes -= static_cast<int>(count[longest]);
  if (free_codes < 0) return kTableOverSubscribed;
  count[longest] += static_cast<unsigned>(free_codes);

  // Symbols with a code, by length, in symbol order within a length.
  std::array<unsigned, kMaxCodeLength + 2> offset{};
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    offset[length + 1] =
        offset[length] +
        (length == longest ? count[length] - static_cast<unsigned>(free_codes)
                           : count[length]);
  }
  const unsigned used = offset[longest + 1];
  std::array<uint16_t, 320> sorted{};
  std::vector<uint16_t> sorted_large;
  uint16_t* symbols = sorted.data();
  if (used > sorted.size()) {
    sorted_large.resize(used);
    symbols = sorted_large.data();
  }
  {
    auto next = offset;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] != 0) {
        symbols[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
      }
    }
  }

  try {
    std::vector<DecodeEntry>& slots = table.slots();
    // Per level: the first slot of its table and the code bits (as they
    // arrive) that lead to it.
    std::array<std::size_t, kMaxCodeLength + 1> level_table{};
    std::array<unsigned, kMaxCodeLength + 1> level_prefix{};
    int level = -1;
    int resolved = -width;  // bits resolved above the current table
    std::size_t table_size = 0;
    unsigned code = 0;  // the current code, first bit lowest
    unsigned next_symbol = 0;

    for (int length = shortest; length <= longest; ++length) {
      for (unsigned left = count[length]; left > 0; --left) {
        while (length > resolved + width) {
          ++level;
          resolved += width;
          // The smallest table that still fills: grow from the bits this code
          // needs while the codes of the next lengths cannot fill it.
          const int limit = std::min(width, longest - resolved);
          int bits = length - resolved;
          int unfilled = 1 << bits;
          if (unfilled > static_cast<int>(left)) {
            unfilled -= static_cast<int>(left);
            int next_length = length;
            while (++bits < limit) {
              unfilled <<= 1;
              ++next_length;
              if (unfilled <= static_cast<int>(count[next_length])) break;
              unfilled -= static_cast<int>(count[next_length]);
            }
          }
          // A sub-table wider than the lookup width can only arise above
          // longer codes (with a small width or an incomplete code), and its
          // links, placed by the width's bits alone, would not be found by
          // lookups that use more: such a table takes the width, as every
          // table above a code's last level does.
          if (level > 0 && bits > width) bits = width;
          table_size = std::size_t{1} << bits;
          const std::size_t start = slots.size();
          slots.resize(start + table_size, DecodeEntry{kOpInvalid, 0, 0});
          level_table[level] = start;
          if (level > 0) {
            level_prefix[level] = code;
            const unsigned parent_index = code >> (resolved - width);
            slots[level_table[level - 1] + parent_index] = DecodeEntry{
                static_cast<uint8_t>(kOpLiteral + bits),
                static_cast<uint8_t>(width), static_cast<uint16_t>(start)};
          }
        }

        DecodeEntry entry{kOpInvalid, static_cast<uint8_t>(length - resolved),
                          0};
        if (next_symbol < used) {
          const unsigned symbol = symbols[next_symbol++];
          if (symbol < simple) {
            entry.op = symbol < 256 ? kOpLiteral : kOpEndOfBlock;
            entry.value = static_cast<uint16_t>(symbol);
          } else {
            entry.op = extras[symbol - simple];
            entry.value = bases[symbol - simple];
          }
        }
        const std::size_t step = std::size_t{1} << (length - resolved);
        DecodeEntry* const base = slots.data() + level_table[level];
        for (std::size_t i = code >> resolved; i < table_size; i += step) {
          base[i] = entry;
        }

        // Next code in canonical order, counted with its first bit lowest.
        unsigned bit = 1u << (length - 1);
        while (code & bit) {
          code ^= bit;
          bit >>= 1;
        }
        code ^= bit;

        while (level > 0 &&
               (code & ((1u << resolved) - 1)) != level_prefix[level]) {
          --level;
          resolved -= width;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    ReleaseDecodeTable(table);
    platform::SystemUserInterface().MessageBox("*** inflate out of memory ***",
                                               "Error",
                                               platform::MessageButtons::kOk);
    return kTableOutOfMemory;
  }

  return free_codes != 0 && longest != 1 ? kTableIncomplete : kTableComplete;
}

void ReleaseDecodeTable(DecodeTable& table) {
  std::vector<DecodeEntry>().swap(table.slots());
}

}  // namespace unzip
