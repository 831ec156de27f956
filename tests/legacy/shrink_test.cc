// Hand-built shrunk streams: LZW codes of 9 to 13 bits, control code 256
// with subcode 1 (wider codes) and 2 (partial clear).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/legacy_support.h"
#include "unzip/decoders/decoders.h"

namespace legacy_test {
namespace {

// A code written at the width it has at that point; {256, 1} widens the
// codes that follow.
struct Code {
  uint32_t value;
  int width = 9;
};

struct ShrinkCase {
  const char* name;
  std::vector<Code> codes;
  std::string expected;
};

std::vector<uint8_t> Stream(const std::vector<Code>& codes) {
  BitWriter w;
  for (const Code& c : codes) w.Bits(c.value, c.width);
  return w.Take();
}

std::string AsText(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

class ShrinkStream : public testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkStream, WritesTheExpectedBytes) {
  const ShrinkCase& c = GetParam();
  const Decoded out = Decode(unzip::DecodeShrunk, 1, 0, Stream(c.codes),
                             static_cast<uint32_t>(c.expected.size()));
  EXPECT_EQ(AsText(out.bytes), c.expected);
  EXPECT_FALSE(out.bigger);
}

const ShrinkCase kShrinkCases[] = {
    {"NoData", {}, ""},
    {"SingleCode", {{65}}, "A"},
    // 257 is not defined yet when it arrives: it is the string being defined,
    // the previous one plus its own first byte.
    {"CodeDefinedByItsOwnStep", {{65}, {257}}, "AAA"},
    {"WiderCodesAfterSubcode1",
     {{65}, {256}, {1}, {66, 10}, {257, 10}},
     "ABAB"},
    {"Subcode3IsIgnored", {{65}, {256}, {3}, {66}}, "AB"},
    // 257 "AB", 258 "BA", 259 "ABC". The clear frees the leaves 258 and 259
    // but keeps 257, the prefix of 259; codes are then re-used from 258.
    {"PartialClearFreesLeavesAndReusesFromTheLowest",
     {{65}, {66}, {257}, {67}, {256}, {2}, {65}, {258}, {259}, {257}},
     "ABABCACAACAB"},
    // Four widenings reach 13 bits; a fifth would pass it: the entry ends
    // there and the code behind is never read.
    {"WideningPast13BitsEndsTheEntry",
     {{65},
      {256},
      {1},
      {256, 10},
      {1, 10},
      {256, 11},
      {1, 11},
      {256, 12},
      {1, 12},
      {66, 13},
      {256, 13},
      {1, 13},
      {67, 14}},
     "AB"},
    // 257 "AB", 258 "BC", 259 "CA", 260 "ABC"; the first clear frees 258 to
    // 260 while 259 is the previous code, so the next string becomes 258 =
    // 259 + "A" with a free prefix. The second clear (over 257 and 258) must
    // leave 259 free rather than revive it as a prefix: read afterwards it
    // is the string being defined, "B" + "B".
    {"FreeCodeNamedAsAPrefixStaysFree",
     {{65},
      {66},
      {67},
      {257},
      {259},
      {256},
      {2},
      {65},
      {256},
      {2},
      {66},
      {259}},
     "ABCABCAABBB"},
    // The clear frees 257 while it is the previous code, so the next string
    // is defined as 257 = 257 + "B": a cycle. Following it ends the entry
    // when the string stack is full; the code behind is never read.
    {"PrefixCycleEndsTheEntry",
     {{65}, {66}, {257}, {256}, {2}, {66}, {257}, {67}},
     "ABABB"},
};

INSTANTIATE_TEST_SUITE_P(Shrink, ShrinkStream, testing::ValuesIn(kShrinkCases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

// The first code's end-of-data check: one byte holds only 8 of its 9 bits,
// and the missing bit reads as 0.
TEST(ShrinkEnd, ACodeCutShortByTheEndStillCounts) {
  const Decoded out = Decode(unzip::DecodeShrunk, 1, 0, {0x41}, 1);
  EXPECT_EQ(AsText(out.bytes), "A");
}

// Strings come out through the output buffer in 16,000-byte blocks; strings
// of growing length cross the block boundaries.
TEST(ShrinkEnd, LongOutputCrossesBlockBoundaries) {
  // Code 257 + k stands for k + 2 copies of "A" (each the previous plus "A").
  std::vector<Code> codes{{65}};
  std::string expected = "A";
  for (uint32_t k = 0; k < 250; ++k) {
    codes.push_back({257 + k});
    expected += std::string(k + 2, 'A');
  }
  const Decoded out = Decode(unzip::DecodeShrunk, 1, 0, Stream(codes),
                             static_cast<uint32_t>(expected.size()));
  EXPECT_EQ(AsText(out.bytes), expected);
  EXPECT_GT(expected.size(), 16000u);
}

// Regression: the inline bit reader loaded four bytes at once even when
// fewer were left in the input block, reading past the 16,001-byte buffer
// at the end of a full block (found by the unshrink fuzz target).
TEST(ShrinkEnd, CodesAcrossTheEndOfAFullInputBlock) {
  // Three 9-bit codes, a widening, then 10-bit codes: the top-up at byte
  // 15,998 starts with 9 bits held and needs only the block's last 2 bytes.
  std::vector<Code> codes(3, Code{65});
  codes.push_back({256, 9});
  codes.push_back({1, 9});
  const std::size_t total = 13000;  // 16,000 bytes after about 12,790 codes
  codes.resize(total, Code{65, 10});
  const Decoded out = Decode(unzip::DecodeShrunk, 1, 0, Stream(codes),
                             static_cast<uint32_t>(total - 2));
  EXPECT_EQ(AsText(out.bytes), std::string(total - 2, 'A'));
}

}  // namespace
}  // namespace legacy_test
