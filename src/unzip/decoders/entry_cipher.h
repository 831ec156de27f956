#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace unzip {

// The zip format's traditional entry encryption: three 32-bit keys advanced by
// every plain byte. One set is valid for the entry being extracted.
struct EntryCipher {
  uint32_t key0 = 0;
  uint32_t key1 = 0;
  uint32_t key2 = 0;

  // The password's characters are used as bytes, in order.
  void SeedKeys(std::string_view password);
  void AdvanceKeys(uint8_t plain);
  uint8_t KeystreamByte() const;
  void DecipherBuffer(uint8_t* buffer, std::size_t count);
};

inline constexpr std::size_t kEncryptionHeaderSize = 12;

// Seeds `keys` with the password and deciphers the 12 header bytes (read by
// the caller from the start of the entry's data) in place, leaving the keys
// ready for the entry's data. Returns the last deciphered header byte, which
// the caller compares with EncryptionCheckByte.
uint8_t CheckEncryptionHeader(EntryCipher& keys, std::string_view password,
                              uint8_t* header);

// The byte an encryption header must end with: with flag bit 3 set the CRC is
// not known when the header is written, so the high byte of the DOS time
// stands in for the CRC's high byte.
uint8_t EncryptionCheckByte(uint16_t flags, uint32_t dos_date_time,
                            uint32_t crc32);

}  // namespace unzip
