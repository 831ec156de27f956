// Extracts the first entry of a single-entry legacy archive with the decoder
// for its method into a file: the decoders alone, with file input and output
// but without the extraction driver. Used by run.sh when no zipx is built.
//   legacy_harness ARCHIVE OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "unzip/decoders/decoders.h"
#include "unzip/errors.h"

namespace {

class FileInput : public unzip::EntryInput {
 public:
  FileInput(std::ifstream& in, uint32_t size) : in_(in), left_(size) {}
  uint64_t Remaining() const override { return left_; }
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override {
    const uint32_t n = left_ < max ? left_ : max;
    in_.read(reinterpret_cast<char*>(dest), n);
    left_ -= n;
    return static_cast<uint32_t>(in_.gcount());
  }

 private:
  std::ifstream& in_;
  uint32_t left_;
};

class FileOutput : public unzip::EntryOutput {
 public:
  explicit FileOutput(std::ofstream& out) : out_(out) {}
  int64_t Position() override { return written_; }
  void Write(const uint8_t* data, uint32_t count) override {
    out_.write(reinterpret_cast<const char*>(data), count);
    written_ += count;
  }

 private:
  std::ofstream& out_;
  int64_t written_ = 0;
};

// Reads width bytes as an unsigned little-endian number, last byte first; the bytes 50 4B 03 04
// give 0x04034B50, the local header signature checked below.
uint32_t Le(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: legacy_harness ARCHIVE OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  uint8_t header[30];
  if (!in.read(reinterpret_cast<char*>(header), 30) ||
      Le(header, 4) != 0x04034B50) {
    std::fputs("legacy_harness: no local header\n", stderr);
    return 1;
  }
  unzip::EntryFacts facts;
  // Offsets within the 30-byte local file header: flags at 6, method at 8, CRC-32 at 14,
  // compressed size at 18, uncompressed size at 22, then name and extra-field lengths at 26 and
  // 28.
  facts.flags = static_cast<uint16_t>(Le(header + 6, 2));
  facts.method = static_cast<uint16_t>(Le(header + 8, 2));
  const uint32_t crc = Le(header + 14, 4);
  facts.compressed_budget = static_cast<int32_t>(Le(header + 18, 4));
  facts.uncompressed_size = Le(header + 22, 4);
  // The entry's data follows the fixed header, the file name and the extra field; a 7-byte name
  // with no extra field puts it at offset 37.
  in.seekg(30 + Le(header + 26, 2) + Le(header + 28, 2));

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  // The input is bounded by the header's compressed size, so the decoder never reads past the
  // entry's data.
  FileInput input(in, static_cast<uint32_t>(facts.compressed_budget));
  FileOutput output(out);
  unzip::DecodeState state;
  // StartEntry binds the facts, input and output to the state, and must come before any decoder
  // runs.
  state.StartEntry(facts, input, output);
  try {
    // ZIP method numbers: 1 is shrinking, 2 to 5 are reducing, and 6 is imploding; any other
    // method is refused.
    switch (facts.method) {
      case 1:
        unzip::DecodeShrunk(state);
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        unzip::DecodeReduced(state);
        break;
      case 6:
        unzip::DecodeImploded(state);
        break;
      default:
        std::fputs("legacy_harness: not a legacy method\n", stderr);
        return 1;
    }
  } catch (const unzip::EBiggerThanUncompressed&) {
    std::fputs("legacy_harness: larger than the stated size\n", stderr);
    return 1;
  }
  // The state keeps its running CRC complemented, so it is inverted before being compared with the
  // header's.
  if (~state.crc != crc) {
    std::fputs("legacy_harness: CRC mismatch\n", stderr);
    return 1;
  }
  return 0;
}
