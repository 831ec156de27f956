// The component's contract beyond the known answers: key sizes, the
// initialized state, in-place use and how calls may be split.

#include "cipher/gost_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace {

using cipher::GostCipher;
using Bytes = std::vector<uint8_t>;

// Thirty-two bytes, so a key of any accepted size, up to 256 bits, can be read from its start.
const uint8_t kKey[32] = {0xd4, 0xc3, 0xb2, 0xa1, 0xf0, 0xe1, 0xd2, 0xc3,
                          0xb4, 0xa5, 0x96, 0x87, 0x78, 0x69, 0x5a, 0x4b,
                          0x3c, 0x2d, 0x1e, 0x0f, 0x1f, 0x2e, 0x3d, 0x4c,
                          0x5b, 0x6a, 0x79, 0x88, 0x9a, 0xab, 0xbc, 0xcd};

// Byte i is i*7+3 cut to eight bits (3, 10, 17, ...), so every run ciphers the same data.
Bytes Message(std::size_t size) {
  Bytes m(size);
  for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(i * 7 + 3);
  return m;
}

// Every data operation, as a call over `size` bytes (ECB ignores the size and
// works on one block).
struct DataOp {
  const char* name;
  std::function<void(GostCipher&, const uint8_t*, uint8_t*, int32_t)> call;
};

const DataOp kDataOps[] = {
    {"EncryptECB", [](GostCipher& g, const uint8_t* in, uint8_t* out,
                      int32_t) { g.EncryptECB(in, out); }},
    {"DecryptECB", [](GostCipher& g, const uint8_t* in, uint8_t* out,
                      int32_t) { g.DecryptECB(in, out); }},
    {"EncryptCBC", [](GostCipher& g, const uint8_t* in, uint8_t* out,
                      int32_t n) { g.EncryptCBC(in, out, n); }},
    {"DecryptCBC", [](GostCipher& g, const uint8_t* in, uint8_t* out,
                      int32_t n) { g.DecryptCBC(in, out, n); }},
    {"EncryptCFB8", [](GostCipher& g, const uint8_t* in, uint8_t* out,
                       int32_t n) { g.EncryptCFB8(in, out, n); }},
    {"DecryptCFB8", [](GostCipher& g, const uint8_t* in, uint8_t* out,
                       int32_t n) { g.DecryptCFB8(in, out, n); }},
};

// A fresh component reports its sizes in bits, a 64-bit block and a 256-bit largest key, and
// starts uninitialized.
TEST(GostCipherTest, NewComponentIsGostAndWiped) {
  GostCipher gost;
  EXPECT_EQ(gost.Algorithm(), "Gost");
  EXPECT_EQ(gost.BlockSize(), 64);
  EXPECT_EQ(gost.MaxKeySize(), 256);
  EXPECT_FALSE(gost.initialized());
}

// Key sizes are in bits. Rows accept 8 and 256, and refuse 0, negatives, 264, and 12, which is no
// whole number of bytes. A refused Init must leave the component uninitialized, so data calls
// throw. A later good Init must then behave exactly as on a fresh component.
TEST(GostCipherTest, KeySizesOutsideOneToThirtyTwoBytesAreRejected) {
  struct Case {
    int32_t bits;
    const char* message;  // null: accepted
  } const cases[] = {
      {256, nullptr},
      {8, nullptr},
      {264, "Gost: Invalid key size - 264"},
      {0, "Gost: Invalid key size - 0"},
      {-8, "Gost: Invalid key size - -8"},
      {12, "Gost: Invalid key size - 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    GostCipher gost;
    gost.Init(kKey, 256, nullptr);  // a failed Init must not leave this key
    if (c.message == nullptr) {
      EXPECT_NO_THROW(gost.Init(kKey, c.bits, nullptr));
      EXPECT_TRUE(gost.initialized());
      continue;
    }
    try {
      gost.Init(kKey, c.bits, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(gost.initialized());
    uint8_t block[8] = {};
    EXPECT_THROW(gost.EncryptECB(block, block), platform::Exception);

    // A second Init after the failed one works as on a new component.
    GostCipher fresh;
    fresh.Init(kKey, 128, nullptr);
    gost.Init(kKey, 128, nullptr);
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
    std::memcpy(b, a, 8);
    fresh.EncryptCBC(a, a, 8);
    gost.EncryptCBC(b, b, 8);
    // Matching output proves the retried Init set the same key and chaining value as a fresh one.
    EXPECT_EQ(0, std::memcmp(a, b, 8));
  }
}

// Only Size/8 key bytes are read; the missing subkeys are zero.
TEST(GostCipherTest, ShortKeyEqualsKeyPaddedWithZeros) {
  uint8_t padded[32] = {};
  std::memcpy(padded, kKey, 8);
  GostCipher short_key, long_key;
  short_key.Init(kKey, 64, nullptr);  // kKey goes on past byte 8
  long_key.Init(padded, 256, nullptr);
  Bytes a = Message(40), b = a;
  short_key.EncryptCBC(a.data(), a.data(), 40);
  long_key.EncryptCBC(b.data(), b.data(), 40);
  EXPECT_EQ(a, b);
}

// Both a never-keyed and a wiped component must throw before writing. out is prefilled with 0x5A,
// so any write would show.
TEST(GostCipherTest, DataOperationsOnWipedComponentThrowAndWriteNothing) {
  GostCipher never_initialized;
  GostCipher wiped;
  wiped.Init(kKey, 256, nullptr);
  wiped.Wipe();
  EXPECT_FALSE(wiped.initialized());
  for (GostCipher* gost : {&never_initialized, &wiped}) {
    for (const DataOp& op : kDataOps) {
      SCOPED_TRACE(op.name);
      const Bytes in = Message(16);
      Bytes out(16, 0x5A);
      try {
        op.call(*gost, in.data(), out.data(), 16);
        ADD_FAILURE() << "no exception";
      } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Gost: Not initialized");
      }
      EXPECT_EQ(out, Bytes(16, 0x5A));
    }
  }
}

TEST(GostCipherTest, InPlaceEqualsOutOfPlace) {
  // 75 bytes: several groups of blocks deciphered side by side, a lone block
  // and a partial block.
  constexpr int32_t kSize = 75;
  for (const DataOp& op : kDataOps) {
    SCOPED_TRACE(op.name);
    GostCipher a, b;
    a.Init(kKey, 256, nullptr);
    b.Init(kKey, 256, nullptr);
    const Bytes in = Message(kSize);
    Bytes out(kSize), inplace = in;
    op.call(a, in.data(), out.data(), kSize);
    op.call(b, inplace.data(), inplace.data(), kSize);
    // ECB works on one block only, so only the first 8 bytes are compared.
    if (std::string(op.name).find("ECB") != std::string::npos) {
      out.resize(8);
      inplace.resize(8);
    }
    EXPECT_EQ(inplace, out);
  }
}

// Sizes of 0 and -9 must write nothing and leave the chaining value alone. The following 16-byte
// call proves this by matching a component that never saw those calls.
TEST(GostCipherTest, SizeZeroOrLessWritesNothingAndKeepsCv) {
  for (const DataOp& op : kDataOps) {
    if (std::string(op.name).find("ECB") != std::string::npos) continue;
    SCOPED_TRACE(op.name);
    GostCipher gost, reference;
    gost.Init(kKey, 256, nullptr);
    reference.Init(kKey, 256, nullptr);
    const Bytes in = Message(16);
    Bytes out(16, 0x5A);
    op.call(gost, in.data(), out.data(), 0);
    op.call(gost, in.data(), out.data(), -9);
    EXPECT_EQ(out, Bytes(16, 0x5A));
    Bytes expected(16);
    op.call(reference, in.data(), expected.data(), 16);
    op.call(gost, in.data(), out.data(), 16);
    EXPECT_EQ(out, expected);
  }
}

// Every length up to 100, whole and as 8-byte calls: the calls take the
// single-block path, the whole message the path that runs blocks side by
// side, and a round trip must give the message back.
TEST(GostCipherTest, CbcWholeEqualsBlockByBlockForEveryLength) {
  for (int32_t size = 0; size <= 100; ++size) {
    SCOPED_TRACE(size);
    GostCipher gost;
    gost.Init(kKey, 64, nullptr);
    const Bytes pt = Message(static_cast<std::size_t>(size));
    Bytes whole(pt.size()), pieces(pt.size());
    gost.EncryptCBC(pt.data(), whole.data(), size);
    // Reset returns the chaining value to its starting state, so the piecewise run begins where
    // the whole run began.
    gost.Reset();
    for (int32_t at = 0; at < size; at += 8) {
      // std::min gives the last call only the partial tail; size 13 gives calls of 8 and 5 bytes.
      gost.EncryptCBC(pt.data() + at, pieces.data() + at,
                      std::min(8, size - at));
    }
    EXPECT_EQ(pieces, whole);

    gost.Reset();
    Bytes back(pt.size());
    gost.DecryptCBC(whole.data(), back.data(), size);
    EXPECT_EQ(back, pt);
    gost.Reset();
    for (int32_t at = 0; at < size; at += 8) {
      gost.DecryptCBC(whole.data() + at, pieces.data() + at,
                      std::min(8, size - at));
    }
    EXPECT_EQ(pieces, pt);
  }
}

// CFB8 feeds back one byte at a time, so decryption split at byte 20, which is not a block
// boundary, must still give the message back. The 160-bit key and the explicit IV exercise Init
// with a given starting value.
TEST(GostCipherTest, CfbRoundTrip) {
  GostCipher gost;
  const uint8_t iv[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  gost.Init(kKey, 160, iv);
  const Bytes pt = Message(37);
  Bytes ct(pt.size()), back(pt.size());
  gost.EncryptCFB8(pt.data(), ct.data(), 37);
  gost.Reset();
  gost.DecryptCFB8(ct.data(), back.data(), 20);
  gost.DecryptCFB8(ct.data() + 20, back.data() + 20, 17);
  EXPECT_EQ(back, pt);
}

}  // namespace
