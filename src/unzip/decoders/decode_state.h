#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace unzip {

inline constexpr std::size_t kWindowAreaSize = 32780;
inline constexpr std::size_t kIoBlockSize = 16000;  // refills and output blocks
inline constexpr std::size_t kIoBufferSize = kIoBlockSize + 1;

// Where an entry's compressed bytes come from. The zip reader implements it:
// it lets window messages run, reads from the archive (moving on to the next
// part of a multi-part set), raises EFatalUnzipError on a premature end, and
// deciphers encrypted entries.
class EntryInput {
 public:
  virtual ~EntryInput() = default;
  // Bytes of the entry's data not yet handed out.
  virtual uint64_t Remaining() const = 0;
  // Hands out min(Remaining(), max) bytes into dest and returns that count.
  virtual uint32_t ReadEntryData(uint8_t* dest, uint32_t max) = 0;
};

// Where decoded bytes go: the entry's output file and the run's progress.
class EntryOutput {
 public:
  virtual ~EntryOutput() = default;
  // The output file's current position.
  virtual int64_t Position() = 0;
  virtual void Write(const uint8_t* data, uint32_t count) = 0;
  // Called after every block written, for the progress hooks.
  virtual void BlockWritten(uint32_t /*count*/) {}
};

// What the decoders need to know about the entry being decoded.
struct EntryFacts {
  uint16_t flags = 0;   // general purpose flags (bits 1, 2: explode options)
  uint16_t method = 0;  // compression method (2..5: reduce factor 1..4)
  int64_t compressed_budget = 0;  // compressed bytes, less an encryption header
  uint64_t uncompressed_size = 0;  // as stored
};

// The state one extraction run shares among the decoders. The three work
// buffers are allocated once per run; StartEntry resets the counters.
class DecodeState {
 public:
  DecodeState();
  DecodeState(const DecodeState&) = delete;
  DecodeState& operator=(const DecodeState&) = delete;

  void StartEntry(const EntryFacts& facts, EntryInput& input,
                  EntryOutput& output);

  // Byte input with the compressed budget: 8 and the byte, or 0 at the end of
  // the entry's data (the byte and last_byte are then unchanged).
  int NextInputByte(uint8_t& byte);
  // Unshrink's and unreduce's bit reader, on bit_buffer and bit_count.
  void TopUpBitBuffer();
  uint32_t TakeBits(int count);
  // Inflate's and explode's bit reader, on the caller's own buffer: past the
  // end of the data it repeats the last byte delivered.
  void EnsureBits(int count, uint32_t& buffer, int& buffered);
  static void DropBits(int count, uint32_t& buffer, int& buffered) {
    buffer >>= count;
    buffered -= count;
  }

  void PutOutputByte(uint8_t byte) {
    output[output_count++] = byte;
    if (output_count == kIoBlockSize) WriteOutputBlock();
  }
  // Appends `count` bytes from `from` to the output, flushing full blocks.
  void CopyWindowToOutput(const uint8_t* from, std::size_t count);
  // Flushes the output buffer: size guard, write, CRC, progress.
  void WriteOutputBlock();

  const EntryFacts& entry() const { return entry_; }
  EntryInput& entry_input() { return *input_; }

  // Work buffers, owned for the whole run.
  std::unique_ptr<uint8_t[]> window;  // 32,780 bytes; each decoder's own layout
  std::unique_ptr<uint8_t[]> input;   // 16,001 bytes; the first 16,000 used
  std::unique_ptr<uint8_t[]> output;  // 16,001 bytes; the first 16,000 used

  uint32_t input_count = 0;       // bytes of `input` not yet delivered
  uint32_t input_pos = 0;         // next byte of `input` to deliver
  uint8_t last_byte = 0;          // the byte NextInputByte delivered last
  int64_t budget = 0;             // compressed bytes the decoder may still take
  uint32_t bit_buffer = 0;        // unused bits, least significant first
  int bit_count = 0;              // valid bits in bit_buffer
  bool end_of_data = false;       // TopUpBitBuffer could not add a byte
  uint32_t output_count = 0;      // bytes waiting in `output`, 0..16,000
  int64_t uncompressed_size = 0;  // the entry's stated size
  int64_t written = 0;            // bytes of the entry written so far
  uint32_t crc = 0xFFFFFFFF;      // running CRC-32 of the bytes written

 private:
  // WriteOutputBlock for a block held elsewhere, with the output buffer
  // empty.
  void WriteBlock(const uint8_t* data, uint32_t count);

  EntryFacts entry_;
  EntryInput* input_ = nullptr;
  EntryOutput* output_ = nullptr;
};

}  // namespace unzip
