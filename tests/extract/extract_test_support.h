/*
 * Helpers that load files into strings in binary mode, either one file or every regular file under
 * a folder, so tests can compare extracted output byte for byte.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace testing_support {

// Every regular file under `root`, by its path relative to root ("/"
// separators), with its bytes.
inline std::map<std::string, std::string> ReadTree(
    const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  // A missing root yields an empty map instead of letting the directory iterator throw.
  if (!std::filesystem::exists(root)) return files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
    // generic_string keeps "/" separators on every platform, so root/sub/a.txt becomes the key
    // sub/a.txt.
    files[std::filesystem::relative(item.path(), root).generic_string()] =
        std::move(bytes);
  }
  return files;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

}  // namespace testing_support
