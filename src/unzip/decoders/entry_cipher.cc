/*
 * Implements the zip format's traditional entry decryption. The password seeds the three keys,
 * then every deciphered byte advances them through the CRC step and a multiply-add.
 * CheckEncryptionHeader must run first: it seeds the keys and consumes the 12 header bytes,
 * leaving them ready for the entry's data.
 */
#include "unzip/decoders/entry_cipher.h"

#include "unzip/decoders/crc32.h"

namespace unzip {

void EntryCipher::SeedKeys(std::string_view password) {
  key0 = 0x12345678;
  key1 = 0x23456789;
  key2 = 0x34567890;
  for (const char c : password) AdvanceKeys(static_cast<uint8_t>(c));
}

void EntryCipher::AdvanceKeys(uint8_t plain) {
  key0 = CrcStep(key0, plain);
  key1 = (key1 + (key0 & 0xFF)) * 134775813u + 1;
  key2 = CrcStep(key2, static_cast<uint8_t>(key1 >> 24));
}

uint8_t EntryCipher::KeystreamByte() const {
  const uint32_t t = (key2 & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void EntryCipher::DecipherBuffer(uint8_t* buffer, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The keystream byte comes from the keys before this byte. The keys then advance with the
    // plain byte, not the ciphered one.
    const uint8_t plain = buffer[i] ^ KeystreamByte();
    buffer[i] = plain;
    AdvanceKeys(plain);
  }
}

uint8_t CheckEncryptionHeader(EntryCipher& keys, std::string_view password,
                              uint8_t* header) {
  keys.SeedKeys(password);
  keys.DecipherBuffer(header, kEncryptionHeaderSize);
  return header[kEncryptionHeaderSize - 1];
}

uint8_t EncryptionCheckByte(uint16_t flags, uint32_t dos_date_time,
                            uint32_t crc32) {
  // Flag bit 3 (0x0008) selects the time's high byte instead of the CRC's.
  if (flags & 0x0008) return static_cast<uint8_t>(dos_date_time >> 8);
  return static_cast<uint8_t>(crc32 >> 24);
}

}  // namespace unzip
