#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unzip/decoders/decode_state.h"
#include "unzip/errors.h"

namespace legacy_fuzz {

// Fuzz input: 4 header bytes, then the entry's compressed data.
//   byte 0: flags (explode bits 1 and 2), the method choice (reduce) and
//           bit 7, which states a compressed size above the data's length
//   bytes 1-3: the stated uncompressed size, at most the target's bound
//              (enough to wrap its window twice)
inline constexpr std::size_t kHeaderSize = 4;

class ArrayInput : public unzip::EntryInput {
 public:
  ArrayInput(const uint8_t* data, std::size_t size)
      : data_(data), size_(static_cast<uint32_t>(size)) {}
  uint64_t Remaining() const override { return size_ - pos_; }
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(Remaining(), max));
    if (n > 0) std::memcpy(dest, data_ + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

// Keeps only the count: the size guard needs the position.
class CountingOutput : public unzip::EntryOutput {
 public:
  int64_t Position() override { return written_; }
  void Write(const uint8_t*, uint32_t count) override { written_ += count; }

 private:
  int64_t written_ = 0;
};

// Decodes one entry the way the extraction driver does. The state lives
// across inputs like an extraction run's, with a fixed filler in the window
// area so that runs stay reproducible and stale bytes are visible.
template <typename Decoder>
void DecodeOne(const uint8_t* data, std::size_t size, uint16_t method,
               uint16_t flags, uint32_t max_uncompressed, Decoder decoder) {
  if (size < kHeaderSize) return;
  static unzip::DecodeState state;
  std::memset(state.window.get(), 0xA5, unzip::kWindowAreaSize);
  unzip::EntryFacts facts;
  facts.method = method;
  facts.flags = flags;
  facts.uncompressed_size =
      (data[1] | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16) %
      (max_uncompressed + 1);
  const std::size_t body = size - kHeaderSize;
  facts.compressed_budget = static_cast<int32_t>(body);
  if (data[0] & 0x80) facts.compressed_budget += 200001;
  ArrayInput input(data + kHeaderSize, body);
  CountingOutput output;
  state.StartEntry(facts, input, output);
  try {
    decoder(state);
  } catch (const unzip::EBiggerThanUncompressed&) {
  }
}

}  // namespace legacy_fuzz
