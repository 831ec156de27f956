// Hand-built reduced streams: follower sets, the 0x90 escape, matches with
// each factor's length and distance split, and the 16 KiB window.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "legacy/legacy_support.h"
#include "unzip/decoders/decoders.h"

namespace legacy_test {
namespace {

constexpr uint8_t kEscape = 0x90;

// Writes characters the way the format codes them after the previous one:
// 8 raw bits when the previous character has no followers, otherwise a flag
// bit and either 8 raw bits or an index into its follower set.
class ReduceWriter {
 public:
  explicit ReduceWriter(std::map<uint8_t, std::vector<uint8_t>> followers = {})
      : followers_(std::move(followers)) {
    for (int x = 255; x >= 0; --x) {
      const auto& set = followers_[static_cast<uint8_t>(x)];
      w_.Bits(static_cast<uint32_t>(set.size()), 6);
      for (uint8_t f : set) w_.Bits(f, 8);
    }
  }

  ReduceWriter& Char(uint8_t c) {
    if (!followers_[last_].empty()) w_.Bits(1, 1);
    w_.Bits(c, 8);
    last_ = c;
    return *this;
  }
  // Index i of the previous character's follower set, valid or not.
  ReduceWriter& Follower(uint32_t index) {
    const auto& set = followers_[last_];
    int width = 1;
    while ((1u << width) < set.size()) ++width;
    w_.Bits(0, 1).Bits(index, width);
    last_ = index < set.size() ? set[index] : 0;
    return *this;
  }
  ReduceWriter& Literal(uint8_t b) {
    Char(b);
    if (b == kEscape) Char(0);
    return *this;
  }
  std::vector<uint8_t> Finish() const { return w_.Take(); }

 private:
  std::map<uint8_t, std::vector<uint8_t>> followers_;
  BitWriter w_;
  uint8_t last_ = 0;
};

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<uint8_t> Counting(std::size_t n) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<uint8_t>(i % 251));
  return out;
}

struct ReduceCase {
  const char* name;
  uint16_t method;
  std::function<std::vector<uint8_t>()> stream;
  std::vector<uint8_t> expected;
};

std::vector<uint8_t> RepeatTail(std::vector<uint8_t> out, std::size_t distance,
                                std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(out[out.size() - distance]);
  }
  return out;
}

// 300 counting bytes, then a match described by V and a distance byte 0,
// with V's bits above the length mask giving the high distance part 1: 257
// back.
ReduceCase HighDistanceCase(const char* name, uint16_t method, uint8_t v,
                            std::size_t length) {
  return {name, method,
          [v] {
            ReduceWriter w;
            for (uint8_t b : Counting(300)) w.Literal(b);
            return w.Char(kEscape).Char(v).Char(0).Finish();
          },
          RepeatTail(Counting(300), 257, length)};
}

const ReduceCase kReduceCases[] = {
    {"EscapeThenZeroIs0x90",
     2,
     [] { return ReduceWriter().Char(kEscape).Char(0).Finish(); },
     {kEscape}},
    {"OverlappingMatch", 2,
     [] {
       return ReduceWriter()
           .Char('A')
           .Char('B')
           .Char('C')
           .Char(kEscape)
           .Char(0x01)
           .Char(2)
           .Finish();
     },
     Bytes("ABCABCA")},
    // Factor 1: V = 0x7F fills the length mask, so a length byte follows:
    // 0x7F + 10 + 3 = 140 bytes.
    {"ExtraLengthByte", 2,
     [] {
       return ReduceWriter()
           .Char('A')
           .Char('B')
           .Char('C')
           .Char(kEscape)
           .Char(0x7F)
           .Char(10)
           .Char(2)
           .Finish();
     },
     RepeatTail(Bytes("ABC"), 3, 140)},
    HighDistanceCase("Factor1DistanceHighBits", 2, 0x81, 4),
    HighDistanceCase("Factor2DistanceHighBits", 3, 0x41, 4),
    HighDistanceCase("Factor3DistanceHighBits", 4, 0x21, 4),
    HighDistanceCase("Factor4DistanceHighBits", 5, 0x11, 4),
    // V = 0x90 is a match description, not a second escape: factor 1 reads
    // it as length 0x10 + 3 with the high distance part 1.
    HighDistanceCase("EscapeByteAsMatchDescription", 2, kEscape, 19),
    // Three followers of byte 0 (the character before the first): a 2-bit
    // index picks "z", whose own set is empty.
    {"FollowerIndex", 2,
     [] {
       return ReduceWriter({{0, Bytes("xyz")}}).Follower(2).Char('q').Finish();
     },
     Bytes("zq")},
    // Index 3 of a 3-entry set names a slot not loaded for this entry: it
    // reads as 0, whose set then gives "x".
    {"FollowerIndexPastTheCountReadsZero",
     2,
     [] {
       return ReduceWriter({{0, Bytes("xyz")}})
           .Follower(3)
           .Follower(0)
           .Finish();
     },
     {0, 'x'}},
    // Past the end of the data every bit reads as 0: literal zeros until the
    // stated size is reached.
    {"PastTheEndReadsZeros",
     2,
     [] { return ReduceWriter().Char('A').Finish(); },
     {'A', 0, 0, 0}},
};

class ReduceStream : public testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceStream, WritesTheExpectedBytes) {
  const ReduceCase& c = GetParam();
  const Decoded out = Decode(unzip::DecodeReduced, c.method, 0, c.stream(),
                             static_cast<uint32_t>(c.expected.size()));
  EXPECT_FALSE(out.bigger);
  EXPECT_EQ(out.bytes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Reduce, ReduceStream, testing::ValuesIn(kReduceCases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

// A match reaching before the entry's first byte writes zeros, not what an
// earlier entry left in the window.
TEST(ReduceWindow, MatchBeforeTheStartWritesZeros) {
  unzip::DecodeState state;
  std::vector<uint8_t> earlier(20000, 'E');
  ReduceWriter fill;
  for (uint8_t b : earlier) fill.Char(b);
  ASSERT_EQ(Decode(state, unzip::DecodeReduced, 2, 0, fill.Finish(),
                   static_cast<uint32_t>(earlier.size()))
                .bytes,
            earlier);

  // 'A', then 4 bytes from 10 back: the last 3 of them before the start.
  const auto stream =
      ReduceWriter().Char('A').Char(kEscape).Char(0x01).Char(9).Finish();
  const Decoded out = Decode(state, unzip::DecodeReduced, 2, 0, stream, 5);
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{'A', 0, 0, 0, 0}));
}

// Output longer than 16 KiB wraps the window; a match then reaches back
// across the wrap into bytes of this entry.
TEST(ReduceWindow, MatchAcrossTheWrap) {
  const std::vector<uint8_t> head = Counting(16384 + 100);
  ReduceWriter w;
  for (uint8_t b : head) w.Literal(b);
  // Factor 4: V = 0xF2 gives length 2 + 3, high distance 15 x 256; with the
  // byte 255 the distance is 4096.
  w.Char(kEscape).Char(0xF2).Char(255);
  const auto expected = RepeatTail(head, 4096, 5);
  const Decoded out = Decode(unzip::DecodeReduced, 5, 0, w.Finish(),
                             static_cast<uint32_t>(expected.size()));
  EXPECT_EQ(out.bytes, expected);
}

// The last match is copied whole; the size guard then refuses the block.
TEST(ReduceWindow, LastMatchPastTheSizeTripsTheSizeGuard) {
  const auto stream =
      ReduceWriter().Char('A').Char(kEscape).Char(0x01).Char(0).Finish();
  const Decoded out = Decode(unzip::DecodeReduced, 2, 0, stream, 2);
  EXPECT_TRUE(out.bigger);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace legacy_test
