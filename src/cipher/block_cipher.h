#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace cipher {

// A 64-bit block cipher with the chaining modes the payload needs. The
// operations keep the order in which the component's virtual slots were laid
// out, so the order is part of the interface.
//
// In every data operation `in` and `out` may be the same buffer. A data
// operation on a component that is not initialized throws
// platform::Exception and writes nothing.
class BlockCipher {
 public:
  virtual ~BlockCipher() = default;
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;

  // `size` is the key size in bits; `ivector` is 8 bytes or null (derive the
  // initial vector from the key).
  virtual void Init(const uint8_t* key, int32_t size,
                    const uint8_t* ivector) = 0;
  // Overwrites the key material and marks the component uninitialized.
  virtual void Wipe() = 0;
  // Rewinds the chaining vector to the initial vector.
  virtual void Reset() = 0;
  // One 8-byte block; the chaining vector is untouched.
  virtual void EncryptECB(const uint8_t* in, uint8_t* out) = 0;
  virtual void DecryptECB(const uint8_t* in, uint8_t* out) = 0;
  // `size` bytes; the chaining vector carries on from call to call.
  virtual void EncryptCBC(const uint8_t* in, uint8_t* out, int32_t size) = 0;
  virtual void DecryptCBC(const uint8_t* in, uint8_t* out, int32_t size) = 0;
  virtual void EncryptCFB8(const uint8_t* in, uint8_t* out, int32_t size) = 0;
  virtual void DecryptCFB8(const uint8_t* in, uint8_t* out, int32_t size) = 0;

  // Fixed by the concrete class; nothing can change them.
  const std::string& Algorithm() const { return algorithm_; }
  int32_t BlockSize() const { return block_size_; }     // bits
  int32_t MaxKeySize() const { return max_key_size_; }  // bits

  // True from a successful Init until the next Wipe.
  bool initialized() const { return initialized_; }

 protected:
  BlockCipher(std::string algorithm, int32_t block_size, int32_t max_key_size)
      : algorithm_(std::move(algorithm)),
        block_size_(block_size),
        max_key_size_(max_key_size) {}

  void set_initialized(bool value) { initialized_ = value; }

 private:
  std::string algorithm_;
  int32_t block_size_;
  int32_t max_key_size_;
  bool initialized_ = false;
};

}  // namespace cipher
