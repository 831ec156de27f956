#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "unzip/decoders/crc32.h"

namespace testing_support {

// Bit-exact zip records for hand-built archives, for cases no archiving tool
// produces: odd methods, hostile paths, chosen attributes and stamps. Fields
// are written as given, so a test can state a wrong value on purpose; only an
// unstated CRC-32 is the data's own.
struct ZipEntrySpec {
  std::string name;  // stored bytes, "/" separators
  std::string data;  // stored as is, whatever the method says
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t version_made_by = 0x031E;  // Unix, 3.0
  uint32_t stamp = 0x58216000;        // 2024-01-01 12:00:00
  std::optional<uint32_t> crc{};
  uint32_t external = 0x20;
  uint16_t disk = 0;
  std::string extra{};
  std::string comment{};
};

inline uint32_t EntryCrc(const ZipEntrySpec& e) {
  if (e.crc) return *e.crc;
  return ~unzip::AddToCrc(0xFFFFFFFF,
                          reinterpret_cast<const uint8_t*>(e.data.data()),
                          e.data.size());
}

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The run of fields a local header and its central record have in common,
// from the version needed to extract to the extra field's length.
inline void PutSharedFields(std::string& out, const ZipEntrySpec& e) {
  Put16(out, 20);
  Put16(out, e.flags);
  Put16(out, e.method);
  Put32(out, e.stamp);
  Put32(out, EntryCrc(e));
  Put32(out, static_cast<uint32_t>(e.data.size()));
  Put32(out, static_cast<uint32_t>(e.data.size()));
  Put16(out, static_cast<uint32_t>(e.name.size()));
  Put16(out, static_cast<uint32_t>(e.extra.size()));
}

// Local header, name, extra field and data.
inline std::string LocalEntry(const ZipEntrySpec& e) {
  std::string out = "PK\x03\x04";
  PutSharedFields(out, e);
  return out + e.name + e.extra + e.data;
}

inline std::string CentralRecord(const ZipEntrySpec& e, uint32_t local_offset) {
  std::string out = "PK\x01\x02";
  Put16(out, e.version_made_by);
  PutSharedFields(out, e);
  Put16(out, static_cast<uint32_t>(e.comment.size()));
  Put16(out, e.disk);
  Put16(out, 0);
  Put32(out, e.external);
  Put32(out, local_offset);
  return out + e.name + e.extra + e.comment;
}

struct EndSpec {
  uint16_t this_disk = 0;
  uint16_t central_disk = 0;
  uint16_t entries = 0;
  uint32_t central_size = 0;
  uint32_t central_offset = 0;
  std::string comment;
};

inline std::string EndRecord(const EndSpec& e) {
  std::string out = "PK\x05\x06";
  Put16(out, e.this_disk);
  Put16(out, e.central_disk);
  Put16(out, e.entries);
  Put16(out, e.entries);
  Put32(out, e.central_size);
  Put32(out, e.central_offset);
  Put16(out, static_cast<uint32_t>(e.comment.size()));
  return out + e.comment;
}

struct ZipLayout {
  std::string stub;                // bytes in front of the archive
  bool offsets_count_stub = true;  // false: offsets as if there were no stub
  std::vector<int> central_order;  // empty: the order of the entries
  std::string comment;
};

inline std::string BuildZip(const std::vector<ZipEntrySpec>& entries,
                            const ZipLayout& layout = {}) {
  std::string out = layout.stub;
  const uint32_t shift =
      layout.offsets_count_stub ? 0 : static_cast<uint32_t>(layout.stub.size());
  std::vector<uint32_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(static_cast<uint32_t>(out.size()) - shift);
    out += LocalEntry(e);
  }
  std::vector<int> order = layout.central_order;
  if (order.empty()) {
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
      order.push_back(i);
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size()) - shift;
  std::string central;
  for (int i : order) {
    central += CentralRecord(entries[static_cast<std::size_t>(i)],
                             offsets[static_cast<std::size_t>(i)]);
  }
  out += central;
  EndSpec end;
  end.entries = static_cast<uint16_t>(order.size());
  end.central_size = static_cast<uint32_t>(central.size());
  end.central_offset = central_offset;
  end.comment = layout.comment;
  return out + EndRecord(end);
}

inline void WriteBytes(const std::filesystem::path& path,
                       const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
