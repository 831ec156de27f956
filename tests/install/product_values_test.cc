/*
 * Tests how ProductValues are encoded to bytes and read back. A sample set of values comes back
 * unchanged. Every cut and every single-bit flip of its bytes is refused with an EBadProductValues
 * message. Bytes resealed with a fresh check value over altered fields are refused by the field
 * checks. Values that break a naming or format rule are refused before any bytes are written.
 * DecodeError turns a decode into its message text so each refusal can be compared as a string,
 * and Resealed recomputes the trailing check value so a test can get past it to the checks behind
 * it.
 */
#include "install/product_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1251_literal.h"

namespace install {
namespace {

using platform::literals::operator""_cp1251;

// Fills every field with something a lax encoder could damage: cp1251 bytes above 0x7F in the name
// and folder, a four-part version, a licence with an empty line, and two system files.
ProductValues Sample() {
  ProductValues v;
  v.name = std::string("Пролёт"_cp1251);
  v.version = "2.10.0.7";
  v.maker = "Quelmorin";
  v.default_dest_dir = std::string("C:\\Program Files\\Пролёт\\"_cp1251);
  v.licence = {"LICENSE AGREEMENT", "", std::string("Пункт 1."_cp1251)};
  // The first text holds a carriage return and a trailing space, and both must survive the round
  // trip byte for byte.
  v.system_files = {{"tahoma.TTF", SystemFolder::kFonts, "line one\rline two "},
                    {"riched20.dll", SystemFolder::kSystem, "no copy"}};
  v.folders = FolderMode::kKeep;
  v.key = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18};
  return v;
}

// Any exception other than EBadProductValues passes through and fails the calling test, so only
// the expected refusal is turned into text.
std::string DecodeError(const std::vector<uint8_t>& bytes) {
  try {
    DecodeProductValues(bytes);
  } catch (const EBadProductValues& e) {
    return e.what();
  }
  // The sentinel stands for success, so a caller expecting a refusal checks that this text does
  // not come back.
  return "(decoded)";
}

TEST(ProductValuesTest, RoundTripKeepsEveryValue) {
  const ProductValues v = Sample();
  EXPECT_EQ(DecodeProductValues(EncodeProductValues(v)), v);
  // A second pass covers the other folder mode and empty licence and system-file lists, which the
  // sample never has.
  ProductValues flat = v;
  flat.folders = FolderMode::kFlat;
  flat.licence.clear();
  flat.system_files.clear();
  EXPECT_EQ(DecodeProductValues(EncodeProductValues(flat)), flat);
}

TEST(ProductValuesTest, EveryDamageIsRefusedWithAMessage) {
  const std::vector<uint8_t> good = EncodeProductValues(Sample());
  // Every cut and every single flipped bit: the check value or a field check
  // catches each, and none reads outside the bytes (the sanitizer build
  // proves that part).
  for (std::size_t size = 0; size < good.size(); ++size) {
    // Sizes run from 0 (no bytes at all) to one byte short of the whole encoding.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + size);
    EXPECT_NE(DecodeError(cut), "(decoded)") << "cut at " << size;
  }
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::vector<uint8_t> flipped = good;
    // bit / 8 picks the byte and bit % 8 the bit inside it; for example, bit 13 flips 0x20 in byte
    // 1.
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_NE(DecodeError(flipped), "(decoded)") << "bit " << bit;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // The extra zero byte becomes the last byte of the four read as the check value, so the check
  // value is what catches a too-long input.
  EXPECT_EQ(DecodeError(longer), "product values: damaged (check value wrong)");
  // These six bytes lack the mark, so they are refused as foreign data before any check value is
  // compared.
  EXPECT_EQ(DecodeError({'M', 'Z', 0, 0, 0, 0}),
            "product values: not product values (no PRVL mark)");
}

// Bytes with a right check value over wrong contents: what a newer or a
// careless writer could make.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
  // Drops the old four-byte check value; the caller's bytes must be at least four long.
  bytes.resize(bytes.size() - 4);
  const uint32_t crc = [&] {
    // This is the standard reflected CRC-32: start from all ones, shift right and xor the
    // polynomial on each low bit, then invert at the end.
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
  }();
  // Appends the CRC low byte first, the order the decoder's check accepts.
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return bytes;
}

TEST(ProductValuesTest, SealedButWrongContentsAreRefused) {
  const std::vector<uint8_t> good = EncodeProductValues(Sample());
  std::vector<uint8_t> newer = good;
  // Byte 4 follows the four-byte mark and is the format version, so the decoder must report
  // version 2 rather than misread the rest.
  newer[4] = 2;
  EXPECT_EQ(DecodeError(Resealed(newer)),
            "product values: format version 2, this program reads 1");
  std::vector<uint8_t> flags = good;
  // Byte 6 is the flags field; setting a bit the reader does not know must be refused, not
  // ignored.
  flags[6] |= 2;
  EXPECT_EQ(DecodeError(Resealed(flags)), "product values: unknown flags");
  // The licence line count (after mark, version, flags, key and four
  // strings) made huge: refused before anything is reserved.
  std::vector<uint8_t> count = good;
  // 16 is mark (4) + version (2) + flags (2) + key (8), which brings the read to the first string.
  std::size_t at = 16;
  // Each string is a four-byte little-endian length followed by its bytes, and only the low two
  // length bytes are read here. The sample's strings are 6 + 8 + 9 + 24 = 47 bytes long, so the
  // count starts at byte 16 + 4 × 4 + 47 = 79.
  for (int s = 0; s < 4; ++s) at += 4 + (count[at] | count[at + 1] << 8);
  // Sets the top byte of the four-byte count, so the count is at least 0x7F000000 and must be
  // rejected before any space is reserved for it.
  count[at + 3] = 0x7F;
  EXPECT_EQ(DecodeError(Resealed(count)),
            "product values: count too large in the licence");
  std::vector<uint8_t> folder = good;
  // Counts back from the end over the check value and the fixed trailing fields to the last system
  // file's folder value; 7 names no known folder.
  folder[folder.size() - 4 - 4 - 7 - 4 - 12 - 1] = 7;  // last file's folder
  EXPECT_EQ(DecodeError(Resealed(folder)),
            "product values: a system file has an unknown target folder");
}

// Every case changes one field of a fresh sample, so each expected message comes from exactly one
// broken rule.
TEST(ProductValuesTest, ValuesThatBreakTheRulesAreNotEncoded) {
  struct Case {
    void (*change)(ProductValues&);
    const char* message;
  };
  // The last case shows that duplicate system-file names are found without regard to case:
  // "TAHOMA.ttf" clashes with "tahoma.TTF".
  const Case cases[] = {
      {[](ProductValues& v) { v.name.clear(); }, "the product name is empty"},
      {[](ProductValues& v) { v.name = "A/B"; },
       "the product name \"A/B\" holds a character a folder name cannot hold"},
      {[](ProductValues& v) { v.version = "1..2"; },
       "version \"1..2\" is not one to four numbers of 0 to 65535 joined by "
       "dots"},
      {[](ProductValues& v) { v.version = "1.2.3.4.5"; },
       "version \"1.2.3.4.5\" is not one to four numbers of 0 to 65535 joined "
       "by dots"},
      {[](ProductValues& v) { v.version = "65536"; },
       "version \"65536\" is not one to four numbers of 0 to 65535 joined by "
       "dots"},
      {[](ProductValues& v) { v.maker = "Soft\\Ware"; },
       "the maker \"Soft\\Ware\" holds a character a registry key name cannot "
       "hold"},
      {[](ProductValues& v) { v.default_dest_dir = "Program Files\\X\\"; },
       "the default folder \"Program Files\\X\\\" is not a full path "
       "(X:\\...) ending in a backslash"},
      {[](ProductValues& v) { v.default_dest_dir = "C:\\X"; },
       "the default folder \"C:\\X\" is not a full path (X:\\...) ending in a "
       "backslash"},
      {[](ProductValues& v) { v.system_files[1].name = "..\\x.dll"; },
       "the system file name \"..\\x.dll\" is not a file name"},
      {[](ProductValues& v) { v.system_files[1].name = "TAHOMA.ttf"; },
       "the system file \"TAHOMA.ttf\" is named twice"},
  };
  for (const Case& c : cases) {
    ProductValues v = Sample();
    c.change(v);
    try {
      EncodeProductValues(v);
      // ADD_FAILURE lets the loop go on, so one accepted case does not hide the results of the
      // others.
      ADD_FAILURE() << "encoded: " << c.message;
    } catch (const EBadProductValues& e) {
      EXPECT_EQ(e.what(), std::string("product values: ") + c.message);
    }
  }
  // Missing parts of a version become zeros, so "3.1" reads as 3, 1, 0, 0.
  EXPECT_EQ(VersionNumbers("3.1"), (std::array<uint16_t, 4>{3, 1, 0, 0}));
}

}  // namespace
}  // namespace install
