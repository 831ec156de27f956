#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testing_support {

// Builds a bit stream least significant bit first, the order in which deflate
// and the legacy methods read theirs. `Self` is the writer that adds its own
// format's pieces, so that chained calls keep reaching them.
template <class Self>
class LsbBitWriter {
 public:
  // The low `count` bits of `value`, lowest first.
  Self& Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << used_);
      used_ = (used_ + 1) % 8;
    }
    return self();
  }
  // A prefix code of `length` bits, its most significant bit first.
  Self& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1, 1);
    return self();
  }
  // The rest of the last byte stays zero; the next bit starts a new byte.
  Self& AlignToByte() {
    used_ = 0;
    return self();
  }
  Self& Byte(uint8_t value) { return Bits(value, 8); }
  // Whole bytes; the stream must be at a byte boundary.
  Self& Bytes(const std::vector<uint8_t>& bytes) {
    if (used_ != 0) {
      throw std::logic_error("BitWriter::Bytes off a byte boundary");
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return self();
  }
  // The stream so far, its last byte padded with zero bits.
  std::vector<uint8_t> Take() const { return bytes_; }

 private:
  Self& self() { return static_cast<Self&>(*this); }

  std::vector<uint8_t> bytes_;
  int used_ = 0;  // bits used in the last byte, 0 = none
};

}  // namespace testing_support
