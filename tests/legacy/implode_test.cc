// Hand-built imploded streams: tree descriptions, inverted canonical codes,
// both dictionary sizes, two and three trees, and the first-pass window.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "legacy/legacy_support.h"
#include "unzip/decoders/decoders.h"

namespace legacy_test {
namespace {

constexpr uint16_t kBigDictionary = 2;
constexpr uint16_t kLiteralTree = 4;

using Lengths = std::vector<uint8_t>;

Lengths Uniform(std::size_t n, uint8_t length) { return Lengths(n, length); }

// A description: a count byte, then bytes of (repeat - 1) << 4 | (length - 1)
// covering runs of equal lengths, at most 16 to a byte.
std::vector<uint8_t> Describe(const Lengths& lengths) {
  std::vector<uint8_t> bytes{0};
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t run = 1;
    while (run < 16 && i + run < lengths.size() &&
           lengths[i + run] == lengths[i]) {
      ++run;
    }
    bytes.push_back(static_cast<uint8_t>(((run - 1) << 4) | (lengths[i] - 1)));
    i += run;
  }
  bytes[0] = static_cast<uint8_t>(bytes.size() - 2);
  return bytes;
}

// Canonical codes: shorter first, then in symbol order.
std::vector<uint32_t> CanonicalCodes(const Lengths& lengths) {
  std::array<uint32_t, 18> count{};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  std::array<uint32_t, 18> next{};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

struct Tree {
  Lengths lengths;
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
};

// Writes an entry's trees and items the way an imploding encoder does.
class ImplodeWriter {
 public:
  explicit ImplodeWriter(uint16_t flags, Lengths length_tree = Uniform(64, 6),
                         Lengths distance_tree = Uniform(64, 6),
                         Lengths literal_tree = Uniform(256, 8))
      : flags_(flags),
        literals_{std::move(literal_tree)},
        lengths_{std::move(length_tree)},
        distances_{std::move(distance_tree)} {
    if (flags_ & kLiteralTree) w_.Bytes(Describe(literals_.lengths));
    w_.Bytes(Describe(lengths_.lengths)).Bytes(Describe(distances_.lengths));
  }

  ImplodeWriter& Literal(uint8_t b) {
    w_.Bits(1, 1);
    if (flags_ & kLiteralTree) {
      Symbol(literals_, b);
    } else {
      w_.Bits(b, 8);
    }
    return *this;
  }
  ImplodeWriter& Literals(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Literal(b);
    return *this;
  }
  ImplodeWriter& Match(uint32_t distance, uint32_t length) {
    const int low_bits = (flags_ & kBigDictionary) ? 7 : 6;
    w_.Bits(0, 1).Bits(distance - 1, low_bits);
    Symbol(distances_, (distance - 1) >> low_bits);
    const uint32_t symbol = length - ((flags_ & kLiteralTree) ? 3 : 2);
    if (symbol >= 63) {
      Symbol(lengths_, 63);
      w_.Bits(symbol - 63, 8);
    } else {
      Symbol(lengths_, symbol);
    }
    return *this;
  }
  std::vector<uint8_t> Finish() const { return w_.Take(); }

 private:
  // Codes travel with every bit inverted.
  void Symbol(const Tree& tree, uint32_t s) {
    const int length = tree.lengths.at(s);
    w_.Code(~tree.codes[s] & ((1u << length) - 1), length);
  }

  uint16_t flags_;
  Tree literals_, lengths_, distances_;
  BitWriter w_;
};

std::vector<uint8_t> Counting(std::size_t n) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<uint8_t>(i % 251));
  }
  return out;
}

std::vector<uint8_t> RepeatTail(std::vector<uint8_t> out, std::size_t distance,
                                std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(out[out.size() - distance]);
  }
  return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a,
                            const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A length tree of 64 codes with a 5-, 7- and two 8-bit codes among the
// 6-bit ones: symbols 0, 1 take 5 bits, 2 to 60 six, 61 seven, 62 and 63
// eight.
Lengths MixedLengths() {
  Lengths l(64, 6);
  l[0] = l[1] = 5;
  l[61] = 7;
  l[62] = l[63] = 8;
  return l;
}

struct ImplodeCase {
  const char* name;
  uint16_t flags;
  std::function<std::vector<uint8_t>()> stream;
  std::vector<uint8_t> expected;
  uint32_t size;  // the entry's uncompressed size
};

// Items that decode to "ABAB" under good trees, behind a bad description.
std::vector<uint8_t> BadTreeStream(const std::vector<uint8_t>& lengths_part) {
  BitWriter w;
  w.Bytes(lengths_part).Bytes(Describe(Uniform(64, 6)));
  for (uint8_t b : {'A', 'B', 'A', 'B'}) w.Bits(1, 1).Bits(b, 8);
  return w.Take();
}

const ImplodeCase kImplodeCases[] = {
    // 5 bytes of 16 lengths each: 80 for 64 symbols.
    {"TooManyLengths",
     0,
     [] {
       return BadTreeStream({4, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5});
     },
     {},
     4},
    // 3 bytes of 16: 48 for 64 symbols.
    {"TooFewLengths",
     0,
     [] {
       return BadTreeStream({2, 0xF5, 0xF5, 0xF5});
     },
     {},
     4},
    // 64 codes of 7 bits fill half the code space.
    {"IncompleteTree",
     0,
     [] { return BadTreeStream(Describe(Uniform(64, 7))); },
     {},
     4},
    // 64 codes of 5 bits need twice the code space.
    {"OverSubscribedTree",
     0,
     [] { return BadTreeStream(Describe(Uniform(64, 5))); },
     {},
     4},
    {"IncompleteLiteralTree",
     kLiteralTree,
     [] {
       return Concat(Describe(Uniform(256, 9)),
                     ImplodeWriter(0).Literal('A').Finish());
     },
     {},
     1},
    {"ShortestMatchTwoTrees",
     0,
     [] { return ImplodeWriter(0).Literal('A').Match(1, 2).Finish(); },
     {'A', 'A', 'A'},
     3},
    {"ShortestMatchThreeTrees",
     kLiteralTree,
     [] {
       return ImplodeWriter(kLiteralTree).Literal('A').Match(1, 3).Finish();
     },
     {'A', 'A', 'A', 'A'},
     4},
    // Length symbol 63 with the extra byte 255: 65 + 255 bytes.
    {"LongestMatchTwoTrees", 0,
     [] { return ImplodeWriter(0).Literal('A').Match(1, 320).Finish(); },
     std::vector<uint8_t>(321, 'A'), 321},
    // With a literal tree: 66 + 255 bytes.
    {"LongestMatchThreeTrees", kLiteralTree | kBigDictionary,
     [] {
       return ImplodeWriter(kLiteralTree | kBigDictionary)
           .Literal('A')
           .Match(1, 321)
           .Finish();
     },
     std::vector<uint8_t>(322, 'A'), 322},
    // 6 low bits + 64 x 63 + 1 = 4,096.
    {"FarthestDistance4K", 0,
     [] {
       return ImplodeWriter(0).Literals(Counting(4096)).Match(4096, 2).Finish();
     },
     RepeatTail(Counting(4096), 4096, 2), 4098},
    // 7 low bits + 128 x 63 + 1 = 8,192.
    {"FarthestDistance8K", kBigDictionary,
     [] {
       return ImplodeWriter(kBigDictionary)
           .Literals(Counting(8192))
           .Match(8192, 2)
           .Finish();
     },
     RepeatTail(Counting(8192), 8192, 2), 8194},
    // Codes of 5 to 9 bits, inverted, in all three trees.
    {"CodesOfMixedLengths", kLiteralTree | kBigDictionary,
     [] {
       Lengths lit(256, 8);
       lit[0] = lit[1] = 7;
       lit[252] = lit[253] = lit[254] = lit[255] = 9;
       return ImplodeWriter(kLiteralTree | kBigDictionary, MixedLengths(),
                            MixedLengths(), lit)
           .Literals(Counting(8000))
           .Literals({252, 255})
           .Match(5, 3)             // both symbols 0 (5 bits)
           .Match(3, 66)            // length symbol 63 (8 bits), extra 0
           .Match(128 * 61 + 1, 3)  // distance symbol 61 (7 bits)
           .Finish();
     },
     RepeatTail(RepeatTail(RepeatTail(Concat(Counting(8000), {252, 255}), 5, 3),
                           3, 66),
                128 * 61 + 1, 3),
     8002 + 3 + 66 + 3},
    // Size 0: the trees are read (all of the data here) and nothing written.
    {"EmptyEntry", 0, [] { return ImplodeWriter(0).Finish(); }, {}, 0},
};

class ImplodeStream : public testing::TestWithParam<ImplodeCase> {};

TEST_P(ImplodeStream, WritesTheExpectedBytes) {
  const ImplodeCase& c = GetParam();
  const Decoded out =
      Decode(unzip::DecodeImploded, 6, c.flags, c.stream(), c.size);
  EXPECT_FALSE(out.bigger);
  EXPECT_EQ(out.bytes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Implode, ImplodeStream,
                         testing::ValuesIn(kImplodeCases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(ImplodeEntry, EmptyEntryReadsExactlyItsTrees) {
  const Decoded out = Decode(unzip::DecodeImploded, 6, kLiteralTree,
                             ImplodeWriter(kLiteralTree).Finish(), 0);
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_EQ(out.budget, 0);
}

// A match reaching before the entry's first byte gives zeros, also when the
// window area still holds an earlier entry's bytes there.
TEST(ImplodeEntry, FirstMatchBeforeTheStartGivesZeros) {
  for (const uint16_t flags : std::initializer_list<uint16_t>{0, 2, 4, 6}) {
    SCOPED_TRACE(flags);
    unzip::DecodeState state;
    const std::vector<uint8_t> earlier(40000, 'E');
    ImplodeWriter fill(flags);
    fill.Literal('E');
    for (int i = 0; i < 200; ++i) fill.Match(1, 200);
    ASSERT_EQ(
        Decode(state, unzip::DecodeImploded, 6, flags, fill.Finish(), 40001)
            .bytes.size(),
        40001u);

    const auto stream = ImplodeWriter(flags).Literal('A').Match(3, 4).Finish();
    const Decoded out =
        Decode(state, unzip::DecodeImploded, 6, flags, stream, 5);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{'A', 0, 0, 'A', 0}));
  }
}

// Above 200,000 compressed bytes the distance table is looked up 8 bits at
// a time instead of 7; padding behind the items changes only that.
TEST(ImplodeEntry, DistanceLookupWidthDoesNotChangeTheOutput) {
  Lengths distances = MixedLengths();
  const auto items = ImplodeWriter(kBigDictionary, Uniform(64, 6), distances)
                         .Literals(Counting(9000))
                         .Match(128 * 62 + 1, 5)  // distance symbol 62: 8 bits
                         .Match(128 * 63 + 1, 5)  // and 63
                         .Match(1, 4)             // symbol 0: 5 bits
                         .Finish();
  auto expected = RepeatTail(Counting(9000), 128 * 62 + 1, 5);
  expected = RepeatTail(expected, 128 * 63 + 1, 5);
  expected = RepeatTail(expected, 1, 4);
  for (std::size_t compressed : {200000u, 200001u}) {
    SCOPED_TRACE(compressed);
    auto padded = items;
    padded.resize(compressed, 0xA5);
    const Decoded out = Decode(unzip::DecodeImploded, 6, kBigDictionary, padded,
                               static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(out.bytes, expected);
  }
}

// The last match is copied whole; the size guard then refuses the block.
TEST(ImplodeEntry, LastMatchPastTheSizeTripsTheSizeGuard) {
  const Decoded out =
      Decode(unzip::DecodeImploded, 6, 0,
             ImplodeWriter(0).Literal('A').Match(1, 10).Finish(), 5);
  EXPECT_TRUE(out.bigger);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace legacy_test
