#include "cipher/gost_cipher.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "cipher/secure_wipe.h"
#include "platform/errors.h"

namespace cipher {
namespace {

// S1..S8; S1 substitutes the least significant nibble of a word. This is the
// set GOST R 34.11-94 gives as its test parameters, so payloads made by any
// tool that uses that set open here.
constexpr uint8_t kSBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

constexpr uint32_t Rol11(uint32_t x) { return (x << 11) | (x >> 21); }

// Tk merges S(2k+1) and S(2k+2), the two S-boxes of byte k of the word, with
// the rotation of the step function, so a step costs four look-ups.
using SubstitutionTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr SubstitutionTables BuildTables() {
  SubstitutionTables t{};
  for (int k = 0; k < 4; ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t byte =
          (uint32_t{kSBox[2 * k + 1][b >> 4]} << 4) | kSBox[2 * k][b & 15];
      t[k][b] = Rol11(byte << (8 * k));
    }
  }
  return t;
}

alignas(64) constexpr SubstitutionTables kT = BuildTables();

// The compilers fold the four look-ups into one chain of exclusive-ors,
// which puts every one of them on the critical path of a lone block (CBC
// encryption). Pinning the two partial results keeps the tree two levels
// deep; it costs nothing when several blocks are in flight.
#if defined(__GNUC__)
#define GOST_PIN(x) __asm__("" : "+r"(x))
#else
#define GOST_PIN(x)
#endif

inline uint32_t F(uint32_t x) {
  uint32_t outer = kT[0][x & 0xFF] ^ kT[3][x >> 24];
  uint32_t inner = kT[1][(x >> 8) & 0xFF] ^ kT[2][(x >> 16) & 0xFF];
  GOST_PIN(outer);
  GOST_PIN(inner);
  return outer ^ inner;
}

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
         (uint32_t{p[3]} << 24);
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// N blocks go through the rounds side by side. One block's 32 steps form a
// single dependency chain (each step waits for its look-ups), so a lone block
// leaves the processor idle most of the time; independent blocks fill those
// gaps. CBC decryption has no chain between blocks, so it runs N at a time.
// Eight lanes beat four even on i686, where most halves live on the stack:
// the spills are cheap next to the look-ups they let overlap.
constexpr int kLanes = 8;

template <int N>
struct Halves {
  uint32_t n1[N];  // bytes 0..3 of each block
  uint32_t n2[N];  // bytes 4..7 of each block
};

// The step on N2 with ka, then the step on N1 with kb. The halves are never
// swapped; alternating which half is updated does the exchange.
template <int N>
inline void Pair(Halves<N>& h, uint32_t ka, uint32_t kb) {
#pragma GCC unroll 8
  for (int j = 0; j < N; ++j) h.n2[j] ^= F(h.n1[j] + ka);
#pragma GCC unroll 8
  for (int j = 0; j < N; ++j) h.n1[j] ^= F(h.n2[j] + kb);
}

template <int N>
inline void ForwardPass(Halves<N>& h, const uint32_t* k) {
  Pair(h, k[0], k[1]);
  Pair(h, k[2], k[3]);
  Pair(h, k[4], k[5]);
  Pair(h, k[6], k[7]);
}

template <int N>
inline void BackwardPass(Halves<N>& h, const uint32_t* k) {
  Pair(h, k[7], k[6]);
  Pair(h, k[5], k[4]);
  Pair(h, k[3], k[2]);
  Pair(h, k[1], k[0]);
}

// Subkey order K0..K7, K0..K7, K0..K7, K7..K0.
template <int N>
inline void Encipher(Halves<N>& h, const uint32_t* k) {
  for (int pass = 0; pass < 3; ++pass) ForwardPass(h, k);
  BackwardPass(h, k);
}

// Subkey order K0..K7, K7..K0, K7..K0, K7..K0.
template <int N>
inline void Decipher(Halves<N>& h, const uint32_t* k) {
  ForwardPass(h, k);
  for (int pass = 0; pass < 3; ++pass) BackwardPass(h, k);
}

// The last step leaves the halves exchanged: N2 goes out first.
inline void StoreBlock(uint8_t* out, uint32_t n1, uint32_t n2) {
  StoreLe32(out, n2);
  StoreLe32(out + 4, n1);
}

[[noreturn]] void ThrowNotInitialized() {
  throw platform::Exception("Gost: Not initialized");
}

}  // namespace

GostCipher::GostCipher() : BlockCipher("Gost", 64, 256) { Wipe(); }

GostCipher::~GostCipher() { Wipe(); }

void GostCipher::EncipherBlock(const uint8_t* in, uint8_t* out) const {
  Halves<1> h{{LoadLe32(in)}, {LoadLe32(in + 4)}};
  Encipher(h, k_);
  StoreBlock(out, h.n1[0], h.n2[0]);
}

void GostCipher::DecipherBlock(const uint8_t* in, uint8_t* out) const {
  Halves<1> h{{LoadLe32(in)}, {LoadLe32(in + 4)}};
  Decipher(h, k_);
  StoreBlock(out, h.n1[0], h.n2[0]);
}

void GostCipher::CheckInitialized() const {
  if (!initialized()) ThrowNotInitialized();
}

void GostCipher::Init(const uint8_t* key, int32_t size,
                      const uint8_t* ivector) {
  if (initialized()) Wipe();
  if (size > MaxKeySize() || size <= 0 || size % 8 != 0) {
    throw platform::Exception("Gost: Invalid key size - " +
                              std::to_string(size));
  }
  uint8_t work[32] = {};
  std::memcpy(work, key, static_cast<std::size_t>(size / 8));
  for (int i = 0; i < 8; ++i) k_[i] = LoadLe32(work + 4 * i);
  SecureFill(work, sizeof work, 0xFF);

  if (ivector != nullptr) {
    std::memcpy(iv_, ivector, sizeof iv_);
  } else {
    uint8_t ones[8];
    std::memset(ones, 0xFF, sizeof ones);
    EncipherBlock(ones, iv_);
  }
  std::memcpy(cv_, iv_, sizeof cv_);
  set_initialized(true);
}

void GostCipher::Wipe() {
  SecureFill(k_, sizeof k_, 0xFF);
  SecureFill(iv_, sizeof iv_, 0xFF);
  SecureFill(cv_, sizeof cv_, 0xFF);
  set_initialized(false);
}

void GostCipher::Reset() { std::memcpy(cv_, iv_, sizeof cv_); }

void GostCipher::EncryptECB(const uint8_t* in, uint8_t* out) {
  CheckInitialized();
  EncipherBlock(in, out);
}

void GostCipher::DecryptECB(const uint8_t* in, uint8_t* out) {
  CheckInitialized();
  DecipherBlock(in, out);
}

void GostCipher::XorPartialBlock(const uint8_t* in, uint8_t* out,
                                 std::size_t count) const {
  if (count == 0) return;
  // The partial block is a stream cipher over the last full ciphertext block,
  // the same both ways: it is enciphered even when deciphering.
  uint8_t t[8];
  EncipherBlock(cv_, t);
  for (std::size_t j = 0; j < count; ++j) out[j] = in[j] ^ t[j];
  SecureFill(t, sizeof t, 0xFF);
}

void GostCipher::EncryptCBC(const uint8_t* in, uint8_t* out, int32_t size) {
  CheckInitialized();
  if (size <= 0) return;
  const std::size_t blocks = static_cast<std::size_t>(size) / 8;
  const std::size_t tail = static_cast<std::size_t>(size) % 8;

  // CV lives in registers as the block it is: bytes 0..3, bytes 4..7.
  uint32_t c1 = LoadLe32(cv_);
  uint32_t c2 = LoadLe32(cv_ + 4);
  for (std::size_t i = 0; i < blocks; ++i, in += 8, out += 8) {
    Halves<1> h{{LoadLe32(in) ^ c1}, {LoadLe32(in + 4) ^ c2}};
    Encipher(h, k_);
    c1 = h.n2[0];
    c2 = h.n1[0];
    StoreBlock(out, h.n1[0], h.n2[0]);
  }
  StoreLe32(cv_, c1);
  StoreLe32(cv_ + 4, c2);

  XorPartialBlock(in, out, tail);
}

void GostCipher::DecryptCBC(const uint8_t* in, uint8_t* out, int32_t size) {
  CheckInitialized();
  if (size <= 0) return;
  const std::size_t blocks = static_cast<std::size_t>(size) / 8;
  const std::size_t tail = static_cast<std::size_t>(size) % 8;

  uint32_t c1 = LoadLe32(cv_);
  uint32_t c2 = LoadLe32(cv_ + 4);
  std::size_t i = 0;
  for (; i + kLanes <= blocks;
       i += kLanes, in += 8 * kLanes, out += 8 * kLanes) {
    // Every input block is copied before any output is written, so in-place
    // use works.
    uint32_t x1[kLanes], x2[kLanes];
    Halves<kLanes> h;
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) {
      h.n1[j] = x1[j] = LoadLe32(in + 8 * j);
      h.n2[j] = x2[j] = LoadLe32(in + 8 * j + 4);
    }
    Decipher(h, k_);
    StoreBlock(out, h.n1[0] ^ c2, h.n2[0] ^ c1);
#pragma GCC unroll 8
    for (int j = 1; j < kLanes; ++j) {
      StoreBlock(out + 8 * j, h.n1[j] ^ x2[j - 1], h.n2[j] ^ x1[j - 1]);
    }
    c1 = x1[kLanes - 1];
    c2 = x2[kLanes - 1];
  }
  for (; i < blocks; ++i, in += 8, out += 8) {
    const uint32_t x1 = LoadLe32(in);
    const uint32_t x2 = LoadLe32(in + 4);
    Halves<1> h{{x1}, {x2}};
    Decipher(h, k_);
    StoreBlock(out, h.n1[0] ^ c2, h.n2[0] ^ c1);
    c1 = x1;
    c2 = x2;
  }
  StoreLe32(cv_, c1);
  StoreLe32(cv_ + 4, c2);

  XorPartialBlock(in, out, tail);
}

void GostCipher::EncryptCFB8(const uint8_t* in, uint8_t* out, int32_t size) {
  CheckInitialized();
  for (int32_t i = 0; i < size; ++i) {
    uint8_t t[8];
    EncipherBlock(cv_, t);
    const uint8_t c = static_cast<uint8_t>(in[i] ^ t[0]);
    out[i] = c;
    std::memmove(cv_, cv_ + 1, 7);
    cv_[7] = c;
  }
}

void GostCipher::DecryptCFB8(const uint8_t* in, uint8_t* out, int32_t size) {
  CheckInitialized();
  for (int32_t i = 0; i < size; ++i) {
    const uint8_t c = in[i];
    uint8_t t[8];
    EncipherBlock(cv_, t);
    out[i] = static_cast<uint8_t>(c ^ t[0]);
    std::memmove(cv_, cv_ + 1, 7);
    cv_[7] = c;
  }
}

}  // namespace cipher
