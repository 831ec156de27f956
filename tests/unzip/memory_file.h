/*
 * Gives tests a platform::File backed by a string, with one cursor shared by Read, Write and Seek.
 * Reads stop at the end of the data. Writes overwrite at the cursor and grow the data.
 * write_budget caps how many bytes get through in total, so a test can force short writes and then
 * inspect the reads and writes logs.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace testing_support {

// A platform::File in memory that records what reached it: every Read and
// Write call's size, and can be told to accept only so many bytes.
class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::string data = {}) : data_(std::move(data)) {}

  std::size_t Read(void* dest, std::size_t count) override {
    const std::size_t n =
        pos_ >= data_.size() ? 0 : std::min(count, data_.size() - pos_);
    if (n > 0) std::memcpy(dest, data_.data() + pos_, n);
    pos_ += n;
    // Logs the bytes actually delivered, which is 0 at or past the end.
    reads.push_back(n);
    return n;
  }
  std::size_t Write(const void* src, std::size_t count) override {
    const std::size_t n = std::min(count, write_budget);
    write_budget -= n;
    if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    if (n > 0) std::memcpy(data_.data() + pos_, src, n);
    pos_ += n;
    // Logs the size asked for, not the n accepted: with write_budget 2, a 5-byte Write logs 5 and
    // returns 2.
    writes.push_back(count);
    return n;
  }
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
    int64_t target = offset;
    if (origin == platform::SeekOrigin::kCurrent) target += Pos();
    if (origin == platform::SeekOrigin::kEnd) target += Size();
    // Seeking past the end is allowed; a later Write there fills the gap with zero bytes through
    // resize.
    if (target < 0) throw platform::EStreamError("Seek error");
    pos_ = static_cast<std::size_t>(target);
    return target;
  }
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  uint32_t GetDosStamp() override { return stamp; }
  void SetDosStamp(uint32_t value) override { stamp = value; }

  const std::string& data() const { return data_; }
  int64_t Pos() const { return static_cast<int64_t>(pos_); }

  std::vector<std::size_t> reads;
  std::vector<std::size_t> writes;
  std::size_t write_budget = SIZE_MAX;
  uint32_t stamp = 0;

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

}  // namespace testing_support
