#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// SHA-256 of `data` as lowercase hex; the vectors give long outputs by digest.
std::string Sha256Hex(const std::vector<uint8_t>& data);

}  // namespace testing_support
