// An install record is a file anybody may have changed. The input is taken
// as a record's body, given a header and a valid CRC so that the checks behind
// the CRC are what is fuzzed: any body must decode or be refused, and one that
// decodes must encode to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "install/install_record.h"
#include "unzip/decoders/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> bytes = {'Q',  'L',  'M', 'R', 'E', 'C',
                                '\r', '\n', 1,   0,   0,   0};
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
  bytes.insert(bytes.end(), data, data + size);
  const uint32_t crc = ~unzip::AddToCrc(0xFFFFFFFF, bytes.data(), bytes.size());
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  try {
    const install::InstallRecord record = install::DecodeRecord(bytes);
    if (install::EncodeRecord(record) != bytes) std::abort();
  } catch (const install::ERecordDamaged&) {
  }
  return 0;
}
