// Deflate64 on arbitrary streams, against inflate where the two coincide:
// a stream that uses nothing deflate lacks (length symbol 285's long form,
// distance codes 30 and 31, more than 30 distance codes) must succeed or fail
// with both, and where both succeed give the same bytes.
#include <algorithm>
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
  bool deflate64_codes = false;
  std::vector<uint8_t> bytes;
};

Run Decode(const uint8_t* data, std::size_t size, uint32_t stated,
           bool deflate64) {
  unzip::DecodeState state;
  testing_support::MemoryEntryInput input(
      std::vector<uint8_t>(data, data + size));
  testing_support::MemoryEntryOutput output;
  unzip::EntryFacts facts;
  facts.method = deflate64 ? 9 : 8;
  facts.compressed_budget = static_cast<int64_t>(size);
  facts.uncompressed_size = stated;
  state.StartEntry(facts, input, output);
  Run run;
  try {
    run.result = deflate64
                     ? unzip::Inflate64Entry(state, &run.deflate64_codes)
                     : unzip::InflateEntry(state, unzip::InflatePath::kExact);
  } catch (const std::exception&) {
    run.result = -1;
  }
  run.bytes = std::move(output.bytes);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1 << 20)) return 0;
  // The size guard bounds the output of streams that never end (and the
  // time a run takes): 160 times the input covers the seeds, small streams
  // whose matches reach 50 KB back, which the byte-wise path decodes in full.
  const auto stated = static_cast<uint32_t>(std::min(size * 160, kOutputCap));
  const Run wide = Decode(data, size, stated, true);
  if (wide.bytes.size() > stated) std::abort();
  if (wide.deflate64_codes) return 0;
  const Run plain = Decode(data, size, stated, false);
  if ((wide.result == 0) != (plain.result == 0)) std::abort();
  if (wide.result == 0 && wide.bytes != plain.bytes) std::abort();
  return 0;
}
