/*
 * Runs hand-built compressed data through a legacy decoder as a single entry, and pulls the first
 * entry out of a real archive file. Decode fills the entry facts, binds in-memory input and output
 * to the state through StartEntry, runs the decoder, then collects the output bytes, CRC and
 * leftover budget. ReadFirstEntry reads the fixed local header fields as little-endian numbers and
 * copies the data that follows the name and extra field.
 */
#include "legacy/legacy_support.h"

#include <stdexcept>

#include "fakes/entry_io.h"
#include "fakes/file_bytes.h"
#include "unzip/decoders/decoders.h"
#include "unzip/errors.h"

namespace legacy_test {

Decoded Decode(unzip::DecodeState& state, Decoder decoder, uint16_t method,
               uint16_t flags, std::vector<uint8_t> data,
               uint32_t uncompressed_size,
               std::optional<int32_t> compressed_budget) {
  unzip::EntryFacts facts;
  facts.flags = flags;
  facts.method = method;
  // Without an explicit budget the decoder may consume exactly the data given; passing one lets a
  // test make the budget differ from the data's length.
  facts.compressed_budget =
      compressed_budget.value_or(static_cast<int32_t>(data.size()));
  facts.uncompressed_size = uncompressed_size;
  testing_support::MemoryEntryInput input(std::move(data));
  testing_support::MemoryEntryOutput output;
  state.StartEntry(facts, input, output);
  Decoded result;
  // Only the size guard is caught; any other exception leaves Decode, and when the guard fires
  // whatever reached the output is still returned.
  try {
    decoder(state);
  } catch (const unzip::EBiggerThanUncompressed&) {
    result.bigger = true;
  }
  result.bytes = std::move(output.bytes);
  // The running CRC is held complemented, so it is inverted here to compare with a stored one.
  result.crc = ~state.crc;
  result.budget = state.budget;
  return result;
}

Decoded Decode(Decoder decoder, uint16_t method, uint16_t flags,
               std::vector<uint8_t> data, uint32_t uncompressed_size) {
  // A fresh state for each call, so nothing an earlier entry left in the window can show up here.
  unzip::DecodeState state;
  return Decode(state, decoder, method, flags, std::move(data),
                uncompressed_size);
}

Decoder DecoderFor(uint16_t method) {
  switch (method) {
    case 1:
      return unzip::DecodeShrunk;
    case 2:
    case 3:
    case 4:
    case 5:
      return unzip::DecodeReduced;
    case 6:
      return unzip::DecodeImploded;
    default:
      throw std::invalid_argument("not a legacy method");
  }
}

namespace {

// Bytes are taken highest first into the shift, giving a little-endian value: bytes 0x50 0x4B at
// width 2 give 0x4B50; at() throws on a buffer too short for the field.
uint32_t Le(const std::vector<uint8_t>& b, std::size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

}  // namespace

LocalEntry ReadFirstEntry(const std::string& archive_path) {
  const std::vector<uint8_t> zip = testing_support::ReadFileBytes(archive_path);
  if (Le(zip, 0, 4) != 0x04034B50) {
    throw std::runtime_error("no local header at the start of " + archive_path);
  }
  LocalEntry e;
  e.flags = static_cast<uint16_t>(Le(zip, 6, 2));
  e.method = static_cast<uint16_t>(Le(zip, 8, 2));
  e.crc = Le(zip, 14, 4);
  const uint32_t compressed = Le(zip, 18, 4);
  e.uncompressed_size = Le(zip, 22, 4);
  const uint32_t name_length = Le(zip, 26, 2);
  const uint32_t extra_length = Le(zip, 28, 2);
  e.name.assign(zip.begin() + 30, zip.begin() + 30 + name_length);
  const std::size_t data_at = 30 + name_length + extra_length;
  if (data_at + compressed > zip.size()) {
    throw std::runtime_error("entry data runs past the end of " + archive_path);
  }
  e.data.assign(
      zip.begin() + static_cast<std::ptrdiff_t>(data_at),
      zip.begin() + static_cast<std::ptrdiff_t>(data_at + compressed));
  return e;
}

}  // namespace legacy_test
