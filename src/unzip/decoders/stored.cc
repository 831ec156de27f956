#include <algorithm>
#include <cstdint>

#include "unzip/decoders/decoders.h"

namespace unzip {

// Stored data goes straight from the archive into the output buffer and out
// from there: neither the input buffer nor the budget is involved, and the
// entry's compressed size alone says how much is copied.
void CopyStored(DecodeState& state) {
  EntryInput& input = state.entry_input();
  while (input.Remaining() > 0) {
    const auto wanted = static_cast<uint32_t>(
        std::min<uint64_t>(input.Remaining(), kIoBlockSize));
    const uint32_t got = input.ReadEntryData(state.output.get(), wanted);
    if (got == 0) break;
    state.output_count = got;
    state.WriteOutputBlock();
  }
}

}  // namespace unzip
