#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/block_cipher.h"

namespace cipher {

// GOST 28147-89 with the S-box set of the GOST R 34.11-94 test parameters,
// keys of 8 to 256 bits (missing subkeys are zero), an initial vector derived
// from the key unless one is given, and CBC whose trailing partial block is
// combined with the encipherment of the last full ciphertext block, so the
// ciphertext is exactly as long as the plaintext.
//
// A new component is wiped. Failures throw platform::Exception with the
// messages "Gost: Invalid key size - %d" and "Gost: Not initialized".
class GostCipher : public BlockCipher {
 public:
  GostCipher();
  ~GostCipher() override;

  void Init(const uint8_t* key, int32_t size,
            const uint8_t* ivector = nullptr) override;
  // Fills subkeys, IV and CV with 0xFF bytes.
  void Wipe() override;
  // Works on a wiped component too (it then copies the 0xFF bytes).
  void Reset() override;
  void EncryptECB(const uint8_t* in, uint8_t* out) override;
  void DecryptECB(const uint8_t* in, uint8_t* out) override;
  void EncryptCBC(const uint8_t* in, uint8_t* out, int32_t size) override;
  void DecryptCBC(const uint8_t* in, uint8_t* out, int32_t size) override;
  void EncryptCFB8(const uint8_t* in, uint8_t* out, int32_t size) override;
  void DecryptCFB8(const uint8_t* in, uint8_t* out, int32_t size) override;

 private:
  // The bare block transform: no initialized check, and the whole input is
  // read before any output is written, so `in` may equal `out`.
  void EncipherBlock(const uint8_t* in, uint8_t* out) const;
  void DecipherBlock(const uint8_t* in, uint8_t* out) const;

  void CheckInitialized() const;
  // CBC's last n mod 8 bytes: XOR with the encipherment of the chaining
  // vector (the last full ciphertext block).
  void XorPartialBlock(const uint8_t* in, uint8_t* out,
                       std::size_t count) const;

  uint32_t k_[8];  // subkeys K0..K7
  uint8_t iv_[8];  // initial vector, fixed by Init
  uint8_t cv_[8];  // chaining vector: the running state of CBC and CFB
};

}  // namespace cipher
