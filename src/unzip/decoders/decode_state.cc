#include "unzip/decoders/decode_state.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "unzip/decoders/crc32.h"
#include "unzip/errors.h"

namespace unzip {

DecodeState::DecodeState()
    : window(std::make_unique<uint8_t[]>(kWindowAreaSize)),
      input(std::make_unique<uint8_t[]>(kIoBufferSize)),
      output(std::make_unique<uint8_t[]>(kIoBufferSize)) {}

void DecodeState::StartEntry(const EntryFacts& facts, EntryInput& in,
                             EntryOutput& out) {
  entry_ = facts;
  input_ = &in;
  output_ = &out;
  bit_count = 0;
  bit_buffer = 0;
  end_of_data = false;
  input_count = 0;
  input_pos = 0;
  output_count = 0;
  written = 0;
  crc = 0xFFFFFFFF;
  budget = facts.compressed_budget;
  uncompressed_size = static_cast<int64_t>(facts.uncompressed_size);
}

int DecodeState::NextInputByte(uint8_t& byte) {
  // The budget keeps falling past the end so that a decoder's look-ahead shows
  // in it; it stops at the floor rather than wrapping.
  if (budget <= 0) {
    if (budget > std::numeric_limits<int64_t>::min()) --budget;
    return 0;
  }
  --budget;
  if (input_count == 0) {
    input_count = input_->ReadEntryData(input.get(), kIoBlockSize);
    if (input_count == 0) return 0;
    input_pos = 0;
  }
  byte = input[input_pos++];
  --input_count;
  last_byte = byte;
  return 8;
}

void DecodeState::TopUpBitBuffer() {
  end_of_data = true;
  uint8_t byte;
  while (bit_count <= 24 && NextInputByte(byte) != 0) {
    bit_buffer |= static_cast<uint32_t>(byte) << bit_count;
    bit_count += 8;
    end_of_data = false;
  }
}

uint32_t DecodeState::TakeBits(int count) {
  if (bit_count < count) TopUpBitBuffer();
  const uint32_t value = bit_buffer & ((1u << count) - 1);
  bit_buffer >>= count;
  // Past the end the missing bits read as zeros.
  bit_count = std::max(bit_count - count, 0);
  return value;
}

void DecodeState::EnsureBits(int count, uint32_t& buffer, int& buffered) {
  while (buffered < count) {
    uint8_t ignored;
    NextInputByte(ignored);
    buffer |= static_cast<uint32_t>(last_byte) << buffered;
    buffered += 8;
  }
}

void DecodeState::CopyWindowToOutput(const uint8_t* from, std::size_t count) {
  while (count > 0) {
    // A whole block that would only pass through the output buffer is
    // written from where it is: the same bytes in the same blocks.
    if (output_count == 0 && count >= kIoBlockSize) {
      WriteBlock(from, kIoBlockSize);
      from += kIoBlockSize;
      count -= kIoBlockSize;
      continue;
    }
    const std::size_t piece = std::min(count, kIoBlockSize - output_count);
    std::memcpy(output.get() + output_count, from, piece);
    output_count += static_cast<uint32_t>(piece);
    from += piece;
    count -= piece;
    if (output_count == kIoBlockSize) WriteOutputBlock();
  }
}

void DecodeState::WriteOutputBlock() {
  if (output_count == 0) return;
  WriteBlock(output.get(), output_count);
  output_count = 0;
}

void DecodeState::WriteBlock(const uint8_t* data, uint32_t count) {
  if (uncompressed_size < output_->Position() + count) {
    throw EBiggerThanUncompressed("File is larger than uncompressed size!");
  }
  output_->Write(data, count);
  crc = AddToCrc(crc, data, count);
  written += count;
  output_->BlockWritten(count);
}

}  // namespace unzip
