/*
 * Tests the traditional zip entry cipher: seeding keys from a password, deciphering as keystream
 * xor with keys advanced by each plain byte, and choosing the header check byte from either the
 * DOS time or the CRC. The fixture test deciphers each entry's 12-byte header with
 * CheckEncryptionHeader. It then hands the resulting keys to a DecipheringInput, so that
 * DecodeState's refills are deciphered in order before CopyStored or InflateEntry sees them. Last,
 * it checks the CRC and the bytes against the expected files.
 */
#include "unzip/decoders/entry_cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder_support.h"
#include "fakes/temp_dir.h"
#include "unzip/decoders/crc32.h"
#include "unzip/decoders/decoders.h"
#include "unzip/decoders/inflate.h"

namespace unzip {
namespace {

TEST(EntryCipherTest, SeedKeys) {
  EntryCipher keys;
  // An empty password leaves the keys at their starting constants.
  keys.SeedKeys("");
  EXPECT_EQ(keys.key0, 0x12345678u);
  EXPECT_EQ(keys.key1, 0x23456789u);
  EXPECT_EQ(keys.key2, 0x34567890u);
  // Deciphering is the keystream xor, keys advanced by the plain bytes.
  EntryCipher a;
  a.SeedKeys("secret");
  // b is a copy of the seeded keys, used to replay the deciphering one byte at a time.
  EntryCipher b = a;
  std::vector<uint8_t> bytes = {1, 2, 3, 250};
  const std::vector<uint8_t> cipher = bytes;
  a.DecipherBuffer(bytes.data(), bytes.size());
  for (std::size_t i = 0; i < cipher.size(); ++i) {
    // The keystream byte comes from the keys before this byte's update, and the update uses the
    // plain byte, not the cipher byte.
    const uint8_t plain = cipher[i] ^ b.KeystreamByte();
    EXPECT_EQ(bytes[i], plain);
    b.AdvanceKeys(plain);
  }
  EXPECT_EQ(a.key0, b.key0);
  EXPECT_EQ(a.key1, b.key1);
  EXPECT_EQ(a.key2, b.key2);
}

TEST(EntryCipherTest, CheckByteSource) {
  struct Case {
    const char* branch;
    uint16_t flags;
    uint32_t date_time;
    uint32_t crc;
    uint8_t expected;
  };
  // Both cases use the same inputs: with bit 3 of 0x0009 set the check byte is 0x7B, the high byte
  // of the time half 0x7B12; with 0x0001 it is 0xCB, the top byte of the CRC.
  const Case cases[] = {
      {"flag bit 3 set: high byte of the DOS time", 0x0009, 0x5A3C7B12,
       0xCBF43926, 0x7B},
      {"flag bit 3 clear: high byte of the CRC", 0x0001, 0x5A3C7B12, 0xCBF43926,
       0xCB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    EXPECT_EQ(EncryptionCheckByte(c.flags, c.date_time, c.crc), c.expected);
  }
}

// Deciphers an entry's data as the archive reader does, refill by refill.
class DecipheringInput : public EntryInput {
 public:
  DecipheringInput(std::vector<uint8_t> data, EntryCipher keys)
      : inner_(std::move(data)), keys_(keys) {}
  uint64_t Remaining() const override { return inner_.Remaining(); }
  // Each refill is deciphered in place as it arrives, so keys_ advance through the data in the
  // same order the decoder reads it.
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override {
    const uint32_t n = inner_.ReadEntryData(dest, max);
    keys_.DecipherBuffer(dest, n);
    return n;
  }

 private:
  testing_support::MemoryEntryInput inner_;
  EntryCipher keys_;
};

// Encrypted fixture entries (password "secret"): Info-ZIP's carry flag bit 3
// and so check against the time, 7-Zip's against the CRC; a stored entry of
// compressed size 12 is the header alone and writes nothing.
TEST(EntryCipherTest, FixtureEntries) {
  // Counts entries whose time-based check byte differs from the CRC's top byte, so the final check
  // shows the time branch decided the result for at least one fixture.
  int checked_against_time_not_crc = 0;
  int entries = 0;
  for (const char* archive :
       {"enc_zip_stored.zip", "enc_zip_deflated.zip", "enc_7z_stored.zip"}) {
    for (const auto& e :
         testing_support::ReadZipEntries(testing_support::FixturePath(
             std::string("zip/container/") + archive))) {
      SCOPED_TRACE(std::string(archive) + " " + e.name);
      ASSERT_TRUE(e.flags & 1);
      // The first 12 bytes of an encrypted entry's data are its encryption header.
      std::vector<uint8_t> header(e.data.begin(), e.data.begin() + 12);
      EntryCipher keys;
      EXPECT_NE(CheckEncryptionHeader(keys, "wrong", header.data()),
                EncryptionCheckByte(e.flags, e.dos_date_time, e.crc32));
      // The header is copied afresh so the right password is checked against the original bytes.
      header.assign(e.data.begin(), e.data.begin() + 12);
      const uint8_t check =
          CheckEncryptionHeader(keys, "secret", header.data());
      EXPECT_EQ(check, EncryptionCheckByte(e.flags, e.dos_date_time, e.crc32));
      if ((e.flags & 8) && check != static_cast<uint8_t>(e.crc32 >> 24)) {
        ++checked_against_time_not_crc;
      }

      DecodeState state;
      // The keys left by the header check go to the input, so deciphering continues from the byte
      // after the header.
      DecipheringInput input(
          std::vector<uint8_t>(e.data.begin() + 12, e.data.end()), keys);
      testing_support::MemoryEntryOutput output;
      EntryFacts facts;
      facts.flags = e.flags;
      facts.method = e.method;
      // The budget excludes the 12 header bytes.
      facts.compressed_budget = static_cast<int32_t>(e.data.size() - 12);
      facts.uncompressed_size = e.uncompressed_size;
      state.StartEntry(facts, input, output);
      if (e.method == 0) {
        CopyStored(state);
      } else {
        ASSERT_EQ(InflateEntry(state), 0);
      }
      if (e.data.size() == 12) {
        EXPECT_TRUE(output.block_sizes.empty());
      }
      // state.crc is kept complemented, as the running CRC starts from 0xFFFFFFFF.
      EXPECT_EQ(~state.crc, e.crc32);
      EXPECT_TRUE(output.bytes ==
                  testing_support::ReadFileBytes(testing_support::FixturePath(
                      std::string("zip/expected/") + archive + "/" + e.name)));
      ++entries;
    }
  }
  // Eight entries in all across the three archives; a fixture that yielded fewer would fail here.
  EXPECT_EQ(entries, 8);
  EXPECT_GT(checked_against_time_not_crc, 0);
}

}  // namespace
}  // namespace unzip
