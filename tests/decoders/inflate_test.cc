/*
 * Runs the deflate decoder on hand-built bit streams, on stored streams cut into 16,000-byte
 * output blocks, on inputs that throw, and on fixture archives. BitWriter assembles each stream
 * and DynamicHeader encodes the header of a dynamic block. RunInflate returns an InflateRun whose
 * result is compared as a raw number: 0 decodes, 1 is bad data, and a few streams give 2. Almost
 * every stream is decoded on the kFast, kExact and kFastNarrow paths, and the InflateRun objects
 * are compared as whole values, so the three paths must agree on the bytes and on every other
 * recorded field.
 */
#include "unzip/decoders/inflate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder_support.h"
#include "fakes/temp_dir.h"
#include "unzip/decoders/crc32.h"
#include "unzip/errors.h"

namespace unzip {
namespace {

using testing_support::BitWriter;
using testing_support::FromHex;
using testing_support::FromText;
using testing_support::InflateRun;
using testing_support::RunInflate;

// A dynamic block header for the given code-length code and the symbols
// (with their extra bits) that spell out the literal/length and distance
// lengths. `cl_lengths` is indexed by code-length symbol.
void DynamicHeader(BitWriter& out, bool last, int nl, int nd,
                   const std::vector<int>& cl_lengths,
                   const std::vector<std::pair<int, int>>& cl_symbols) {
  // The fixed order in which deflate sends the 3-bit lengths of the 19 code-length symbols.
  static const int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
  // Block type 2 is dynamic. HLIT and HDIST are sent as the counts minus 257 and minus 1, so nl =
  // 257 and nd = 1 both go out as zero.
  out.Header(last, 2).Bits(nl - 257, 5).Bits(nd - 1, 5);
  // Trailing zeros in transmission order are dropped, but at least 4 lengths are always sent. For
  // SmallClCode the last nonzero entry is symbol 1 at position 17, so nb is 18 and HCLEN is 14.
  int nb = 19;
  while (nb > 4 && cl_lengths[kOrder[nb - 1]] == 0) --nb;
  out.Bits(nb - 4, 4);
  for (int i = 0; i < nb; ++i) out.Bits(cl_lengths[kOrder[i]], 3);
  // Canonical codes of the code-length code.
  int count[8] = {};
  // Lengths must stay below 8 to fit count. count[0] is cleared afterwards so that unused symbols
  // take up no codes.
  for (int l : cl_lengths) ++count[l];
  count[0] = 0;
  int next[8] = {};
  int code = 0;
  // This is deflate's canonical step: the first code of each length is the previous first code
  // plus the previous count, shifted left. In SmallClCode all 8 lengths are 3, so next[3] starts
  // at 0 and symbols 0, 1, 2, 3, 4, 16, 17 and 18 get codes 0 to 7.
  for (int bits = 1; bits < 8; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<int> codes(19);
  for (int s = 0; s < 19; ++s) {
    if (cl_lengths[s]) codes[s] = next[cl_lengths[s]]++;
  }
  // Each code is followed by its repeat field: 2 bits for 16 (3 to 6 copies of the previous
  // length), 3 bits for 17 (3 to 10 zeros) and 7 bits for 18 (11 to 138 zeros).
  for (const auto& [symbol, extra] : cl_symbols) {
    out.Code(codes[symbol], cl_lengths[symbol]);
    if (symbol == 16) out.Bits(extra, 2);
    if (symbol == 17) out.Bits(extra, 3);
    if (symbol == 18) out.Bits(extra, 7);
  }
}

// Code-length code with symbols 0, 1, 2, 16, 17, 18 (lengths 3 each, plus
// two more of length 3 to complete: 8 codes of 3 bits).
std::vector<int> SmallClCode() {
  std::vector<int> cl(19, 0);
  for (int s : {0, 1, 2, 3, 4, 16, 17, 18}) cl[s] = 3;
  return cl;
}

// When result is nonzero, the loop below requires that no bytes were delivered at all, and output
// is ignored.
struct EdgeCase {
  const char* branch;
  std::function<std::vector<uint8_t>()> stream;
  int result;
  std::string output;  // checked when the result is 0
};

TEST(InflateTest, EdgeCases) {
  const std::vector<EdgeCase> cases = {
      {"final stored block with LEN 0: empty output",
       [] { return FromHex("01 0000 FFFF"); }, 0, ""},
      {"stored LEN 0x0005 with NLEN 0xFFFA accepted",
       [] { return FromHex("01 0500 FAFF 68656c6c6f"); }, 0, "hello"},
      {"stored LEN 0x0005 with NLEN 0xFFFB: bad data",
       [] { return FromHex("01 0500 FBFF 68656c6c6f"); }, 1, ""},
      {"block type 3", [] { return FromHex("07"); }, 2, ""},
      {"stored then fixed: bit buffer carried across blocks",
       [] {
         BitWriter w;
         w.Stored(false, FromText("ab")).Header(true, 1);
         w.FixedSymbol('c').FixedSymbol(256);
         return w.Take();
       },
       0, "abc"},
      {"fixed block: literals and a match of length 3, distance 1",
       [] {
         BitWriter w;
         w.Header(true, 1).FixedSymbol('x').FixedSymbol(257).FixedDistance(0);
         w.FixedSymbol(256);
         return w.Take();
       },
       0, "xxxx"},
      {"fixed block: length symbol 285 is 258",
       [] {
         BitWriter w;
         w.Header(true, 1).FixedSymbol('z').FixedSymbol(285).FixedDistance(0);
         w.FixedSymbol(256);
         return w.Take();
       },
       0, std::string(259, 'z')},
      {"fixed block: length symbol 286 is invalid",
       [] {
         BitWriter w;
         w.Header(true, 1).FixedSymbol('a').FixedSymbol(286).FixedDistance(0);
         return w.Take();
       },
       1, ""},
      {"fixed block: length symbol 287 is invalid",
       [] {
         BitWriter w;
         w.Header(true, 1).FixedSymbol('a').FixedSymbol(287).FixedDistance(0);
         return w.Take();
       },
       1, ""},
      {"fixed block: distance code 30 is invalid",
       [] {
         BitWriter w;
         w.Header(true, 1).FixedSymbol('a').FixedSymbol(257).FixedDistance(30);
         return w.Take();
       },
       1, ""},
      {"fixed block: distance code 31 is invalid",
       [] {
         BitWriter w;
         w.Header(true, 1).FixedSymbol('a').FixedSymbol(257).FixedDistance(31);
         return w.Take();
       },
       1, ""},
      {"dynamic: HLIT 30 (287 codes) refused",
       [] { return BitWriter().Header(true, 2).Bits(30, 5).Bits(0, 5).Take(); },
       1, ""},
      {"dynamic: HLIT 31 (288 codes) refused",
       [] { return BitWriter().Header(true, 2).Bits(31, 5).Bits(0, 5).Take(); },
       1, ""},
      {"dynamic: HDIST 31 (32 codes) refused",
       [] { return BitWriter().Header(true, 2).Bits(0, 5).Bits(31, 5).Take(); },
       1, ""},
      {"dynamic: repeat code 16 first repeats length 0",
       [] {
         // 16 x6 zeros, 18 x91 zeros, 'a'(97)=1, 18 x138, 18 x20, 256=1,
         // distance 0 = 1 (a single one-bit distance code).
         BitWriter w;
         // Traced through: 16 with 3 gives 6 zeros, 18 with 80 gives 91, so 'a' at 97 gets length
         // 1. Then 138 and 20 zeros reach 255, 256 gets 1 and distance 0 gets 1, for 258 lengths
         // in all. 'a' and 256 then have the 1-bit codes 0 and 1.
         DynamicHeader(
             w, true, 257, 1, SmallClCode(),
             {{16, 3}, {18, 80}, {1, 0}, {18, 127}, {18, 9}, {1, 0}, {1, 0}});
         w.Code(0, 1).Code(0, 1).Code(1, 1);
         return w.Take();
       },
       0, "aa"},
      {"dynamic: repeat running past HLIT+HDIST lengths",
       [] {
         BitWriter w;
         // 138 + 138 + 10 = 286 lengths, which is more than the 258 that HLIT and HDIST declare.
         DynamicHeader(w, true, 257, 1, SmallClCode(),
                       {{18, 127}, {18, 127}, {17, 7}});
         return w.Take();
       },
       1, ""},
      {"dynamic: a repeat crosses into the distance lengths",
       [] {
         // 97=1, 256=2, then 16 repeats 2 for 257, d0, d1; d2=2, d3=2.
         BitWriter w;
         // The literal/length code is 97 = 0, 256 = 10, 257 = 11, and the four distance codes are
         // 00 to 11. 16 with 0 repeats length 2 three times, across 257, d0 and d1.
         DynamicHeader(w, true, 258, 4, SmallClCode(),
                       {{18, 86},
                        {1, 0},
                        {18, 127},
                        {18, 9},
                        {2, 0},
                        {16, 0},
                        {2, 0},
                        {2, 0}});
         // 'a', length 3 (257) at distance 1 (d0), end of block.
         w.Code(0, 1).Code(0b11, 2).Code(0b00, 2).Code(0b10, 2);
         return w.Take();
       },
       0, "aaaa"},
      {"dynamic: no distance codes, literals only",
       [] {
         BitWriter w;
         // 97=1, 256=1; the one distance length is 0.
         DynamicHeader(w, true, 257, 1, SmallClCode(),
                       {{18, 86}, {1, 0}, {18, 127}, {18, 9}, {1, 0}, {0, 0}});
         w.Code(0, 1).Code(0, 1).Code(1, 1);
         return w.Take();
       },
       0, "aa"},
      {"dynamic: no distance codes, the first length code fails",
       [] {
         BitWriter w;
         // 97=1, 257=1 (a length), 256=... needs three codes: 97=1,256=2,257=2
         DynamicHeader(
             w, true, 258, 1, SmallClCode(),
             {{18, 86}, {1, 0}, {18, 127}, {18, 9}, {2, 0}, {2, 0}, {0, 0}});
         // The 8 zero bits only pad the stream. The decoder fails on the length symbol before it
         // reaches them.
         w.Code(0, 1).Code(0b11, 2).Bits(0, 8);
         return w.Take();
       },
       1, ""},
      {"dynamic: incomplete distance code refused before any data",
       [] {
         BitWriter w;
         // Two distance lengths of 2 fill only half of the code space. The block is refused even
         // though the data after it uses only literals.
         DynamicHeader(
             w, true, 257, 2, SmallClCode(),
             {{18, 86}, {1, 0}, {18, 127}, {18, 9}, {1, 0}, {2, 0}, {2, 0}});
         w.Code(0, 1).Code(1, 1);
         return w.Take();
       },
       1, ""},
      {"dynamic: incomplete literal/length code refused",
       [] {
         BitWriter w;
         DynamicHeader(w, true, 257, 1, SmallClCode(),
                       {{18, 86}, {1, 0}, {18, 127}, {18, 9}, {2, 0}, {1, 0}});
         w.Code(0, 1).Code(0b10, 2);
         return w.Take();
       },
       1, ""},
      {"dynamic: over-subscribed code-length code",
       [] {
         // Three 1-bit lengths need more codes than exist. Unlike the incomplete code in the next
         // case, this stream is expected to give result 2.
         std::vector<int> cl(19, 0);
         cl[0] = cl[1] = cl[2] = 1;
         BitWriter w;
         DynamicHeader(w, true, 257, 1, cl, {});
         return w.Take();
       },
       2, ""},
      {"dynamic: incomplete code-length code refused",
       [] {
         // Lengths 1 and 2 cover three quarters of the code space, which leaves the code
         // incomplete.
         std::vector<int> cl(19, 0);
         cl[1] = 1;
         cl[2] = 2;
         BitWriter w;
         DynamicHeader(w, true, 257, 1, cl, {});
         return w.Take();
       },
       1, ""},
      {"dynamic: all literal/length lengths zero",
       [] {
         // 138 + 119 zeros cover all 257 literal/length lengths, so even the end-of-block symbol
         // has no code. Only distance 0 gets a length.
         BitWriter w;
         DynamicHeader(w, true, 257, 1, SmallClCode(),
                       {{18, 127}, {18, 108}, {1, 0}});
         w.Bits(0, 16);
         return w.Take();
       },
       1, ""},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.branch);
    const std::vector<uint8_t> stream = c.stream();
    const InflateRun fast = RunInflate(stream);
    EXPECT_FALSE(fast.threw) << fast.exception;
    EXPECT_EQ(fast.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(fast.bytes.begin(), fast.bytes.end()), c.output);
    } else {
      // A failed stream delivers nothing, not even the 'a' that was decoded before the bad length
      // code in the earlier case.
      EXPECT_TRUE(fast.bytes.empty());
    }
    EXPECT_EQ(fast, RunInflate(stream, InflatePath::kExact));
    EXPECT_EQ(fast, RunInflate(stream, InflatePath::kFastNarrow));
  }
}

// The previous pass of the window is what a distance of 32,768 reaches at
// w = 0, and what a distance past the entry's first byte copies.
TEST(InflateTest, DistanceReachingThePreviousPass) {
  // Mixing in i / 251 keeps the 32,768 bytes from repeating, so a copy from the wrong place would
  // show.
  std::vector<uint8_t> pattern(32768);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    pattern[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  BitWriter w;
  w.Stored(false, pattern).Header(true, 1);
  // Length 3 (257), distance 32768 (code 29, 13 extra bits of 8191).
  w.FixedSymbol(257).FixedDistance(29).Bits(8191, 13).FixedSymbol(256);
  const InflateRun run = RunInflate(w.Take());
  ASSERT_EQ(run.result, 0);
  std::vector<uint8_t> expected = pattern;
  expected.insert(expected.end(), pattern.begin(), pattern.begin() + 3);
  EXPECT_EQ(run.bytes, expected);

  // A source in the previous pass that ends right at the window's end, with
  // enough input behind it for the fast loop to take it.
  BitWriter at_end;
  at_end.Stored(false, pattern).Header(true, 1);
  // After 10 literals the output position is 32,778, so distance 13 starts at 32,765: the last
  // three pattern bytes, ending where the previous pass ends.
  for (int i = 0; i < 10; ++i) at_end.FixedSymbol('a');
  // Length 3 (257), distance 13 (code 7, 2 extra bits of 0).
  at_end.FixedSymbol(257).FixedDistance(7).Bits(0, 2);
  for (int i = 0; i < 40; ++i) at_end.FixedSymbol('b');
  at_end.FixedSymbol(256);
  const std::vector<uint8_t> stream = at_end.Take();
  const InflateRun end_run = RunInflate(stream);
  ASSERT_EQ(end_run.result, 0);
  expected = pattern;
  expected.insert(expected.end(), 10, 'a');
  expected.insert(expected.end(), pattern.end() - 3, pattern.end());
  expected.insert(expected.end(), 40, 'b');
  EXPECT_EQ(end_run.bytes, expected);
  EXPECT_EQ(end_run, RunInflate(stream, InflatePath::kExact));
  EXPECT_EQ(end_run, RunInflate(stream, InflatePath::kFastNarrow));

  // At the start of an entry the window holds what was there before.
  BitWriter before;
  // Fixed symbol 258 means length 4 and distance code 3 means distance 4, with nothing written
  // yet. The source therefore lies entirely in the window that RunInflate filled with 0xAB.
  before.Header(true, 1).FixedSymbol(258).FixedDistance(3).FixedSymbol(256);
  const InflateRun old = RunInflate(before.Take(), InflatePath::kFast,
                                    testing_support::kNoSizeLimit, 0xAB);
  ASSERT_EQ(old.result, 0);
  EXPECT_EQ(old.bytes, std::vector<uint8_t>(4, 0xAB));
}

// Output blocks of exactly 16,000 bytes; the size guard fails the block that
// holds the first byte too many, or reaches the caller when that byte is
// only written after the last block.
TEST(InflateTest, SizeGuardInsideAndAfterTheLastBlock) {
  std::vector<uint8_t> data(40000);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i % 253);
  }
  std::vector<uint8_t> stream;
  {
    BitWriter w;
    // The two stored blocks split the input at 35,000 bytes. The output is still cut at every
    // 16,000 bytes, independent of the input blocks.
    w.Stored(false, std::vector<uint8_t>(data.begin(), data.begin() + 35000));
    w.Stored(true, std::vector<uint8_t>(data.begin() + 35000, data.end()));
    stream = w.Take();
  }
  struct Case {
    const char* branch;
    uint32_t size;
    int result;
    bool threw;
    std::vector<uint32_t> blocks;
  };
  const Case cases[] = {
      {"exactly the size: everything written",
       40000,
       0,
       false,
       {16000, 16000, 8000}},
      {"one byte short: raised by the final flush",
       39999,
       0,
       true,
       {16000, 16000}},
      {"short inside a block: that block fails, earlier ones stay",
       31999,
       1,
       false,
       {16000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    for (InflatePath path :
         {InflatePath::kFast, InflatePath::kExact, InflatePath::kFastNarrow}) {
      // 39,999 fails only at the final flush of the 8,000-byte tail, so it throws and records two
      // blocks. 31,999 fails inside the second output block, so it returns 1 and keeps the first.
      const InflateRun run = RunInflate(stream, path, c.size);
      EXPECT_EQ(run.threw, c.threw);
      if (c.threw) {
        EXPECT_EQ(run.exception, "File is larger than uncompressed size!");
      } else {
        EXPECT_EQ(run.result, c.result);
      }
      EXPECT_EQ(run.blocks, c.blocks);
      // Whatever was delivered must be an exact prefix of the input.
      EXPECT_TRUE(std::equal(run.bytes.begin(), run.bytes.end(), data.begin()));
    }
  }
}

// An input whose reader raises, as the archive stream does when the archive
// ends early.
class ShortArchiveInput : public EntryInput {
 public:
  ShortArchiveInput(std::vector<uint8_t> data, uint32_t stated)
      : data_(std::move(data)), stated_(stated) {}
  // Remaining reports the stated size, not the bytes held, so the decoder asks for data that
  // ReadEntryData then cannot supply.
  uint64_t Remaining() const override { return stated_ - pos_; }
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(Remaining(), max));
    // The throw happens before anything is copied or pos_ moves.
    if (pos_ + n > data_.size()) {
      throw EFatalUnzipError("Premature end of file reached");
    }
    std::copy(data_.begin() + pos_, data_.begin() + pos_ + n, dest);
    pos_ += n;
    return n;
  }

 private:
  std::vector<uint8_t> data_;
  uint32_t stated_;
  uint32_t pos_ = 0;
};

TEST(InflateTest, ExceptionsInABlockBodyFailTheBlockOnly) {
  // 20,000 stored bytes: the second refill happens inside the block body.
  BitWriter body;
  body.Stored(true, std::vector<uint8_t>(20000, 'q'));
  // An empty final stored block whose header needs the second refill.
  BitWriter header;
  // 15,995 bytes plus the 5 bytes of stored header fill the first 16,000 bytes exactly, so the
  // final empty block's header starts in the second read.
  header.Stored(false, std::vector<uint8_t>(15995, 'q'));
  header.Header(true, 0);
  struct Case {
    const char* branch;
    std::vector<uint8_t> stream;
    bool threw;
  };
  const Case cases[] = {
      {"premature end inside a block body: result 1", body.Take(), false},
      {"premature end while reading a block header: raised", header.Take(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    for (InflatePath path :
         {InflatePath::kFast, InflatePath::kExact, InflatePath::kFastNarrow}) {
      DecodeState state;
      std::vector<uint8_t> first(c.stream.begin(), c.stream.begin() + 16000);
      // Only 16,000 bytes are really present, while the stated 26,000 make the decoder read again.
      // That second read throws.
      ShortArchiveInput input(first, 16000 + 10000);
      testing_support::MemoryEntryOutput output;
      state.StartEntry({0, 8, 26000, 0xFFFFFFFF}, input, output);
      // An exception during a block header reaches the caller, while the same exception in a block
      // body becomes result 1.
      if (c.threw) {
        EXPECT_THROW(InflateEntry(state, path), EFatalUnzipError);
      } else {
        EXPECT_EQ(InflateEntry(state, path), 1);
      }
    }
  }
}

// Every method-8 entry of the fixture archives (made by several encoders),
// on both paths.
TEST(InflateTest, FixtureArchives) {
  const char* archives[] = {
      "deflate_dist32768_hwzip.zip",
      "deflate_dynamic_zip9.zip",
      "deflate_fixed_huffman.zip",
      "deflate_len258_overlap_zip9.zip",
      "deflate_literals_only_zlib.zip",
      "deflate_mixed_hwzip.zip",
      "deflate_no_distance_codes_libdeflate.zip",
      "deflate_rle_zlib.zip",
      "deflate_stored_len0_flush.zip",
      "deflate_stored_level0.zip",
  };
  int entries = 0;
  for (const char* archive : archives) {
    for (const auto& e :
         testing_support::ReadZipEntries(testing_support::FixturePath(
             std::string("zip/deflate/") + archive))) {
      // Entries with other methods in these archives are skipped and not counted.
      if (e.method != 8) continue;
      SCOPED_TRACE(std::string(archive) + " " + e.name);
      const std::vector<uint8_t> expected =
          testing_support::ReadFileBytes(testing_support::FixturePath(
              std::string("zip/expected/") + archive + "/" + e.name));
      const InflateRun fast =
          RunInflate(e.data, InflatePath::kFast, e.uncompressed_size);
      ASSERT_FALSE(fast.threw) << fast.exception;
      EXPECT_EQ(fast.result, 0);
      EXPECT_TRUE(fast.bytes == expected);
      // The run's crc is the running value before the final inversion, which matches the
      // convention of AddToCrc.
      EXPECT_EQ(~fast.crc, e.crc32);
      EXPECT_EQ(fast,
                RunInflate(e.data, InflatePath::kExact, e.uncompressed_size));
      EXPECT_EQ(fast, RunInflate(e.data, InflatePath::kFastNarrow,
                                 e.uncompressed_size));
      ++entries;
    }
  }
  // The method-8 entries across all ten archives add up to 17. The count fails if a fixture goes
  // missing or is skipped.
  EXPECT_EQ(entries, 17);
}

}  // namespace
}  // namespace unzip
