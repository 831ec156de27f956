#include "unzip/decoders/decode_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace unzip {
namespace {

struct Decoded {
  uint8_t op;
  uint16_t value;
  int length;  // bits the code took in all
};

// Follows a code (bits in arrival order, lowest first) through the tables as
// inflate and explode do.
Decoded Lookup(const DecodeTable& table, int width, uint32_t bits) {
  const DecodeEntry* slot = table.root() + (bits & ((1u << width) - 1));
  int taken = 0;
  while (slot->op > kOpLiteral && slot->op != kOpInvalid) {
    taken += slot->bits;
    bits >>= slot->bits;
    const int sub_bits = slot->op - kOpLiteral;
    slot = table.at(slot->value) + (bits & ((1u << sub_bits) - 1));
  }
  return {slot->op, slot->value, taken + slot->bits};
}

// Canonical codes of RFC 1951 3.2.2, reversed into arrival order.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  int count[17] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    uint32_t c = next[l]++, reversed = 0;
    for (int i = 0; i < l; ++i) reversed |= ((c >> i) & 1) << (l - 1 - i);
    codes[s] = reversed;
  }
  return codes;
}

int Build(const std::vector<uint8_t>& lengths, unsigned simple,
          DecodeTable& table, int& width) {
  static const uint16_t kBases[] = {3, 4, 5, 6, 7, 8, 9, 10};
  static const uint8_t kExtras[] = {0, 1, 2, 3, 4, 5, 6, 7};
  return BuildDecodeTable(lengths, simple, kBases, kExtras, table, width);
}

TEST(BuildDecodeTableTest, ResultsForSmallCodeSets) {
  struct Case {
    const char* branch;
    std::vector<uint8_t> lengths;
    int result;
    int width_after;
  };
  const Case cases[] = {
      {"all lengths zero: no table, width 0", {0, 0, 0}, 0, 0},
      {"no lengths at all", {}, 0, 0},
      {"single code of length 1 counts as complete", {1}, 0, 1},
      {"three codes 1,1,2 over-subscribe", {1, 1, 2}, 2, 2},
      {"codes 1,2 leave one code missing", {1, 2}, 1, 2},
      {"complete code 1,2,2", {1, 2, 2}, 0, 2},
      {"over-subscribed in a shorter length", {1, 1, 1}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    DecodeTable table;
    int width = 9;
    EXPECT_EQ(Build(c.lengths, 256, table, width), c.result);
    EXPECT_EQ(width, c.width_after);
    if (c.result >= 2 || c.width_after == 0) {
      EXPECT_TRUE(table.empty());
    }
  }
}

TEST(BuildDecodeTableTest, MissingCodesDecodeAsInvalid) {
  DecodeTable table;
  int width = 7;
  ASSERT_EQ(Build({1}, 256, table, width), 0);
  EXPECT_EQ(Lookup(table, width, 0).op, kOpLiteral);
  EXPECT_EQ(Lookup(table, width, 1).op, kOpInvalid);

  ASSERT_EQ(Build({1, 2}, 256, table, width), 1);
  EXPECT_EQ(Lookup(table, width, 0b0).value, 0);
  EXPECT_EQ(Lookup(table, width, 0b01).value, 1);
  EXPECT_EQ(Lookup(table, width, 0b11).op, kOpInvalid);
  ReleaseDecodeTable(table);
  EXPECT_TRUE(table.empty());
}

TEST(BuildDecodeTableTest, WidthClampedToLongestCode) {
  // Fixed-block literal/length code shape cut to seven bits: 128 codes of 7.
  std::vector<uint8_t> lengths(128, 7);
  DecodeTable table;
  int width = 9;
  ASSERT_EQ(Build(lengths, 256, table, width), 0);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(table.slots().size(), 128u);

  // Clamped up to the shortest length, and a first-level table of one bit
  // more than the width when the shortest code is exactly that long.
  lengths.assign(4, 2);
  width = 1;
  ASSERT_EQ(Build(lengths, 256, table, width), 0);
  EXPECT_EQ(width, 2);
}

TEST(BuildDecodeTableTest, SubTableLinksAndOps) {
  // Symbols: 0 literal (len 1), 1 end of block via simple=2 -> op 15 only
  // for >= 256, so use simple = 257 and symbols 256.. placed high.
  std::vector<uint8_t> lengths(260, 0);
  lengths['a'] = 1;
  lengths[256] = 2;  // end of block
  lengths[257] = 3;  // op = extras[0], value = bases[0]
  lengths[258] = 4;
  lengths[259] = 4;
  DecodeTable table;
  int width = 2;
  ASSERT_EQ(Build(lengths, 257, table, width), 0);
  ASSERT_EQ(width, 2);
  const auto codes = CanonicalCodes(lengths);
  const Decoded a = Lookup(table, width, codes['a']);
  EXPECT_EQ(a.op, kOpLiteral);
  EXPECT_EQ(a.value, 'a');
  EXPECT_EQ(a.length, 1);
  EXPECT_EQ(Lookup(table, width, codes[256]).op, kOpEndOfBlock);
  const Decoded len3 = Lookup(table, width, codes[257]);
  EXPECT_EQ(len3.op, 0);
  EXPECT_EQ(len3.value, 3);
  EXPECT_EQ(len3.length, 3);
  const Decoded len5 = Lookup(table, width, codes[259]);
  EXPECT_EQ(len5.op, 2);
  EXPECT_EQ(len5.value, 5);
  EXPECT_EQ(len5.length, 4);
  // The 3- and 4-bit codes sit in a sub-table reached by a link slot.
  EXPECT_EQ(table.root()[codes[257] & 3].op, kOpLiteral + 2);
  EXPECT_EQ(table.root()[codes[257] & 3].bits, 2);
}

// Regression: sized from the first code that needs it, the table behind the
// prefix 111 came out 5 bits wide although it only links on, so its link,
// placed by 3 bits, was not found by 5-bit lookups: symbol 0 (12 bits)
// decoded as an invalid code of 3 bits.
TEST(BuildDecodeTableTest, SubTablesAboveLongerCodesTakeTheWidth) {
  const std::vector<uint8_t> lengths = {
      12, 7, 7,  7, 7,  10, 7, 6, 11, 10, 10, 5,  11, 12, 10, 5, 7,  5,  10,
      7,  5, 10, 9, 5,  8,  8, 5, 4,  8,  7,  11, 6,  5,  8,  5, 7,  11, 5,
      6,  8, 6,  7, 8,  11, 7, 3, 9,  8,  8,  7,  10, 8,  7,  6, 10, 7,  10,
      8,  6, 8,  9, 12, 8,  9, 7, 11, 9,  8,  11, 8,  8,  7,  5, 8,  7,  6,
      6,  4, 7,  8, 7,  8,  8, 8, 11, 7,  6,  7,  7,  7,  6,  12};
  DecodeTable table;
  int width = 3;
  ASSERT_EQ(Build(lengths, 1000, table, width), 0);
  const auto codes = CanonicalCodes(lengths);
  const Decoded d = Lookup(table, width, codes[0]);
  EXPECT_EQ(d.op, kOpLiteral);
  EXPECT_EQ(d.value, 0);
  EXPECT_EQ(d.length, 12);
}

// Random complete and incomplete codes of up to 16 bits: every symbol's
// canonical code reaches its own slot, whatever the lookup width.
TEST(BuildDecodeTableTest, RandomCodesDecodeCanonically) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 300);
    // Lengths from a random Kraft-valid assignment: split leaves.
    std::vector<uint8_t> lengths(n, 0);
    std::vector<int> leaves = {0};
    std::vector<int> depth = {0};
    while (static_cast<int>(leaves.size()) < n) {
      const int pick = static_cast<int>(rng() % leaves.size());
      if (depth[pick] >= 16) break;
      ++depth[pick];
      leaves.push_back(0);
      depth.push_back(depth[pick]);
    }
    for (std::size_t i = 0; i < depth.size(); ++i) {
      lengths[i] = static_cast<uint8_t>(depth[i] == 0 ? 1 : depth[i]);
    }
    if (rng() % 4 == 0) lengths[rng() % depth.size()] = 0;  // incomplete
    std::shuffle(lengths.begin(), lengths.end(), rng);
    DecodeTable table;
    int width = 1 + static_cast<int>(rng() % 12);
    const int result = Build(lengths, 1000, table, width);
    ASSERT_LE(result, 1) << "round " << round;
    const auto codes = CanonicalCodes(lengths);
    for (int s = 0; s < n; ++s) {
      if (lengths[s] == 0) continue;
      const Decoded d = Lookup(table, width, codes[s]);
      ASSERT_EQ(d.value, s) << "round " << round;
      ASSERT_EQ(d.length, lengths[s]) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace unzip
