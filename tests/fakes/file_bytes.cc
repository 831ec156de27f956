/*
 * Reads a whole file in binary mode into a byte vector, and throws when the file cannot be opened.
 */
#include "fakes/file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testing_support
