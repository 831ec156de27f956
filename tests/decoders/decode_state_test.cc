#include "unzip/decoders/decode_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/entry_io.h"
#include "unzip/decoders/crc32.h"
#include "unzip/decoders/decoders.h"
#include "unzip/errors.h"

namespace unzip {
namespace {

using testing_support::MemoryEntryInput;
using testing_support::MemoryEntryOutput;

TEST(Crc32Test, CheckValueAndSteps) {
  const std::string digits = "123456789";
  const auto* data = reinterpret_cast<const uint8_t*>(digits.data());
  EXPECT_EQ(~AddToCrc(0xFFFFFFFF, data, digits.size()), 0xCBF43926u);
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : digits) crc = CrcStep(crc, b);
  EXPECT_EQ(~crc, 0xCBF43926u);
  // Every length and alignment of the word-at-a-time path agrees with the
  // byte step.
  std::vector<uint8_t> bytes(3000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  }
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t n = 0; n + start <= bytes.size(); n += n < 300 ? 1 : 97) {
      uint32_t slow = 0x12345678;
      for (std::size_t i = 0; i < n; ++i)
        slow = CrcStep(slow, bytes[start + i]);
      ASSERT_EQ(AddToCrc(0x12345678, bytes.data() + start, n), slow);
    }
  }
}

struct Entry {
  DecodeState state;
  MemoryEntryInput input;
  MemoryEntryOutput output;
  Entry(std::vector<uint8_t> data, uint32_t uncompressed, int32_t budget = -1)
      : input(data) {
    EntryFacts facts;
    facts.compressed_budget =
        budget < 0 ? static_cast<int32_t>(data.size()) : budget;
    facts.uncompressed_size = uncompressed;
    state.StartEntry(facts, input, output);
  }
};

TEST(DecodeStateTest, NextInputByteRefillsAndBudget) {
  std::vector<uint8_t> data(40000);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i);
  }
  Entry e(data, 0);
  uint8_t b = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    ASSERT_EQ(e.state.NextInputByte(b), 8);
    ASSERT_EQ(b, data[i]);
  }
  EXPECT_EQ(e.input.refill_sizes, (std::vector<uint32_t>{16000, 16000, 8000}));
  // Past the end: 0, the byte and the last byte unchanged, the budget
  // keeps falling.
  b = 0x77;
  EXPECT_EQ(e.state.NextInputByte(b), 0);
  EXPECT_EQ(e.state.NextInputByte(b), 0);
  EXPECT_EQ(b, 0x77);
  EXPECT_EQ(e.state.last_byte, data.back());
  EXPECT_EQ(e.state.budget, -2);
  EXPECT_EQ(e.input.refills, 3);

  // No compressed bytes at all: nothing is read.
  Entry empty({}, 0);
  EXPECT_EQ(empty.state.NextInputByte(b), 0);
  EXPECT_EQ(empty.input.refills, 0);
}

TEST(DecodeStateTest, BitReaders) {
  Entry e({0xA5, 0x3C, 0xFF}, 0);
  // TakeBits: low bits first, across bytes; past the end zeros come in.
  EXPECT_EQ(e.state.TakeBits(4), 0x5u);
  EXPECT_EQ(e.state.TakeBits(8), 0xCAu);
  EXPECT_EQ(e.state.TakeBits(12), 0xFF3u);
  EXPECT_FALSE(e.state.end_of_data);
  EXPECT_EQ(e.state.TakeBits(8), 0u);
  EXPECT_TRUE(e.state.end_of_data);

  // EnsureBits repeats the last byte delivered once the data is used up.
  Entry f({0x12}, 0);
  uint32_t buffer = 0;
  int count = 0;
  f.state.EnsureBits(16, buffer, count);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(buffer, 0x1212u);
  DecodeState::DropBits(4, buffer, count);
  EXPECT_EQ(buffer, 0x121u);
  EXPECT_EQ(count, 12);
}

// One byte too many raises at the flush of the block that holds it; the
// blocks before it stay written and counted in the CRC.
TEST(DecodeStateTest, SizeGuardAtTheFlush) {
  struct Case {
    const char* branch;
    uint32_t size;
    bool raises;
    std::vector<uint32_t> blocks;
  };
  const Case cases[] = {
      {"exactly the size", 40000, false, {16000, 16000, 8000}},
      {"one byte more than the size", 39999, true, {16000, 16000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    Entry e({}, c.size);
    std::vector<uint8_t> bytes(40000, 'x');
    if (c.raises) {
      EXPECT_THROW(
          {
            e.state.CopyWindowToOutput(bytes.data(), bytes.size());
            e.state.WriteOutputBlock();
          },
          EBiggerThanUncompressed);
      EXPECT_EQ(e.state.output_count, 8000u);
    } else {
      e.state.CopyWindowToOutput(bytes.data(), bytes.size());
      e.state.WriteOutputBlock();
      EXPECT_EQ(e.state.output_count, 0u);
    }
    EXPECT_EQ(e.output.block_sizes, c.blocks);
    const auto written = static_cast<int64_t>(e.output.bytes.size());
    EXPECT_EQ(e.state.written, written);
    EXPECT_EQ(e.state.crc, AddToCrc(0xFFFFFFFF, e.output.bytes.data(),
                                    e.output.bytes.size()));
  }
}

TEST(DecodeStateTest, PutOutputByteFlushesFullBlocks) {
  Entry e({}, 0xFFFFFFFF);
  for (int i = 0; i < 16001; ++i)
    e.state.PutOutputByte(static_cast<uint8_t>(i));
  EXPECT_EQ(e.output.block_sizes, std::vector<uint32_t>{16000});
  EXPECT_EQ(e.state.output_count, 1u);
}

// Stored entries go out in chunks of 16,000 bytes, whatever their stated
// uncompressed size says; an empty one writes nothing.
TEST(CopyStoredTest, ChunksAndSizes) {
  std::vector<uint8_t> data(40000);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 3);
  }
  Entry e(data, 40000);
  CopyStored(e.state);
  EXPECT_EQ(e.output.block_sizes, (std::vector<uint32_t>{16000, 16000, 8000}));
  EXPECT_EQ(e.input.refill_sizes, (std::vector<uint32_t>{16000, 16000, 8000}));
  EXPECT_TRUE(e.output.bytes == data);
  EXPECT_EQ(~e.state.crc, ~AddToCrc(0xFFFFFFFF, data.data(), data.size()));

  Entry empty({}, 0);
  CopyStored(empty.state);
  EXPECT_TRUE(empty.output.block_sizes.empty());
  EXPECT_EQ(~empty.state.crc, 0u);

  Entry longer(data, 39999);
  EXPECT_THROW(CopyStored(longer.state), EBiggerThanUncompressed);
  EXPECT_EQ(longer.output.block_sizes, (std::vector<uint32_t>{16000, 16000}));
}

}  // namespace
}  // namespace unzip
