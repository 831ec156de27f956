#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The whole file; throws std::runtime_error when it cannot be opened, so a
// missing fixture fails the test that needs it instead of reading as empty.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace testing_support
