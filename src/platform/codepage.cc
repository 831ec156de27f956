/*
 * Converts between code page 1251 text and UTF-8 or UTF-16, and maps OEM 866 bytes to 1251 in
 * place. Every 1251 byte decodes to one character through kCp1251High. Encoding searches that
 * table and either throws for a character 1251 lacks or, in the Keeping variants, writes a
 * five-byte foreign sequence that the decoders turn back into the character. UTF-8 input is
 * checked strictly, and any malformed sequence throws with its starting byte offset.
 */
#include "platform/codepage.h"

#include <cstdint>
#include <cstdio>

#include "platform/errors.h"

namespace platform {
namespace {

// Code page 1251, bytes 0x80 to 0xFF, as Unicode. Byte 0x98 is unassigned in
// 1251; Windows maps it to U+0098, and so do we, so every byte has a character.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC,
    0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018,
    0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459,
    0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC,
    0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5,
    0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455,
    0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420,
    0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
    0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F,
};

// OEM 866 to ANSI 1251 for bytes 0x80 to 0xFF, as OemToCharA converts them
// for that pair (bytes below 0x80 are unchanged). Characters of 866 that 1251
// lacks (box drawing, shades, a few symbols) follow the system's best-fit
// mapping.
constexpr unsigned char kOem866ToAnsi1251High[128] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB,
    0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3,
    0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0x2D, 0x2D, 0x2D, 0xA6, 0x2B, 0xA6, 0xA6, 0xAC, 0xAC, 0xA6, 0xA6, 0xAC,
    0x2D, 0x2D, 0x2D, 0xAC, 0x4C, 0x2B, 0x54, 0x2B, 0x2D, 0x2B, 0xA6, 0xA6,
    0x4C, 0xE3, 0xA6, 0x54, 0xA6, 0x3D, 0x2B, 0xA6, 0xA6, 0x54, 0x54, 0x4C,
    0x4C, 0x2D, 0xE3, 0x2B, 0x2B, 0x2D, 0x2D, 0x2D, 0x2D, 0xA6, 0xA6, 0x2D,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB,
    0xFC, 0xFD, 0xFE, 0xFF, 0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
    0xB0, 0x95, 0xB7, 0x76, 0xB9, 0xA4, 0xA6, 0xA0,
};

// At least four uppercase hex digits: 0x4E2D gives U+4E2D and 0x1F600 gives U+1F600.
std::string CodePointName(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

[[noreturn]] void ThrowNotIn1251(char32_t c) {
  throw Exception("Character " + CodePointName(c) +
                  " has no code page 1251 form");
}

// The 1251 byte for a character, or 0 when 1251 has none.
char FindCp1251Byte(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (int i = 0; i < 128; ++i) {
    if (kCp1251High[i] == c) return static_cast<char>(0x80 + i);
  }
  return 0;
}

// The 1251 byte for a character, or throws.
char ToCp1251Byte(char32_t c) {
  const char byte = FindCp1251Byte(c);
  if (byte == 0 && c != 0) ThrowNotIn1251(c);
  return byte;
}

// A character 1251 lacks, kept inside 1251 text (Utf8ToCp1251Keeping).
constexpr unsigned char kForeignLead = 0x98;
// The lead plus four bytes of six bits each carry 24 bits, enough for any code point up to
// 0x10FFFF.
constexpr std::size_t kForeignSize = 5;

// Example: U+4E2D becomes the lead, then 0x80, 0x84, 0xB8, 0xAD; each trailing byte has the top
// bits 10.
void AppendForeign(std::string& out, char32_t c) {
  out += static_cast<char>(kForeignLead);
  for (int shift = 18; shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | ((c >> shift) & 0x3F));
  }
}

// The character of the foreign sequence at text[at], when there is one.
bool ReadForeign(std::string_view text, std::size_t at, char32_t& c) {
  // Anything that is not a proper foreign sequence, including one cut off by the end of the text,
  // is left to be read as plain 1251 bytes.
  if (static_cast<unsigned char>(text[at]) != kForeignLead ||
      text.size() - at < kForeignSize) {
    return false;
  }
  char32_t value = 0;
  for (std::size_t k = 1; k < kForeignSize; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  // AppendForeign never writes values below 0x80, surrogates or values past 0x10FFFF, so such
  // bytes are not taken as a sequence.
  if (value < 0x80 || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  c = value;
  return true;
}

char32_t FromCp1251Byte(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  // Every byte maps to some character, so decoding 1251 never fails.
  return b < 0x80 ? char32_t{b} : char32_t{kCp1251High[b - 0x80]};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Only a kept foreign character lies beyond the basic plane.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

[[noreturn]] void ThrowMalformedUtf8(std::size_t offset) {
  throw Exception("Malformed UTF-8 text at byte " + std::to_string(offset));
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c;
    // Example: a foreign sequence for U+4E2D takes five bytes and yields its three-byte UTF-8
    // form.
    if (ReadForeign(text, i, c)) {
      i += kForeignSize - 1;
    } else {
      c = FromCp1251Byte(text[i]);
    }
    AppendUtf8(out, c);
  }
  return out;
}

namespace {

// UTF-8 to 1251; `keep` keeps the characters 1251 lacks as foreign
// sequences, else they throw.
std::string FromUtf8(std::string_view text, bool keep) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    int extra;
    char32_t c;
    char32_t minimum;
    // Leads 0x80 to 0xC1 and 0xF5 upward fall through and throw: continuation bytes cannot start a
    // character, and the others could only start overlong or out-of-range forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
      ThrowMalformedUtf8(start);
    }
    for (int k = 0; k < extra; ++k) {
      if (i >= text.size()) ThrowMalformedUtf8(start);
      const auto next = static_cast<unsigned char>(text[i++]);
      if ((next & 0xC0) != 0x80) ThrowMalformedUtf8(start);
      c = (c << 6) | (next & 0x3F);
    }
    // minimum refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      ThrowMalformedUtf8(start);
    }
    const char byte = FindCp1251Byte(c);
    if (byte != 0 || c == 0) {
      out += byte;
    } else if (keep) {
      AppendForeign(out, c);
    } else {
      ThrowNotIn1251(c);
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view text) {
  return FromUtf8(text, false);
}

std::string Utf8ToCp1251Keeping(std::string_view text) {
  return FromUtf8(text, true);
}

std::u16string Cp1251ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c;
    if (!ReadForeign(text, i, c)) {
      // Every plain 1251 byte decodes below 0x10000, so one UTF-16 unit holds it.
      out += static_cast<char16_t>(FromCp1251Byte(text[i]));
      continue;
    }
    i += kForeignSize - 1;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600, giving the pair 0xD83D, 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

namespace {

std::string FromUtf16(std::u16string_view text, bool keep) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate is joined only when a low one follows; otherwise it stays alone and is
    // handled below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // A pair: a character beyond the basic plane, never in 1251.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    const char byte = FindCp1251Byte(c);
    // A lone surrogate has no character to keep.
    if (keep && byte == 0 && c != 0 && (c < 0xD800 || c > 0xDFFF)) {
      AppendForeign(out, c);
    } else {
      // Without keep, or for a lone surrogate, ToCp1251Byte throws for anything 1251 lacks; U+0000
      // becomes byte 0.
      out += ToCp1251Byte(c);
    }
  }
  return out;
}

}  // namespace

std::string Utf16ToCp1251(std::u16string_view text) {
  return FromUtf16(text, false);
}

std::string Utf16ToCp1251Keeping(std::u16string_view text) {
  return FromUtf16(text, true);
}

// Replaces bytes one for one in place, so the length never changes.
void OemToAnsi(std::string& text) {
  for (char& byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80) byte = static_cast<char>(kOem866ToAnsi1251High[b - 0x80]);
  }
}

}  // namespace platform
