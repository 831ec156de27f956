/*
 * Gives archive testing a file system whose writes go nowhere: opening to create or to read-write
 * yields a file that only tracks its position and size, while reads of the archive and its parts
 * pass to the inner file system.
 */
#include "unzip/discarding_file_system.h"

#include <algorithm>
#include <cstdint>

namespace unzip {
namespace {

// A file that takes every byte and keeps none.
class DiscardFile : public platform::File {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t count) override {
    // Size is the furthest point written: seeking to 10 and writing 5 bytes leaves size 15.
    position_ += static_cast<int64_t>(count);
    size_ = std::max(size_, position_);
    return count;
  }
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
    const int64_t base = origin == platform::SeekOrigin::kBegin     ? 0
                         : origin == platform::SeekOrigin::kCurrent ? position_
                                                                    : size_;
    // Clamped at zero: offset -5 from the beginning gives position 0.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }
  int64_t Size() override { return size_; }
  uint32_t GetDosStamp() override { return 0; }
  void SetDosStamp(uint32_t) override {}

 private:
  int64_t position_ = 0;
  int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<platform::File> DiscardingFileSystem::Open(
    const std::string& path, platform::OpenMode mode) {
  // Other modes, such as shared reads, reach the real file.
  if (mode == platform::OpenMode::kCreate ||
      mode == platform::OpenMode::kReadWrite) {
    return std::make_unique<DiscardFile>();
  }
  return inner_.Open(path, mode);
}

std::unique_ptr<platform::File> DiscardingFileSystem::Create(
    const std::string&) {
  return std::make_unique<DiscardFile>();
}

}  // namespace unzip
