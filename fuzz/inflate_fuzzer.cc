// DecodeDeflated on arbitrary raw deflate streams, checked two ways: wherever
// zlib decodes the stream completely, ours yields the same bytes; and on
// every stream the fast path, with either width of bit buffer, leaves exactly
// what the exact path leaves.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fakes/entry_io.h"
#include "unzip/decoders/decode_state.h"
#include "unzip/decoders/inflate.h"

namespace {

constexpr std::size_t kOutputCap = 1 << 20;

struct Run {
  int result = -1;  // -1: an exception reached the caller
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> blocks;
  std::vector<uint32_t> refills;
  int64_t budget = 0;
  uint8_t last_byte = 0;
  uint32_t crc = 0;
  bool operator==(const Run&) const = default;
};

Run Decode(const uint8_t* data, std::size_t size, uint32_t stated,
           unzip::InflatePath path) {
  unzip::DecodeState state;
  testing_support::MemoryEntryInput input(
      std::vector<uint8_t>(data, data + size));
  testing_support::MemoryEntryOutput output;
  unzip::EntryFacts facts;
  facts.method = 8;
  facts.compressed_budget = static_cast<int32_t>(size);
  facts.uncompressed_size = stated;
  state.StartEntry(facts, input, output);
  Run run;
  try {
    run.result = unzip::InflateEntry(state, path);
  } catch (const std::exception&) {
    run.result = -1;
  }
  run.bytes = std::move(output.bytes);
  run.blocks = std::move(output.block_sizes);
  run.refills = std::move(input.refill_sizes);
  run.budget = state.budget;
  run.last_byte = state.last_byte;
  run.crc = state.crc;
  return run;
}

// zlib's complete decoding of the stream, or false.
bool ZlibInflate(const uint8_t* data, std::size_t size,
                 std::vector<uint8_t>& out) {
  static std::vector<uint8_t> buffer(kOutputCap);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = buffer.data();
  z.avail_out = static_cast<uInt>(buffer.size());
  const int rc = inflate(&z, Z_FINISH);
  out.assign(buffer.begin(), buffer.begin() + z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> expected;
  const bool zlib_ok = ZlibInflate(data, size, expected);
  // The size guard bounds the output of streams that never end.
  const uint32_t stated =
      zlib_ok ? static_cast<uint32_t>(expected.size())
              : static_cast<uint32_t>(size * 8 < kOutputCap ? size * 8
                                                            : kOutputCap);
  const Run fast = Decode(data, size, stated, unzip::InflatePath::kFast);
  if (zlib_ok && (fast.result != 0 || fast.bytes != expected)) std::abort();
  const Run exact = Decode(data, size, stated, unzip::InflatePath::kExact);
  if (!(fast == exact)) std::abort();
  const Run narrow =
      Decode(data, size, stated, unzip::InflatePath::kFastNarrow);
  if (!(narrow == exact)) std::abort();
  return 0;
}
