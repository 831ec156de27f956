#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "unzip/decoders/crc32.h"

namespace testing_support {

// A zip archive written by the test itself, for cases no archiving tool
// produces: odd methods, hostile paths, chosen attributes and stamps.
// Entries are stored as given (method 0 unless said otherwise); the CRC-32 is
// computed from the data unless one is forced.
struct ZipEntrySpec {
  std::string name;  // as stored, "/" separators
  std::string data;
  uint16_t method = 0;
  uint16_t version_made_by = 20;  // host 0: DOS attributes
  uint32_t external_attributes = 0x20;
  uint32_t dos_stamp = (12u << 11) | ((40u << 9 | 1u << 5 | 1u) << 16);
  bool force_crc = false;
  uint32_t crc = 0;
};

// 2020-01-01 12:00:00 unless the entry says otherwise.
inline std::string BuildZip(const std::vector<ZipEntrySpec>& entries) {
  std::string out;
  auto put16 = [](std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  std::string central;
  for (const ZipEntrySpec& e : entries) {
    const uint32_t crc =
        e.force_crc
            ? e.crc
            : ~unzip::AddToCrc(0xFFFFFFFF,
                               reinterpret_cast<const uint8_t*>(e.data.data()),
                               e.data.size());
    const auto offset = static_cast<uint32_t>(out.size());
    const auto size = static_cast<uint32_t>(e.data.size());
    const auto name_length = static_cast<uint32_t>(e.name.size());
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put32(out, e.dos_stamp);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, name_length);
    put16(out, 0);
    out += e.name;
    out += e.data;

    put32(central, 0x02014B50);
    put16(central, e.version_made_by);
    put16(central, 20);
    put16(central, 0);
    put16(central, e.method);
    put32(central, e.dos_stamp);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, name_length);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.external_attributes);
    put32(central, offset);
    central += e.name;
  }
  const auto central_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

inline void WriteBytes(const std::filesystem::path& path,
                       const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
