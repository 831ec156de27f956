#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh, empty folder for one test, removed with everything in it when the
// object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path in the program's own form: code page 1251, "\" separators on
  // Windows.
  std::string Native(const std::string& name = "") const;

 private:
  std::filesystem::path path_;
};

// A file of the copied fixtures (tests/fixtures), in the program's own form.
std::string FixturePath(const std::string& relative);

}  // namespace testing_support
