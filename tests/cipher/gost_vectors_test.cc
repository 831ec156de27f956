// Known answers from an independent implementation, one parameterised test
// over every line of the vectors file.

#include "cipher/gost_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "cipher/sha256.h"
#include "fakes/temp_dir.h"

namespace {

using cipher::GostCipher;
using testing_support::FromHex;
using testing_support::GostVector;
using testing_support::Sha256Hex;
using testing_support::ToHex;
using Bytes = std::vector<uint8_t>;

// Init gets the key length in bits unless bits overrides it, so a 16-byte key gives 128; PAYLOAD
// lines force 64.
void InitFrom(GostCipher& gost, const GostVector& v, int32_t bits = 0) {
  const Bytes key = v.Bytes("key");
  // Only a line with iv_mode=explicit passes its iv bytes; every other line gives Init nullptr and
  // takes whatever IV the cipher sets up, which the IV lines then check.
  const bool explicit_iv = v.Has("iv_mode") && v.Get("iv_mode") == "explicit";
  const Bytes iv = explicit_iv ? v.Bytes("iv") : Bytes();
  gost.Init(key.data(), bits != 0 ? bits : static_cast<int32_t>(key.size() * 8),
            explicit_iv ? iv.data() : nullptr);
}

// CV cannot be read directly: CBC over a zero block enciphers it, and ECB
// deciphers it back. Advances CV, so it is the last thing a case does before
// a Reset.
std::string ObserveCv(GostCipher& gost) {
  uint8_t block[8] = {};
  // Over a zero block CBC enciphers CV xor 0, so the block holds the enciphered CV, which ECB then
  // deciphers back to CV itself.
  gost.EncryptCBC(block, block, 8);
  gost.DecryptECB(block, block);
  return ToHex(Bytes(block, block + 8));
}

// Runs a CBC or CFB-8 operation over `in` in the given pieces, out of place.
enum class Op { kEncryptCbc, kDecryptCbc, kEncryptCfb8, kDecryptCfb8 };
Bytes Run(GostCipher& gost, Op op, const Bytes& in,
          std::vector<int> pieces = {}) {
  // No pieces means one call over the whole message; pieces {3, 5, 8} on 16 bytes make three calls
  // starting at offsets 0, 3 and 8.
  if (pieces.empty()) pieces = {static_cast<int>(in.size())};
  // Filled with 0xAA rather than zero, so bytes that no call writes stand out in the hex
  // comparison.
  Bytes out(in.size(), 0xAA);
  std::size_t at = 0;
  for (int piece : pieces) {
    const uint8_t* src = in.data() + at;
    uint8_t* dst = out.data() + at;
    switch (op) {
      case Op::kEncryptCbc:
        gost.EncryptCBC(src, dst, piece);
        break;
      case Op::kDecryptCbc:
        gost.DecryptCBC(src, dst, piece);
        break;
      case Op::kEncryptCfb8:
        gost.EncryptCFB8(src, dst, piece);
        break;
      case Op::kDecryptCfb8:
        gost.DecryptCFB8(src, dst, piece);
        break;
    }
    at += static_cast<std::size_t>(piece);
  }
  // Checked after the loop, so pieces that stop short fail here as well as leaving 0xAA bytes at
  // the end.
  EXPECT_EQ(at, in.size()) << "pieces do not cover the message";
  return out;
}

// Short outputs are given whole; long ones by digest and both ends.
void ExpectBytes(const GostVector& v, const std::string& name,
                 const Bytes& actual) {
  // A line gives either the whole output as hex under the name, or name_sha256 with name_first16
  // and name_last16; the second form needs at least 16 bytes, asserted below.
  if (v.Has(name)) {
    EXPECT_EQ(ToHex(actual), v.Get(name)) << name;
    return;
  }
  ASSERT_TRUE(v.Has(name + "_sha256")) << "no " << name << " in the line";
  EXPECT_EQ(Sha256Hex(actual), v.Get(name + "_sha256")) << name;
  ASSERT_GE(actual.size(), 16u);
  EXPECT_EQ(ToHex(Bytes(actual.begin(), actual.begin() + 16)),
            v.Get(name + "_first16"));
  EXPECT_EQ(ToHex(Bytes(actual.end() - 16, actual.end())),
            v.Get(name + "_last16"));
}

void CheckEcb(const GostVector& v) {
  GostCipher gost;
  InitFrom(gost, v);
  const Bytes in = v.Bytes("in");
  Bytes enc(8), dec(8), back(8);
  // Both directions are applied to the same input block, and each result is then sent back through
  // the other direction, which must return the input.
  gost.EncryptECB(in.data(), enc.data());
  gost.DecryptECB(in.data(), dec.data());
  EXPECT_EQ(ToHex(enc), v.Get("enc"));
  EXPECT_EQ(ToHex(dec), v.Get("dec"));
  gost.DecryptECB(enc.data(), back.data());
  EXPECT_EQ(back, in);
  gost.EncryptECB(dec.data(), back.data());
  EXPECT_EQ(back, in);
}

void CheckEcbMonteCarlo(const GostVector& v) {
  GostCipher gost;
  InitFrom(gost, v);
  const long iterations = v.Number("iterations");
  Bytes enc = v.Bytes("in"), dec = v.Bytes("in");
  // Each round feeds its own output back in place, so the enc and dec chains run independently;
  // zero iterations leave both equal to in.
  for (long i = 0; i < iterations; ++i) {
    gost.EncryptECB(enc.data(), enc.data());
    gost.DecryptECB(dec.data(), dec.data());
  }
  EXPECT_EQ(ToHex(enc), v.Get("enc"));
  EXPECT_EQ(ToHex(dec), v.Get("dec"));
}

void CheckIv(const GostVector& v) {
  GostCipher gost;
  InitFrom(gost, v);
  EXPECT_EQ(ObserveCv(gost), v.Get("iv"));
  // The same key gives the same IV every time.
  InitFrom(gost, v);
  EXPECT_EQ(ObserveCv(gost), v.Get("iv"));
}

// CBC, CBC-CHUNK and CBC-CALLS: encipher in the line's pieces, check the
// ciphertext and CV, compare with one call, then decipher in the same pieces.
void CheckCbc(const GostVector& v) {
  GostCipher gost;
  InitFrom(gost, v);
  EXPECT_EQ(ObserveCv(gost), v.Get("iv")) << "IV after Init";
  // ObserveCv advanced CV, so Reset is needed here or the ciphertext would start from the wrong
  // chaining value.
  gost.Reset();

  const Bytes pt = v.Plaintext();
  // len ties the generated or given message to its stated length before any ciphertext is
  // compared.
  ASSERT_EQ(pt.size(), static_cast<std::size_t>(v.Number("len")));
  const std::vector<int> pieces =
      v.Has("pieces") ? v.Pieces() : std::vector<int>{};
  const Bytes ct = Run(gost, Op::kEncryptCbc, pt, pieces);
  ExpectBytes(v, "ct", ct);
  EXPECT_EQ(ObserveCv(gost), v.Get("cv_after")) << "CV after enciphering";

  // Each flag says whether enciphering in the line's pieces must give the same ciphertext as one
  // call over the whole message: yes expects equal, anything else expects different.
  for (const char* flag : {"equals_one_call", "enc_chunked_equals_one_call"}) {
    if (!v.Has(flag)) continue;
    gost.Reset();
    const bool same = Run(gost, Op::kEncryptCbc, pt) == ct;
    EXPECT_EQ(same, v.Get(flag) == "yes") << flag;
  }

  gost.Reset();
  // Deciphering uses the same pieces after a Reset, and must end with the same CV as enciphering
  // did.
  EXPECT_EQ(Run(gost, Op::kDecryptCbc, ct, pieces), pt);
  EXPECT_EQ(ObserveCv(gost), v.Get("cv_after")) << "CV after deciphering";
  if (v.Has("dec_chunked_equals_one_call")) {
    gost.Reset();
    // Both sides here are one call over the whole message; the result must equal the plaintext
    // exactly when the flag is yes.
    const Bytes whole = Run(gost, Op::kEncryptCbc, pt);
    gost.Reset();
    EXPECT_EQ(Run(gost, Op::kDecryptCbc, whole) == pt,
              v.Get("dec_chunked_equals_one_call") == "yes");
  }
}

void CheckCfb8(const GostVector& v) {
  GostCipher gost;
  InitFrom(gost, v);
  const Bytes pt = v.Plaintext();
  // CFB-8 runs as a single call over the whole message, with no pieces.
  const Bytes ct = Run(gost, Op::kEncryptCfb8, pt);
  ExpectBytes(v, "ct", ct);
  EXPECT_EQ(ObserveCv(gost), v.Get("cv_after"));
  gost.Reset();
  EXPECT_EQ(Run(gost, Op::kDecryptCfb8, ct), pt);
  EXPECT_EQ(ObserveCv(gost), v.Get("cv_after"));
}

Bytes ReadFixture(const std::string& name) {
  std::ifstream file(testing_support::FixturePath(name), std::ios::binary);
  // A file that cannot be opened reads as no bytes, which the zip_len assertion then reports.
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The container a payload tool writes: the key-check block, then the
// archive's CBC ciphertext from CV = IV again; deciphered back in the
// 8192-byte pieces the setup program reads.
void CheckPayload(const GostVector& v) {
  const Bytes zip = ReadFixture("gost/zips/" + v.Get("file"));
  ASSERT_EQ(zip.size(), static_cast<std::size_t>(v.Number("zip_len")));
  ASSERT_EQ(Sha256Hex(zip), v.Get("zip_sha256"));

  GostCipher gost;
  InitFrom(gost, v, 64);
  Bytes check = v.Bytes("key");
  // The key bytes are CBC-enciphered in place from CV = IV; only the first 8 are changed, and the
  // whole vector is compared with check.
  gost.EncryptCBC(check.data(), check.data(), 8);
  EXPECT_EQ(ToHex(check), v.Get("check"));
  gost.Reset();
  Bytes payload = check;
  const Bytes body = Run(gost, Op::kEncryptCbc, zip);
  payload.insert(payload.end(), body.begin(), body.end());
  EXPECT_EQ(payload.size(), static_cast<std::size_t>(v.Number("payload_len")));
  ExpectBytes(v, "payload", payload);

  // The body is split the way the setup program reads it: a 20000-byte body gives pieces 8192,
  // 8192 and 3616.
  std::vector<int> pieces;
  for (std::size_t left = body.size(); left > 0;) {
    const std::size_t piece = std::min<std::size_t>(left, 8192);
    pieces.push_back(static_cast<int>(piece));
    left -= piece;
  }
  gost.Reset();
  EXPECT_EQ(Run(gost, Op::kDecryptCbc, body, pieces), zip);
}

class GostVectorTest : public testing::TestWithParam<GostVector> {};

TEST_P(GostVectorTest, MatchesIndependentImplementation) {
  const GostVector& v = GetParam();
  // Every failure message names the vectors.txt line that produced it.
  SCOPED_TRACE("vectors.txt line " + std::to_string(v.line));
  if (v.kind == "ECB") {
    CheckEcb(v);
  } else if (v.kind == "ECB-MC") {
    CheckEcbMonteCarlo(v);
  } else if (v.kind == "IV") {
    CheckIv(v);
  } else if (v.kind == "CBC" || v.kind == "CBC-CHUNK" ||
             v.kind == "CBC-CALLS") {
    CheckCbc(v);
  } else if (v.kind == "CFB8") {
    CheckCfb8(v);
  } else if (v.kind == "PAYLOAD") {
    CheckPayload(v);
  } else {
    // Kinds outside this list, including UNREADABLE from a missing file, fail the case rather than
    // pass silently.
    FAIL() << "unknown or unreadable vector kind '" << v.kind << "'";
  }
}

std::string VectorName(const testing::TestParamInfo<GostVector>& info) {
  std::string name = "line" + std::to_string(info.param.line) + "_";
  for (char c : info.param.kind)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The vectors file is read once when the suite is instantiated, and each vector becomes one test
// case.
INSTANTIATE_TEST_SUITE_P(File, GostVectorTest,
                         testing::ValuesIn(testing_support::LoadGostVectors()),
                         VectorName);

}  // namespace
