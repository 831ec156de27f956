#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace unzip {

// The code page of stored names that carry neither the UTF-8 flag nor a
// Unicode path field: the archive's OEM code page, which the archive itself
// does not record.
enum class NameCodePage : uint16_t {
  kOem866 = 866,  // the default: archives made on Russian systems
  kAnsi1251 = 1251,
  kUtf8 = 65001,
};

// The code page named by `text` ("866", "cp866", "1251", "utf-8", ...), or
// nothing when it is not one the reader knows.
std::optional<NameCodePage> ParseNameCodePage(std::string_view text);

// An entry's stored path as code page 1251 text with "\" separators.
// General-purpose flag bit 11 says the stored bytes are UTF-8; otherwise a
// Unicode path extra field (0x7075) whose CRC-32 matches the stored bytes
// gives the name in UTF-8; otherwise the bytes are in `oem`. A character
// 1251 lacks is kept as the platform's foreign sequence
// (platform::Utf8ToCp1251Keeping); a broken UTF-8 sequence becomes "?".
std::string StoredPathTo1251(std::string_view stored, uint16_t flags,
                             std::string_view extra, NameCodePage oem);

}  // namespace unzip
