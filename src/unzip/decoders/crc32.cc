#include "unzip/decoders/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define UNZIP_CRC_CLMUL 1
#endif

namespace unzip {
namespace {

// Slice k of the table turns a byte k positions before the end of an 8-byte
// word into its contribution to the CRC, so a word needs eight lookups with
// no chain between them.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (uint32_t n = 0; n < 256; ++n) {
      t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
  }
  return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t AddToCrcBySlices(uint32_t crc, const uint8_t* data,
                          std::size_t count) {
  for (; count >= 8; count -= 8, data += 8) {
    const uint32_t low = crc ^ Load32(data);
    const uint32_t high = Load32(data + 4);
    crc = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^
          kCrcTables[5][(low >> 16) & 0xFF] ^ kCrcTables[4][low >> 24] ^
          kCrcTables[3][high & 0xFF] ^ kCrcTables[2][(high >> 8) & 0xFF] ^
          kCrcTables[1][(high >> 16) & 0xFF] ^ kCrcTables[0][high >> 24];
  }
  for (; count > 0; --count) crc = CrcStep(crc, *data++);
  return crc;
}

#ifdef UNZIP_CRC_CLMUL

// Carry-less multiplication folds 64 bytes at a time into four 128-bit
// remainders, then one, then reduces it to the 32-bit CRC (Barrett). The
// constants are powers of x modulo the polynomial, bit-reflected, as the
// reflected CRC needs them. `count` is a multiple of 16, at least 64.
constexpr int I(uint32_t v) { return static_cast<int>(v); }

#define UNZIP_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

UNZIP_CLMUL_TARGET inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times the two halves of k, plus the next 16 bytes.
UNZIP_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

UNZIP_CLMUL_TARGET uint32_t AddToCrcByFolding(uint32_t crc, const uint8_t* data,
                                              std::size_t count) {
  const __m128i fold4 = _mm_set_epi32(I(0x00000001u), I(0xC6E41596u),
                                      I(0x00000001u), I(0x54442BD4u));
  const __m128i fold1 = _mm_set_epi32(I(0x00000000u), I(0xCCAA009Eu),
                                      I(0x00000001u), I(0x751997D0u));
  const __m128i reduce64 = _mm_set_epi32(0, 0, I(0x00000001u), I(0x63CD6124u));
  const __m128i barrett = _mm_set_epi32(I(0x00000001u), I(0xF7011641u),
                                        I(0x00000001u), I(0xDB710641u));
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 =
      _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load128(data + 16);
  __m128i x3 = Load128(data + 32);
  __m128i x4 = Load128(data + 48);
  data += 64;
  count -= 64;
  for (; count >= 64; count -= 64, data += 64) {
    x1 = Fold(x1, fold4, Load128(data));
    x2 = Fold(x2, fold4, Load128(data + 16));
    x3 = Fold(x3, fold4, Load128(data + 32));
    x4 = Fold(x4, fold4, Load128(data + 48));
  }
  x1 = Fold(x1, fold1, x2);
  x1 = Fold(x1, fold1, x3);
  x1 = Fold(x1, fold1, x4);
  for (; count >= 16; count -= 16, data += 16)
    x1 = Fold(x1, fold1, Load128(data));

  // 128 bits to 64, then to 32 plus a remainder, then Barrett.
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, fold1, 0x10),
                     _mm_srli_si128(x1, 8));
  x1 = _mm_xor_si128(
      _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), reduce64, 0x00),
      _mm_srli_si128(x1, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold() {
  static const bool can = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return can;
}

#endif

}  // namespace

uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  return kCrcTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t AddToCrc(uint32_t crc, const uint8_t* data, std::size_t count) {
#ifdef UNZIP_CRC_CLMUL
  if (count >= 64 && CanFold()) {
    const std::size_t folded = count & ~std::size_t{15};
    crc = AddToCrcByFolding(crc, data, folded);
    data += folded;
    count -= folded;
  }
#endif
  return AddToCrcBySlices(crc, data, count);
}

}  // namespace unzip
