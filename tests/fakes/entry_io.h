#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unzip/decoders/decode_state.h"

namespace testing_support {

// An entry's compressed bytes held in memory, handed out in refills of the
// size the decoder asks for.
class MemoryEntryInput : public unzip::EntryInput {
 public:
  explicit MemoryEntryInput(std::vector<uint8_t> data)
      : data_(std::move(data)) {}
  uint64_t Remaining() const override { return data_.size() - pos_; }
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(Remaining(), max));
    if (n > 0) std::memcpy(dest, data_.data() + pos_, n);
    pos_ += n;
    ++refills;
    refill_sizes.push_back(n);
    return n;
  }
  int refills = 0;
  std::vector<uint32_t> refill_sizes;

 private:
  std::vector<uint8_t> data_;
  std::size_t pos_ = 0;
};

// Decoded bytes collected in memory, with the size of every block written.
class MemoryEntryOutput : public unzip::EntryOutput {
 public:
  int64_t Position() override { return static_cast<int64_t>(bytes.size()); }
  void Write(const uint8_t* data, uint32_t count) override {
    bytes.insert(bytes.end(), data, data + count);
    block_sizes.push_back(count);
  }
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> block_sizes;
};

}  // namespace testing_support
