// Streams made by zlib (a test-only reference, on the native build) decode to
// exactly their input, and the fast path matches the exact one on every
// stream, damaged ones included.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder_support.h"
#include "unzip/decoders/crc32.h"
#include "unzip/decoders/inflate.h"

namespace unzip {
namespace {

using testing_support::InflateRun;
using testing_support::RunInflate;

// Data shapes that push the encoder toward different block types: text, structured binary,
// incompressible bytes, long runs, and a mix of these.
enum class Kind { kText, kBinary, kRandom, kRuns, kMixed };

// The output depends only on kind, size and seed. Chunks are appended until size is reached and
// then the last one is trimmed, so size 0 gives an empty vector.
std::vector<uint8_t> MakeData(Kind kind, std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(size + 300);
  static const char* kWords[] = {
      "the ",   "archive ", "entry ",   "window ", "of ",     "bits ",
      "and ",   "a ",       "code\n",   "table ",  "length ", "distance ",
      "block ", "stored ",  "Huffman ", "to ",     "is ",     "in "};
  while (out.size() < size) {
    switch (kind) {
      case Kind::kText: {
        const char* w = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), w, w + std::strlen(w));
        break;
      }
      case Kind::kBinary: {
        // A multiplicative hash of the 4-byte word index. The top two bytes keep only their low
        // nibble, which leaves repeats for the encoder to find.
        const uint32_t v = static_cast<uint32_t>(out.size() / 4) * 2654435761u;
        for (int i = 0; i < 4; ++i) {
          out.push_back(
              static_cast<uint8_t>((v >> (8 * i)) & (i < 2 ? 0xFF : 0x0F)));
        }
        break;
      }
      case Kind::kRandom:
        out.push_back(static_cast<uint8_t>(rng()));
        break;
      case Kind::kRuns:
        // A run of 1 to 700 copies of one of four byte values.
        out.insert(out.end(), 1 + rng() % 700, static_cast<uint8_t>(rng() % 4));
        break;
      case Kind::kMixed: {
        // Only the first four kinds are drawn here, so kMixed never nests inside itself.
        const Kind k = static_cast<Kind>(rng() % 4);
        const auto piece =
            MakeData(k, 1 + rng() % 5000, static_cast<uint32_t>(rng()));
        out.insert(out.end(), piece.begin(), piece.end());
        break;
      }
    }
  }
  out.resize(size);
  return out;
}

struct Settings {
  int level;
  int strategy;
  int window_bits;  // negative: raw deflate
  int mem_level;
  // With flushing on, chunk lengths are drawn from 1 to n and each chunk ends in a randomly chosen
  // sync or full flush.
  int flush_every;  // 0: none; else a Z_SYNC/FULL_FLUSH every n bytes
};

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data,
                             const Settings& s, uint32_t seed) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, s.level, Z_DEFLATED, s.window_bits, s.mem_level,
                         s.strategy),
            Z_OK);
  // deflateBound assumes no flushes before Z_FINISH. The extra quarter of the input plus 1,024
  // bytes leaves room for the empty stored blocks that each flush adds.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) +
                           data.size() / 4 + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::mt19937 rng(seed);
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t n = data.size() - at;
    int flush = Z_NO_FLUSH;
    if (s.flush_every > 0) {
      n = std::min<std::size_t>(n, 1 + rng() % s.flush_every);
      flush = rng() % 2 ? Z_SYNC_FLUSH : Z_FULL_FLUSH;
    }
    z.next_in = const_cast<uint8_t*>(data.data() + at);
    z.avail_in = static_cast<uInt>(n);
    EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
    // Because the output buffer is never short, each call must take all of its input.
    EXPECT_EQ(z.avail_in, 0u);
    at += n;
  }
  // Z_FINISH has to finish within this single call, and total_out then gives the exact stream
  // length.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(InflateZlibTest, ZlibStreamsDecodeExactly) {
  // Sizes sit on both sides of the 16,000-byte output block and of the 32,768- and 65,536-byte
  // boundaries.
  const std::size_t kSizes[] = {0,     1,     2,     3,     258,
                                1000,  16000, 16001, 32767, 32768,
                                32769, 65536, 99999, 250000};
  // Window bits of -15 give raw deflate with a 32 KiB window. The -9 row with mem_level 1 uses a
  // small window and small hash, and the last two rows flush.
  const Settings kSettings[] = {
      {0, Z_DEFAULT_STRATEGY, -15, 8, 0},
      {1, Z_DEFAULT_STRATEGY, -15, 8, 0},
      {6, Z_DEFAULT_STRATEGY, -15, 8, 0},
      {9, Z_DEFAULT_STRATEGY, -15, 9, 0},
      {6, Z_FILTERED, -15, 8, 0},
      {6, Z_HUFFMAN_ONLY, -15, 8, 0},
      {6, Z_RLE, -15, 8, 0},
      {6, Z_FIXED, -15, 8, 0},
      {9, Z_FIXED, -15, 9, 0},
      {4, Z_DEFAULT_STRATEGY, -9, 1, 0},
      {6, Z_DEFAULT_STRATEGY, -15, 8, 3000},
      {1, Z_FIXED, -15, 8, 700},
  };
  const Kind kKinds[] = {Kind::kText, Kind::kBinary, Kind::kRandom, Kind::kRuns,
                         Kind::kMixed};
  uint32_t seed = 1;
  int streams = 0;
  for (Kind kind : kKinds) {
    for (std::size_t size : kSizes) {
      const std::vector<uint8_t> data = MakeData(kind, size, seed++);
      const uint32_t crc = ~AddToCrc(0xFFFFFFFF, data.data(), data.size());
      for (const Settings& s : kSettings) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) +
                     " size " + std::to_string(size) + " level " +
                     std::to_string(s.level) + " strategy " +
                     std::to_string(s.strategy) + " flush " +
                     std::to_string(s.flush_every));
        const std::vector<uint8_t> stream = Deflate(data, s, seed);
        const InflateRun fast = RunInflate(stream, InflatePath::kFast,
                                           static_cast<uint32_t>(data.size()));
        ASSERT_FALSE(fast.threw) << fast.exception;
        ASSERT_EQ(fast.result, 0);
        ASSERT_TRUE(fast.bytes == data);
        ASSERT_EQ(~fast.crc, crc);
        // The whole stream is read, and the look-ahead of the last code
        // reaches at most two bytes past it.
        ASSERT_LE(fast.budget, 0);
        ASSERT_GE(fast.budget, -2);
        // The exact and narrow paths are compared for every setting up to 32,769 bytes, and above
        // that only at level 6.
        if (size <= 32769 || s.level == 6) {
          ASSERT_EQ(fast, RunInflate(stream, InflatePath::kExact,
                                     static_cast<uint32_t>(data.size())));
          ASSERT_EQ(fast, RunInflate(stream, InflatePath::kFastNarrow,
                                     static_cast<uint32_t>(data.size())));
        }
        ++streams;
      }
    }
  }
  // 5 kinds times 14 sizes times 12 settings gives 840 streams.
  EXPECT_EQ(streams, 5 * 14 * 12);
}

// Damaged streams: flipped bits, cut ends, trailing bytes, too small a
// stated size. Whatever the outcome, the fast path's is the exact path's,
// down to the budget, the refills and the blocks written.
TEST(InflateZlibTest, FastPathMatchesExactPathOnDamagedStreams) {
  // The fixed seed makes every round, and any failure, the same from run to run.
  std::mt19937 rng(20261213);
  const Settings kSettings[] = {{6, Z_DEFAULT_STRATEGY, -15, 8, 0},
                                {1, Z_FIXED, -15, 8, 0},
                                {9, Z_HUFFMAN_ONLY, -15, 8, 0},
                                {0, Z_DEFAULT_STRATEGY, -15, 8, 0}};
  int differing = 0;
  for (int round = 0; round < 400; ++round) {
    const Kind kind = static_cast<Kind>(rng() % 5);
    // One round in three uses data under 2,000 bytes, and the rest go up to 120,000.
    const std::size_t size = rng() % 3 == 0 ? rng() % 2000 : rng() % 120000;
    const std::vector<uint8_t> data =
        MakeData(kind, size, static_cast<uint32_t>(rng()));
    std::vector<uint8_t> stream =
        Deflate(data, kSettings[rng() % 4], static_cast<uint32_t>(rng()));
    // Up to three single-bit flips, then sometimes a cut at a random length and sometimes up to 39
    // trailing 0x5A bytes.
    const int flips = static_cast<int>(rng() % 4);
    for (int i = 0; i < flips && !stream.empty(); ++i) {
      stream[rng() % stream.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    if (rng() % 3 == 0 && !stream.empty()) stream.resize(rng() % stream.size());
    if (rng() % 4 == 0) stream.insert(stream.end(), rng() % 40, 0x5A);
    // A stream that lost its last block decodes the filler until the size
    // guard stops it, so the stated size bounds every run.
    const uint32_t stated = static_cast<uint32_t>(
        rng() % 4 == 0 ? rng() % (size + 1) : size + 70000);
    // The fill byte prefills the window, so a damaged distance that reaches before the entry's
    // first byte copies the same value on every path.
    const uint8_t fill = static_cast<uint8_t>(rng());
    SCOPED_TRACE("round " + std::to_string(round));
    const InflateRun fast =
        RunInflate(stream, InflatePath::kFast, stated, fill);
    const InflateRun exact =
        RunInflate(stream, InflatePath::kExact, stated, fill);
    // The fields are compared one by one first so that a failure names the field. The whole value
    // is compared after that.
    ASSERT_EQ(fast.result, exact.result);
    ASSERT_EQ(fast.threw, exact.threw);
    ASSERT_EQ(fast.budget, exact.budget);
    ASSERT_EQ(fast.refills, exact.refills);
    ASSERT_EQ(fast.blocks, exact.blocks);
    ASSERT_TRUE(fast == exact);
    ASSERT_TRUE(RunInflate(stream, InflatePath::kFastNarrow, stated, fill) ==
                exact);
    // This counts the rounds whose outcome is anything other than a clean decode of the original
    // data.
    if (!(fast.result == 0 && !fast.threw && fast.bytes == data)) ++differing;
  }
  // The damage must actually have reached the decoder's error paths.
  EXPECT_GT(differing, 100);
}

}  // namespace
}  // namespace unzip
