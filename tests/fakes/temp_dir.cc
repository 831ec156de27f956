#include "fakes/temp_dir.h"

#include <atomic>
#include <random>

#ifndef TEST_FIXTURES_DIR
#define TEST_FIXTURES_DIR "tests/fixtures"
#endif

namespace testing_support {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  // Unique per process and per call, so parallel test processes never share.
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("ikit-" + std::to_string(rd()) + "-" +
                             std::to_string(counter++));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Native(const std::string& name) const {
  auto full = name.empty() ? path_ : path_ / name;
  // Test names are ASCII; the program's own form differs only in separators.
  return full.make_preferred().string();
}

std::string FixturePath(const std::string& relative) {
  std::filesystem::path p = std::filesystem::path(TEST_FIXTURES_DIR) / relative;
  return p.make_preferred().string();
}

}  // namespace testing_support
