/*
 * Tests the fixed conversions between code page 1251 and UTF-8 and UTF-16, and the byte-for-byte
 * 866-to-1251 mapping that OemToAnsi does in place. All 256 bytes must survive a round trip, and
 * single characters from a table must convert the same way in all four directions. Malformed UTF-8
 * or UTF-16, and text naming characters 1251 lacks, must throw Exception. The Keeping variants
 * must carry such characters as byte sequences that convert back to the same Unicode text. On
 * Windows the tables are compared byte by byte against MultiByteToWideChar and
 * WideCharToMultiByte.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

// Builds the bytes 0 through 255 in order, so one string covers the whole code page, NUL included.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(CodePage, EveryByteRoundTripsThroughUtf8AndUtf16) {
  const std::string bytes = AllBytes();
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
  EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(bytes)), bytes);
  // Each 1251 byte becomes exactly one UTF-16 unit, so 256 bytes give 256 units; a byte that
  // turned into a surrogate pair or into nothing would change the count.
  EXPECT_EQ(Cp1251ToUtf16(bytes).size(), 256u);
}

// One row of the table: a 1251 byte, the single UTF-16 unit it stands for, and that unit's UTF-8
// bytes; all four conversion directions must agree on them.
struct CharCase {
  unsigned char byte;
  char16_t unicode;
  const char* utf8;
};

class CodePageChar : public testing::TestWithParam<CharCase> {};

TEST_P(CodePageChar, ConvertsBothWays) {
  const CharCase& c = GetParam();
  const std::string byte(1, static_cast<char>(c.byte));
  EXPECT_EQ(Cp1251ToUtf16(byte), std::u16string(1, c.unicode));
  EXPECT_EQ(Cp1251ToUtf8(byte), c.utf8);
  EXPECT_EQ(Utf8ToCp1251(c.utf8), byte);
  EXPECT_EQ(Utf16ToCp1251(std::u16string(1, c.unicode)), byte);
}

// The rows cover ASCII, a control byte, both ends of the contiguous letter block, the Ё pair
// outside it, symbols mapped far above U+0400, an unassigned byte that maps to the code point of
// the same number (two UTF-8 bytes), and the no-break space.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageChar,
    testing::Values(CharCase{0x41, u'A', "A"}, CharCase{0x0D, u'\r', "\r"},
                    CharCase{0xC0, u'\u0410', "\xD0\x90"},      // А
                    CharCase{0xFF, u'\u044F', "\xD1\x8F"},      // я
                    CharCase{0xA8, u'\u0401', "\xD0\x81"},      // Ё
                    CharCase{0xB8, u'\u0451', "\xD1\x91"},      // ё
                    CharCase{0x88, u'\u20AC', "\xE2\x82\xAC"},  // €
                    CharCase{0xB9, u'\u2116', "\xE2\x84\x96"},  // №
                    CharCase{0x98, u'\u0098', "\xC2\x98"},      // unassigned
                    CharCase{0xA0, u'\u00A0', "\xC2\xA0"}));

TEST(CodePage, CyrillicWord) {
  // "Установка" in 1251 and in UTF-8.
  const std::string cp1251 = "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0";
  const std::string utf8 =
      "\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0"
      "\xB0";
  EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
  EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
  EXPECT_EQ(Cp1251ToUtf16(cp1251), u"Установка");
}

class Utf8Rejected : public testing::TestWithParam<const char*> {};

TEST_P(Utf8Rejected, Throws) {
  EXPECT_THROW(Utf8ToCp1251(GetParam()), Exception);
}

// Each string must make Utf8ToCp1251 throw: either well-formed text with a character 1251 has no
// byte for, or bytes that are not valid UTF-8 at all, such as overlong forms, cut-short sequences
// or an encoded surrogate.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Rejected,
    testing::Values("a\xC3\xA4",         // ä: not in 1251
                    "\xE4\xB8\xAD",      // a CJK character
                    "\xF0\x9F\x98\x80",  // beyond the basic plane
                    "\xC0\x80",          // overlong NUL
                    "\xE0\x80\xAF",      // overlong "/"
                    "\xE2\x82",          // cut short
                    "\x80",              // lone continuation byte
                    "\xD0\x41",          // lead byte then ASCII
                    "\xED\xA0\x80",      // a surrogate
                    "\xF4\x90\x80\x80",  // above U+10FFFF
                    "\xFF"));

// Characters 1251 lacks, kept: back in UTF-8 and UTF-16 they are themselves;
// the 1251 characters around them convert as ever.
TEST(CodePage, KeepingCarriesCharactersThatAreNotIn1251) {
  const std::string utf8 = "Ж\u00E4 \u4E2D\U0001F600.txt";
  const std::string kept = Utf8ToCp1251Keeping(utf8);
  EXPECT_EQ(kept.substr(0, 1), "\xC6");
  // The expected length is 1 for Ж, 5 for ä, 1 for the space, 5 for the CJK character, 5 for the
  // emoji and 4 for .txt: each kept character costs five bytes whatever its UTF-8 length, and the
  // emoji counts once though it is a surrogate pair in UTF-16.
  EXPECT_EQ(kept.size(), 1u + 5 + 1 + 5 + 5 + 4);
  EXPECT_EQ(Cp1251ToUtf8(kept), utf8);
  EXPECT_EQ(Cp1251ToUtf16(kept), u"Ж\u00E4 \u4E2D\U0001F600.txt");
  EXPECT_EQ(Utf16ToCp1251Keeping(u"Ж\u00E4 \u4E2D\U0001F600.txt"), kept);
  // A lone high surrogate is not a character, so even the keeping conversion throws instead of
  // carrying it.
  EXPECT_THROW(Utf16ToCp1251Keeping(std::u16string(1, char16_t{0xD800})),
               Exception);
  // For text made only of 1251 characters the keeping conversion gives the same bytes as the
  // strict one.
  EXPECT_EQ(Utf8ToCp1251Keeping("\xD0\xA3"), Utf8ToCp1251("\xD0\xA3"));
  // U+0098 (byte 0x98 of 1251) without a sequence behind it is itself.
  EXPECT_EQ(Cp1251ToUtf8("\x98."), "\xC2\x98.");
  // Keeping covers only well-formed characters; malformed UTF-8 such as a cut-short sequence or an
  // encoded surrogate still throws.
  EXPECT_THROW(Utf8ToCp1251Keeping("\xE2\x82"), Exception);
  EXPECT_THROW(Utf8ToCp1251Keeping("\xED\xA0\x80"), Exception);
}

class Utf16Rejected : public testing::TestWithParam<std::u16string> {};

TEST_P(Utf16Rejected, Throws) {
  EXPECT_THROW(Utf16ToCp1251(GetParam()), Exception);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16Rejected,
                         testing::Values(std::u16string(u"\u00E4"),
                                         std::u16string(u"x\u4E2D"),
                                         std::u16string(1, char16_t{0xD800}),
                                         std::u16string(1, char16_t{0xDC00}),
                                         std::u16string(u"\U0001F600")));

// An 866 byte and the 1251 byte OemToAnsi must turn it into.
struct OemCase {
  unsigned char oem;
  unsigned char ansi;
};

class OemToAnsiByte : public testing::TestWithParam<OemCase> {};

TEST_P(OemToAnsiByte, Converts) {
  std::string text(1, static_cast<char>(GetParam().oem));
  OemToAnsi(text);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(text[0]), GetParam().ansi);
}

// The rows hit both ends of each 866 letter block, which sit at different offsets from their 1251
// places, the Ё pair and № that move elsewhere, a box-drawing character replaced by its nearest
// 1251 look-alike, and ASCII and control bytes that stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, OemToAnsiByte,
    testing::Values(OemCase{0x80, 0xC0},  // А
                    OemCase{0x9F, 0xDF},  // Я
                    OemCase{0xA0, 0xE0},  // а
                    OemCase{0xAF, 0xEF},  // п
                    OemCase{0xE0, 0xF0},  // р
                    OemCase{0xEF, 0xFF},  // я
                    OemCase{0xF0, 0xA8},  // Ё
                    OemCase{0xF1, 0xB8},  // ё
                    OemCase{0xFC, 0xB9},  // №
                    OemCase{0xFF, 0xA0},  // no-break space
                    OemCase{0xC4, 0x2D},  // ─, best fit "-"
                    OemCase{0x41, 0x41},  // ASCII unchanged
                    OemCase{0x01, 0x01}));

TEST(CodePage, OemToAnsiKeepsLengthAndWorksInPlace) {
  // "ПРИВЕТ.TXT" in 866 with a NUL inside.
  std::string text("\x8F\x90\x88\x82\x85\x92.TXT\0\xAF", 12);
  // OemToAnsi rewrites the string in place byte for byte: the NUL in the middle neither ends the
  // conversion nor is lost, and the length stays 12.
  OemToAnsi(text);
  EXPECT_EQ(text, std::string("\xCF\xD0\xC8\xC2\xC5\xD2.TXT\0\xEF", 12));
}

#ifdef _WIN32
// The fixed tables agree with the system's own conversions for the pair.
TEST(CodePageWin32, MatchesTheSystemConversions) {
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    WCHAR wide[2] = {};
    // Each byte must give exactly one wide character, which is then compared with what the fixed
    // 1251 table yields for the same byte.
    ASSERT_EQ(MultiByteToWideChar(1251, 0, &in, 1, wide, 2), 1);
    EXPECT_EQ(Cp1251ToUtf16(std::string(1, in))[0], wide[0]) << b;

    ASSERT_EQ(MultiByteToWideChar(866, 0, &in, 1, wide, 2), 1);
    char out = 0;
    // Converting the 866 result on to 1251 with no flags lets the system substitute best-fit
    // characters, and OemToAnsi must give the same byte for every one of the 256 inputs.
    ASSERT_EQ(WideCharToMultiByte(1251, 0, wide, 1, &out, 1, nullptr, nullptr),
              1);
    std::string mine(1, in);
    OemToAnsi(mine);
    EXPECT_EQ(mine[0], out) << b;
  }
}
#endif

}  // namespace
}  // namespace platform
