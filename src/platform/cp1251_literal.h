#pragma once

// Code page 1251 text written as UTF-8 in the source and turned into 1251
// bytes by the compiler, so the program's Russian texts stay readable in the
// repository while the program holds only 1251:
//
//   using platform::literals::operator""_cp1251;
//   std::string_view caption = "Выберите путь"_cp1251;
//
// A character that 1251 cannot hold, or malformed UTF-8, stops the build.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace platform {

namespace cp1251_detail {

// The characters of bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in
// order. 0x98 has no character of its own and stands for U+0098, as Windows
// maps it.
inline constexpr std::array<char32_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr char ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) {
    return static_cast<char>(static_cast<uint8_t>(0xC0 + (c - 0x0410)));
  }
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == c)
      return static_cast<char>(static_cast<uint8_t>(0x80 + i));
  }
  throw std::invalid_argument("character outside code page 1251");
}

// Calls emit(byte) for every character of the UTF-8 text; returns the count.
template <typename Emit>
constexpr std::size_t Convert(std::string_view utf8, Emit emit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0Fu;
    } else {
      // Four-byte sequences are all beyond 1251, and anything else is not
      // UTF-8.
      throw std::invalid_argument("not a 1251 character in UTF-8");
    }
    if (i + length > utf8.size()) throw std::invalid_argument("cut UTF-8");
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) throw std::invalid_argument("bad UTF-8");
      c = (c << 6) | (next & 0x3Fu);
    }
    // Overlong forms would let one character hide behind another.
    if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800)) {
      throw std::invalid_argument("overlong UTF-8");
    }
    emit(ByteOf(c));
    ++count;
    i += length;
  }
  return count;
}

template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  constexpr Utf8Literal(const char (&literal)[N]) {  // NOLINT: implicit
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <Utf8Literal S>
struct Converted {
  static constexpr std::size_t kSize = Convert(S.view(), [](char) {});
  static constexpr std::array<char, kSize + 1> kBytes = [] {
    std::array<char, kSize + 1> bytes{};
    std::size_t at = 0;
    Convert(S.view(), [&](char b) { bytes[at++] = b; });
    return bytes;
  }();
};

}  // namespace cp1251_detail

// The 1251 bytes of a UTF-8 text, at compile time or at run time (throws
// std::invalid_argument for text 1251 cannot hold). Writes at most
// utf8.size() bytes to out; returns how many.
constexpr std::size_t Utf8To1251Bytes(std::string_view utf8, char* out) {
  return cp1251_detail::Convert(utf8, [&](char b) { *out++ = b; });
}

namespace literals {

// "текст"_cp1251: the text's 1251 bytes, NUL-terminated, with static storage.
template <cp1251_detail::Utf8Literal S>
consteval std::string_view operator""_cp1251() {
  using Bytes = cp1251_detail::Converted<S>;
  return {Bytes::kBytes.data(), Bytes::kSize};
}

}  // namespace literals

}  // namespace platform
