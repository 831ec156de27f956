#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/bit_writer.h"
#include "fakes/entry_io.h"
#include "fakes/file_bytes.h"
#include "unzip/decoders/decode_state.h"
#include "unzip/decoders/inflate.h"

namespace testing_support {

// A deflate stream written bit by bit; prefix codes go in most significant
// bit first.
class BitWriter : public LsbBitWriter<BitWriter> {
 public:
  // Fixed-code symbols: literal/length 0..287 and distance codes 0..31.
  BitWriter& FixedSymbol(int symbol);
  BitWriter& FixedDistance(int code) { return Code(code, 5); }
  // A block header: last-block flag and type.
  BitWriter& Header(bool last, int type) {
    return Bits(last ? 1 : 0, 1).Bits(type, 2);
  }
  // A whole stored block with these bytes.
  BitWriter& Stored(bool last, const std::vector<uint8_t>& data);
};

std::vector<uint8_t> FromHex(const std::string& hex);
std::vector<uint8_t> FromText(const std::string& text);

// Everything a run of the decoder leaves that can be observed.
struct InflateRun {
  int result = 0;
  bool threw = false;
  std::string exception;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> blocks;
  std::vector<uint32_t> refills;
  int64_t budget = 0;
  uint8_t last_byte = 0;
  uint32_t crc = 0;
  int64_t written = 0;
  bool operator==(const InflateRun&) const = default;
};

inline constexpr uint32_t kNoSizeLimit = 0xFFFFFFFF;

// Runs InflateEntry over `stream` as one entry's compressed data. The window
// area starts filled with `window_fill`.
InflateRun RunInflate(const std::vector<uint8_t>& stream,
                      unzip::InflatePath path = unzip::InflatePath::kFast,
                      uint32_t uncompressed_size = kNoSizeLimit,
                      uint8_t window_fill = 0);

// One entry of a zip archive on disk, as its central directory tells it.
struct ZipEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dos_date_time = 0;  // time low, date high
  uint32_t crc32 = 0;
  uint32_t uncompressed_size = 0;
  std::vector<uint8_t> data;  // compressed bytes, encryption header included
};
std::vector<ZipEntry> ReadZipEntries(const std::string& path);

}  // namespace testing_support
