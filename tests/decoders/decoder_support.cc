/*
 * Provides shared decoder-test helpers: a BitWriter that emits deflate fixed-code symbols and
 * stored blocks, and hex and text to byte conversion. RunInflate drives one entry through
 * InflateEntry over in-memory input and output and gathers every observable result into an
 * InflateRun. ReadZipEntries walks an archive's central directory to pull out each entry's facts
 * and raw data.
 */
#include "decoder_support.h"

#include <algorithm>

namespace testing_support {

BitWriter& BitWriter::FixedSymbol(int symbol) {
  // Fixed codes follow RFC 1951: 0-143 take 8 bits from 0x30, 144-255 take 9 bits from 0x190,
  // 256-279 take 7 bits from 0 and 280-287 take 8 bits from 0xC0; symbol 200 writes 0x1C8 in 9
  // bits.
  if (symbol < 144) return Code(0x30 + symbol, 8);
  if (symbol < 256) return Code(0x190 + symbol - 144, 9);
  if (symbol < 280) return Code(symbol - 256, 7);
  return Code(0xC0 + symbol - 280, 8);
}

BitWriter& BitWriter::Stored(bool last, const std::vector<uint8_t>& data) {
  // A stored block is the header with type 0, then padding to a byte boundary before LEN and its
  // one's complement NLEN; 5 bytes write 0x0005 then 0xFFFA.
  Header(last, 0).AlignToByte();
  const auto n = static_cast<uint32_t>(data.size());
  Bits(n, 16).Bits(~n & 0xFFFF, 16);
  for (uint8_t b : data) Byte(b);
  return *this;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      // Anything not a hex digit is skipped, so spaces and separators are allowed; a final
      // unpaired digit is dropped, so "a1 b" gives {0xA1}.
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::vector<uint8_t> FromText(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

InflateRun RunInflate(const std::vector<uint8_t>& stream,
                      unzip::InflatePath path, uint32_t uncompressed_size,
                      uint8_t window_fill) {
  unzip::DecodeState state;
  std::fill(state.window.get(), state.window.get() + unzip::kWindowAreaSize,
            window_fill);
  MemoryEntryInput input(stream);
  MemoryEntryOutput output;
  unzip::EntryFacts facts;
  // Method 8 is deflate; the budget is the whole stream.
  facts.method = 8;
  facts.compressed_budget = static_cast<int32_t>(stream.size());
  facts.uncompressed_size = uncompressed_size;
  state.StartEntry(facts, input, output);
  InflateRun run;
  // A throw is recorded, not propagated, and the output, refills and state below are still
  // collected, so partial results of a failing stream can be compared.
  try {
    run.result = unzip::InflateEntry(state, path);
  } catch (const std::exception& e) {
    run.threw = true;
    run.exception = e.what();
  }
  run.bytes = output.bytes;
  run.blocks = output.block_sizes;
  run.refills = input.refill_sizes;
  run.budget = state.budget;
  run.last_byte = state.last_byte;
  run.crc = state.crc;
  run.written = state.written;
  return run;
}

namespace {
uint32_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  return b.at(at) | (b.at(at + 1) << 8);
}
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}
}  // namespace

std::vector<ZipEntry> ReadZipEntries(const std::string& path) {
  const std::vector<uint8_t> zip = ReadFileBytes(path);
  // The end-of-central-directory record is at least 22 bytes, so the search starts there and moves
  // back until its signature, skipping any archive comment.
  std::size_t end = zip.size() - 22;
  while (Get32(zip, end) != 0x06054B50) --end;
  // Offset 10 of that record holds the total entry count and offset 16 the start of the central
  // directory.
  const uint32_t count = Get16(zip, end + 10);
  std::size_t at = Get32(zip, end + 16);
  std::vector<ZipEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    ZipEntry e;
    e.flags = static_cast<uint16_t>(Get16(zip, at + 8));
    e.method = static_cast<uint16_t>(Get16(zip, at + 10));
    e.dos_date_time = Get32(zip, at + 12);
    e.crc32 = Get32(zip, at + 16);
    const uint32_t compressed = Get32(zip, at + 20);
    e.uncompressed_size = Get32(zip, at + 24);
    const uint32_t name_length = Get16(zip, at + 28);
    const uint32_t extra_length = Get16(zip, at + 30);
    const uint32_t comment_length = Get16(zip, at + 32);
    const uint32_t local = Get32(zip, at + 42);
    e.name.assign(zip.begin() + at + 46, zip.begin() + at + 46 + name_length);
    // Data follows the 30-byte local header and that header's own name and extra fields, whose
    // lengths can differ from the central directory's.
    const std::size_t data =
        local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    e.data.assign(zip.begin() + data, zip.begin() + data + compressed);
    entries.push_back(std::move(e));
    // Each central directory record is 46 fixed bytes plus its name, extra and comment.
    at += 46 + name_length + extra_length + comment_length;
  }
  return entries;
}

}  // namespace testing_support
