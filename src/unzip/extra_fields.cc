#include "unzip/extra_fields.h"

#include <cstdint>
#include <type_traits>

namespace unzip {
namespace {

uint16_t Get16(std::string_view p, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) |
                               (static_cast<uint8_t>(p[at + 1]) << 8));
}

uint64_t GetLittleEndian(std::string_view p, std::size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value =
        (value << 8) | static_cast<uint8_t>(p[at + static_cast<unsigned>(i)]);
  }
  return value;
}

}  // namespace

std::optional<std::string_view> FindExtraBlock(std::string_view extra,
                                               uint16_t id) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t block_id = Get16(extra, at);
    const std::size_t size = Get16(extra, at + 2);
    if (at + 4 + size > extra.size()) return std::nullopt;
    if (block_id == id) return extra.substr(at + 4, size);
    at += 4 + size;
  }
  return std::nullopt;
}

void ApplyZip64Extra(ZipHeaderInfo& entry, std::string_view extra, bool local) {
  const std::optional<std::string_view> block =
      FindExtraBlock(extra, kZip64ExtraId);
  if (!block) return;
  std::size_t at = 0;
  // A field is read only when the block still holds all of it: a short
  // block leaves the record's own value.
  const auto take = [&](auto& field, int bytes) {
    if (at + static_cast<std::size_t>(bytes) > block->size()) return;
    field = static_cast<std::remove_reference_t<decltype(field)>>(
        GetLittleEndian(*block, at, bytes));
    at += static_cast<std::size_t>(bytes);
  };
  const bool sizes_marked = entry.uncompressed_size == UINT32_MAX ||
                            entry.compressed_size == UINT32_MAX;
  // A local header carries both sizes once either needs the field.
  if (entry.uncompressed_size == UINT32_MAX || (local && sizes_marked)) {
    take(entry.uncompressed_size, 8);
  }
  if (entry.compressed_size == UINT32_MAX || (local && sizes_marked)) {
    take(entry.compressed_size, 8);
  }
  if (local) return;
  if (entry.relative_offset == UINT32_MAX) {
    // An offset no file reaches would turn negative in the signed field.
    uint64_t offset = UINT32_MAX;
    take(offset, 8);
    if (offset <= static_cast<uint64_t>(INT64_MAX)) {
      entry.relative_offset = static_cast<int64_t>(offset);
    }
  }
  if (entry.disk_number_start == UINT16_MAX) take(entry.disk_number_start, 4);
}

}  // namespace unzip
