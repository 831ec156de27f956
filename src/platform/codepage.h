#pragma once

#ifdef _WIN32
// <windows.h> defines OemToAnsi as an old alias of OemToCharA. Taken in here
// first and the alias dropped, the name stays ours in every translation unit.
#include <windows.h>
#undef OemToAnsi
#endif

#include <string>
#include <string_view>

namespace platform {

// Inside the program a string is code page 1251 text; these convert at the
// boundary. Every 1251 byte maps to a character (0x98 to U+0098, as Windows
// maps it). Text with a character outside 1251 throws platform::Exception.
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);
std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text);

// Utf8ToCp1251 for text that may hold characters 1251 lacks (names from
// archives: CJK, accented Latin): each such character is kept as five bytes,
// 0x98 (unassigned in 1251) and its code point in four bytes of six bits each
// (0x80 to 0xBF), which Cp1251ToUtf8 and Cp1251ToUtf16 turn back into the
// character. Malformed UTF-8 still throws.
std::string Utf8ToCp1251Keeping(std::string_view text);
std::string Utf16ToCp1251Keeping(std::u16string_view text);

// OEM 866 to ANSI 1251, same length, in place, whatever the host's code pages.
void OemToAnsi(std::string& text);

}  // namespace platform
