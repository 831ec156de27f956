#pragma once

// The version resource (VS_VERSIONINFO) Windows shows in a program's
// properties, made from the product's values.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mksetup {

// `strings` are name and value pairs, values in code page 1251; they go
// into one table for Russian (0x0419) in code page 1251, as the Translation
// value says. `version` is FILEVERSION and PRODUCTVERSION.
std::vector<uint8_t> BuildVersionInfo(
    const std::array<uint16_t, 4>& version,
    const std::vector<std::pair<std::string, std::string>>& strings);

}  // namespace mksetup
