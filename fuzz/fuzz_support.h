#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace fuzz_support {

// The reader works on files, so every input goes through one on disk; the
// file is closed on return so the reader sees all of it.
inline void WriteInput(const std::string& path, const uint8_t* data,
                       std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
