// Deflate64: what it adds to deflate (the 64 KiB window, length symbol 285
// with 16 extra bits, distance codes 30 and 31), on hand-written streams and
// on the streams of the fixture archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoders/decoder_support.h"
#include "fakes/temp_dir.h"
#include "unzip/decoders/crc32.h"
#include "unzip/decoders/inflate.h"

namespace {

using testing_support::BitWriter;

struct Run64 {
  int result = 0;
  bool deflate64_codes = false;
  std::vector<uint8_t> bytes;
};

Run64 RunInflate64(const std::vector<uint8_t>& stream,
                   uint64_t uncompressed_size = UINT32_MAX) {
  unzip::DecodeState state;
  testing_support::MemoryEntryInput input(stream);
  testing_support::MemoryEntryOutput output;
  unzip::EntryFacts facts;
  facts.method = 9;
  facts.compressed_budget = static_cast<int64_t>(stream.size());
  facts.uncompressed_size = uncompressed_size;
  state.StartEntry(facts, input, output);
  Run64 run;
  run.result = unzip::Inflate64Entry(state, &run.deflate64_codes);
  run.bytes = output.bytes;
  return run;
}

std::vector<uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

// A stored block of `history` bytes, then a fixed block with one match of
// `length` at `distance` written with the given length symbol and extra
// bits and distance code and extra bits.
std::vector<uint8_t> MatchAfter(const std::vector<uint8_t>& history,
                                int length_symbol, uint32_t length_extra,
                                int length_extra_bits, int distance_code,
                                uint32_t distance_extra,
                                int distance_extra_bits) {
  BitWriter w;
  // A stored block holds at most 65,535 bytes.
  for (std::size_t at = 0; at < history.size(); at += 50000) {
    w.Stored(false, std::vector<uint8_t>(
                        history.begin() + static_cast<std::ptrdiff_t>(at),
                        history.begin() + static_cast<std::ptrdiff_t>(std::min(
                                              at + 50000, history.size()))));
  }
  w.Header(true, 1)
      .FixedSymbol(length_symbol)
      .Bits(length_extra, length_extra_bits)
      .FixedDistance(distance_code)
      .Bits(distance_extra, distance_extra_bits)
      .FixedSymbol(256);
  return w.Take();
}

// The bytes a match appends to `history`.
std::vector<uint8_t> Expand(std::vector<uint8_t> history, uint32_t length,
                            uint32_t distance) {
  for (uint32_t i = 0; i < length; ++i) {
    history.push_back(history[history.size() - distance]);
  }
  return history;
}

TEST(Inflate64, WhatDeflateLacks) {
  // More than the window: the matches also reach across its wrap.
  const std::vector<uint8_t> history = RandomBytes(70000, 9);
  struct Case {
    const char* what;
    int length_symbol;
    uint32_t length_extra;
    int length_extra_bits;
    int distance_code;
    uint32_t distance_extra;
    int distance_extra_bits;
    uint32_t length;
    uint32_t distance;
  };
  const Case cases[] = {
      // 3 + 65535, the longest match, over a distance of one byte: it runs
      // through the whole window and wraps it.
      {"length 285 at its longest", 285, 65535, 16, 0, 0, 0, 65538, 1},
      {"length 285 at its shortest", 285, 0, 16, 3, 0, 0, 3, 4},
      // 284 reaches 258 in Deflate64 (227 + 31), where deflate has 285.
      {"length 284 up to 258", 284, 31, 5, 0, 0, 0, 258, 1},
      {"distance code 30", 270, 1, 2, 30, 7231, 14, 24, 40000},
      {"distance code 31 at 65536", 260, 0, 0, 31, 16383, 14, 6, 65536},
      {"distance code 29 at 32768", 257, 0, 0, 29, 8191, 13, 3, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run64 run = RunInflate64(MatchAfter(
        history, c.length_symbol, c.length_extra, c.length_extra_bits,
        c.distance_code, c.distance_extra, c.distance_extra_bits));
    EXPECT_EQ(run.result, unzip::kInflateGood);
    EXPECT_EQ(run.bytes, Expand(history, c.length, c.distance));
    EXPECT_EQ(run.deflate64_codes,
              c.length_symbol == 285 || c.distance_code >= 30);
  }
}

TEST(Inflate64, DeflateRefusesWhatDeflate64Takes) {
  // Distance code 30 is an invalid code in deflate's fixed block.
  const std::vector<uint8_t> history = RandomBytes(40000, 3);
  const std::vector<uint8_t> stream = MatchAfter(history, 257, 0, 0, 30, 0, 14);
  EXPECT_EQ(RunInflate64(stream).result, unzip::kInflateGood);
  EXPECT_EQ(
      testing_support::RunInflate(stream, unzip::InflatePath::kExact).result,
      unzip::kInflateBadData);
}

TEST(Inflate64, LengthsPastTheStatedSizeFailTheEntry) {
  BitWriter w;
  w.Header(true, 1).FixedSymbol('a').FixedSymbol(285).Bits(65535, 16);
  w.FixedDistance(0).FixedSymbol(256);
  const Run64 run = RunInflate64(w.Take(), 1000);
  EXPECT_EQ(run.result, unzip::kInflateBadData);
  EXPECT_LE(run.bytes.size(), 1000u);
}

// Every Deflate64 entry of the fixtures decodes to its size and CRC-32, and
// each archive's streams use what deflate lacks somewhere.
TEST(Inflate64, FixtureStreams) {
  for (const char* archive :
       {"d64_7z_text.zip", "d64_7z_binary.zip", "d64_own_text_binary.zip"}) {
    SCOPED_TRACE(archive);
    bool any_deflate64_codes = false;
    for (const auto& entry :
         testing_support::ReadZipEntries(testing_support::FixturePath(
             std::string("zip/modern/") + archive))) {
      SCOPED_TRACE(entry.name);
      ASSERT_EQ(entry.method, 9);
      const Run64 run = RunInflate64(entry.data, entry.uncompressed_size);
      EXPECT_EQ(run.result, unzip::kInflateGood);
      EXPECT_EQ(run.bytes.size(), entry.uncompressed_size);
      EXPECT_EQ(
          ~unzip::AddToCrc(0xFFFFFFFF, run.bytes.data(), run.bytes.size()),
          entry.crc32);
      any_deflate64_codes |= run.deflate64_codes;
    }
    EXPECT_TRUE(any_deflate64_codes);
  }
}

}  // namespace
