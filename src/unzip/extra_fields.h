#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "unzip/zip_model.h"

namespace unzip {

inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kUnicodePathExtraId = 0x7075;

// The data of the first extra-field block with this id; nothing when there
// is none or the blocks run past the field's end.
std::optional<std::string_view> FindExtraBlock(std::string_view extra,
                                               uint16_t id);

// Takes the Zip64 extended information (0x0001) into the entry: a 64-bit
// uncompressed size, compressed size and local header offset and a 32-bit
// disk number, each present only where the record holds its all-ones marker,
// in that order. `local`: a local header, which has no offset or disk.
void ApplyZip64Extra(ZipHeaderInfo& entry, std::string_view extra, bool local);

}  // namespace unzip
