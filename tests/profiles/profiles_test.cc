// The product profiles' data, byte for byte in code page 1251, and the
// pictures the build draws for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "install/product_profile.h"
#include "platform/codepage.h"
#include "profiles/profile_data.h"

namespace {

using install::SystemFolder;

// Test texts are written in UTF-8 and converted, so they compare byte for byte with profile data
// held in code page 1251.
std::string Cp1251(const std::string& utf8) {
  return platform::Utf8ToCp1251(utf8);
}

// Lines are joined with bare carriage returns; the space before the second return is part of the
// expected text.
std::string FontMessage() {
  return Cp1251(
      "Вы не закрыли все приложения. Пожалуйста\r"
      "из рабочей директории программы установите \r"
      "шрифт Tahoma.ttf для нормального отображения шрифтов");
}

// The same message for each library, with its file name placed in the second line.
std::string LibraryMessage(const std::string& file) {
  return Cp1251(
      "Вы не закрыли все приложения. Поэтому\r"
      "программа не смогла скопировать " +
      file +
      "\r"
      "необходимый файл для корректной работы программы.\r"
      "Прочитайте Readme.txt и установите его вручную.");
}

// Checks the count first, then each field in order; the trace names the file of a failing row.
void ExpectSystemFiles(const std::vector<install::SystemFile>& actual,
                       const std::vector<install::SystemFile>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].folder, expected[i].folder);
    EXPECT_EQ(actual[i].failure_message, expected[i].failure_message);
  }
}

// The licence as lines, with the product name placed at four points.
std::vector<std::string> Licence(const std::string& name) {
  return {
      "LICENSE AGREEMENT",
      "",
      "Please read this agreement before",
      "you install " + name + ". By choosing",
      "Yes you accept its terms.",
      "",
      "1. You may install and use " + name,
      "on one computer.",
      "2. " + name + " is protected by copyright",
      "law. You may not sell, rent or",
      "lend copies of it.",
      "3. " + name + " is provided \"as is\",",
      "without warranty of any kind.",
      "Quelmorin is not liable for any",
      "damage arising from its use.",
      "",
      "(C) Quelmorin. All rights reserved.",
  };
}

// Darvex lists the font in the fonts folder and three libraries in the system folder, each with
// its own failure message.
TEST(ProfileTest, DarvexPlacesTheFontAndThreeLibraries) {
  const auto& p = profiles::Darvex();
  EXPECT_EQ(p.product.name, "Darvex");
  EXPECT_EQ(p.product.default_dest_dir, "C:\\Program Files\\Darvex\\");
  EXPECT_EQ(p.product.maker_key, "\\Software\\Quelmorin");
  // From the profile's product.cmake, as the version resource has them.
  EXPECT_EQ(p.product.version, "1.0.0");
  EXPECT_EQ(p.product.publisher, "Quelmorin");
  ExpectSystemFiles(
      p.product.system_files,
      {{"tahoma.TTF", SystemFolder::kFonts, FontMessage()},
       {"riched.dll", SystemFolder::kSystem, LibraryMessage("riched.dll")},
       {"riched20.dll", SystemFolder::kSystem, LibraryMessage("riched20.dll")},
       {"riched32.dll", SystemFolder::kSystem,
        LibraryMessage("riched32.dll")}});
  EXPECT_EQ(p.licence, Licence("Darvex"));
}

// Plenta lists only the font, with the same message as Darvex.
TEST(ProfileTest, PlentaPlacesTheFontOnly) {
  const auto& p = profiles::Plenta();
  EXPECT_EQ(p.product.name, "Plenta");
  EXPECT_EQ(p.product.default_dest_dir, "C:\\Program Files\\Plenta\\");
  EXPECT_EQ(p.product.maker_key, "\\Software\\Quelmorin");
  // From the profile's product.cmake, as the version resource has them.
  EXPECT_EQ(p.product.version, "1.0.0");
  EXPECT_EQ(p.product.publisher, "Quelmorin");
  ExpectSystemFiles(p.product.system_files,
                    {{"tahoma.TTF", SystemFolder::kFonts, FontMessage()}});
  EXPECT_EQ(p.licence, Licence("Plenta"));
}

TEST(ProfileTest, TheBuildsProfileIsTheOneItWasConfiguredWith) {
  // This test program is configured with the first profile.
  EXPECT_EQ(&profiles::Build(), &profiles::Darvex());
  EXPECT_EQ(&install::BuildProfile(), &profiles::Darvex().product);
}

// A file that cannot be opened is reported and gives an empty vector, which the callers' size
// checks then stop.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian 32-bit read; at throws past the end. The top byte is widened first so a byte of
// 0x80 or more is not shifted into int's sign bit. Bytes 04 03 02 01 read as 0x01020304.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
         static_cast<uint32_t>(b.at(at + 3)) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// 22 bytes cover the 6-byte file header and one 16-byte entry; the entry's size and offset must
// place the picture exactly at the file's end.
TEST(AssetsTest, TheIconIsOne32By32PictureIn16Colours) {
  const auto ico = ReadFile(PRODUCT_ICON);
  ASSERT_GE(ico.size(), 22u);
  EXPECT_EQ(U16(ico, 0), 0);  // reserved
  EXPECT_EQ(U16(ico, 2), 1);  // an icon
  ASSERT_EQ(U16(ico, 4), 1);  // one picture
  EXPECT_EQ(ico[6], 32);
  EXPECT_EQ(ico[7], 32);
  EXPECT_EQ(ico[8], 16);       // colours
  EXPECT_EQ(U16(ico, 12), 4);  // bits per pixel
  const uint32_t size = U32(ico, 14), at = U32(ico, 18);
  ASSERT_EQ(at + size, ico.size());
  // The picture's own header: 32 wide, colour and mask rows (2 x 32).
  EXPECT_EQ(U32(ico, at), 40u);
  EXPECT_EQ(U32(ico, at + 4), 32u);
  // Height 64 counts colour rows plus mask rows.
  EXPECT_EQ(U32(ico, at + 8), 64u);
  // At 4 bits a 32-pixel row takes 16 bytes and a mask row 4, so the size below is 40 + 64 + 512 +
  // 128 = 744.
  EXPECT_EQ(U16(ico, at + 14), 4);
  // header, 16 palette entries, 32 rows of 16 colour bytes and 4 mask bytes
  EXPECT_EQ(size, 40u + 16 * 4 + 32 * 16 + 32 * 4);
}

// Only the fields the tests compare; pixels start at the file's pixel offset.
struct Bitmap {
  int width = 0, height = 0, bits = 0;
  std::vector<uint8_t> pixels;  // rows as stored
};

// Needs the 54 bytes of the two headers; shorter data is reported and gives an all-zero Bitmap.
// The stored size at 2 must equal the file's length and the compression at 30 must be 0.
Bitmap ReadBitmap(const char* path) {
  const auto b = ReadFile(path);
  Bitmap bitmap;
  EXPECT_GE(b.size(), 54u);
  if (b.size() < 54) return bitmap;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), b.size());
  const uint32_t offset = U32(b, 10);
  bitmap.width = static_cast<int>(U32(b, 18));
  bitmap.height = static_cast<int>(U32(b, 22));
  bitmap.bits = U16(b, 28);
  EXPECT_EQ(U32(b, 30), 0u) << "uncompressed";
  bitmap.pixels.assign(b.begin() + offset, b.end());
  return bitmap;
}

// Both pictures share size and format; only their pixels, pad bytes skipped, are compared.
TEST(AssetsTest, TheSidePicturesAre119By259In24BitsAndDifferInAFewPixels) {
  const Bitmap darvex = ReadBitmap(DARVEX_SIDE_PICTURE);
  const Bitmap plenta = ReadBitmap(PLENTA_SIDE_PICTURE);
  for (const Bitmap* b : {&darvex, &plenta}) {
    EXPECT_EQ(b->width, 119);
    EXPECT_EQ(b->height, 259);
    EXPECT_EQ(b->bits, 24);
    // Rows are padded to 4 bytes: 119 * 3 = 357 -> 360.
    EXPECT_EQ(b->pixels.size(), 360u * 259);
  }
  ASSERT_EQ(darvex.pixels.size(), plenta.pixels.size());
  int differing = 0;
  for (std::size_t row = 0; row < 259; ++row) {
    for (std::size_t x = 0; x < 119; ++x) {
      // Each row starts at row * 360 and a pixel takes 3 bytes; the 3 pad bytes at 357 to 359 are
      // never compared.
      const std::size_t at = row * 360 + x * 3;
      if (!std::equal(darvex.pixels.begin() + at,
                      darvex.pixels.begin() + at + 3,
                      plenta.pixels.begin() + at)) {
        ++differing;
      }
    }
  }
  // At least one and at most ten pixels differ.
  EXPECT_GT(differing, 0);
  EXPECT_LE(differing, 10);
}

}  // namespace
