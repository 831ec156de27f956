// CBC throughput of our GOST 28147-89 against libgcrypt's on the same data
// in one run. Prints MB/s per side and, when both sides ran, the ratios.
//
//   gost_bench [--mib N] [--runs R] [--ours-only | --reference-only]
//
// Each figure is the best of R passes over N MiB (default 64 MiB, 5 passes),
// the two sides taking turns so both see the same machine load.

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"

#ifdef HAVE_LIBGCRYPT
#include <gcrypt.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kKey[8] = {0x3c, 0x91, 0x5e, 0x07, 0xd2, 0x68, 0xaf, 0x14};

// Processor time of this process, not wall time: the machines this runs on
// are shared, and time spent waiting for a core says nothing about the code.
// (The Windows build gets this clock from the POSIX threads layer of its
// runtime; the C library's clock() there counts wall time.)
double CpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) * 1e-9;
}

double SecondsOf(const std::function<void()>& pass) {
  const double start = CpuSeconds();
  pass();
  return CpuSeconds() - start;
}

class Ours {
 public:
  Ours() { gost_.Init(kKey, 64, nullptr); }
  const uint8_t* Iv() {
    // CBC over a zero block enciphers CV; ECB deciphers it back.
    uint8_t block[8] = {};
    gost_.Reset();
    gost_.EncryptCBC(block, block, 8);
    gost_.DecryptECB(block, iv_);
    gost_.Reset();
    return iv_;
  }
  void Encrypt(const Bytes& in, Bytes& out) {
    gost_.Reset();
    gost_.EncryptCBC(in.data(), out.data(), static_cast<int32_t>(in.size()));
  }
  void Decrypt(const Bytes& in, Bytes& out) {
    gost_.Reset();
    gost_.DecryptCBC(in.data(), out.data(), static_cast<int32_t>(in.size()));
  }

 private:
  cipher::GostCipher gost_;
  uint8_t iv_[8];
};

#ifdef HAVE_LIBGCRYPT
// libgcrypt's GOST 28147 with the S-box set our cipher uses (the test
// parameters of GOST R 34.11-94), keyed with our 8-byte key padded to 32
// bytes with zeros, as our cipher pads it.
class Reference {
 public:
  explicit Reference(const uint8_t* iv) {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    Check(gcry_cipher_open(&h_, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CBC, 0),
          "open");
    // The S-box set must be chosen before the key is set.
    char oid[] = "1.2.643.2.2.30.0";
    Check(gcry_cipher_ctl(h_, GCRYCTL_SET_SBOX, oid, 0), "set_sbox");
    uint8_t key[32] = {};
    std::memcpy(key, kKey, sizeof kKey);
    Check(gcry_cipher_setkey(h_, key, sizeof key), "setkey");
    std::memcpy(iv_, iv, 8);
  }
  ~Reference() { gcry_cipher_close(h_); }
  void Encrypt(const Bytes& in, Bytes& out) {
    Check(gcry_cipher_setiv(h_, iv_, 8), "setiv");
    Check(gcry_cipher_encrypt(h_, out.data(), out.size(), in.data(), in.size()),
          "encrypt");
  }
  void Decrypt(const Bytes& in, Bytes& out) {
    Check(gcry_cipher_setiv(h_, iv_, 8), "setiv");
    Check(gcry_cipher_decrypt(h_, out.data(), out.size(), in.data(), in.size()),
          "decrypt");
  }

 private:
  static void Check(gcry_error_t e, const char* what) {
    if (e != 0) {
      std::fprintf(stderr, "libgcrypt %s: %s\n", what, gcry_strerror(e));
      std::exit(1);
    }
  }
  gcry_cipher_hd_t h_ = nullptr;
  uint8_t iv_[8];
};
#endif

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 64;
  int runs = 5;
  bool ours_side = true, reference_side = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mib" && i + 1 < argc) {
      mib = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--ours-only") {
      reference_side = false;
    } else if (arg == "--reference-only") {
      ours_side = false;
    } else {
      std::fprintf(stderr, "gost_bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
#ifndef HAVE_LIBGCRYPT
  if (!ours_side) {
    std::fprintf(stderr, "gost_bench: built without libgcrypt\n");
    return 2;
  }
  reference_side = false;
#endif

  const std::size_t size = mib << 20;
  Bytes plain(size), ct(size), ct_ref(size), back(size);
  std::mt19937 gen(20261213);
  for (auto& b : plain) b = static_cast<uint8_t>(gen());

  Ours ours;
#ifdef HAVE_LIBGCRYPT
  Reference reference(ours.Iv());
  // Both sides must compute the same thing before their times mean anything.
  if (ours_side && reference_side) {
    ours.Encrypt(plain, ct);
    reference.Encrypt(plain, ct_ref);
    if (ct != ct_ref) {
      std::fprintf(stderr, "gost_bench: ciphertexts differ\n");
      return 1;
    }
    ours.Decrypt(ct, back);
    if (back != plain) {
      std::fprintf(stderr, "gost_bench: our decryption is wrong\n");
      return 1;
    }
    reference.Decrypt(ct, back);
    if (back != plain) {
      std::fprintf(stderr, "gost_bench: reference decryption is wrong\n");
      return 1;
    }
    std::printf("verified: same ciphertext and plaintext on %zu MiB\n", mib);
  }
#endif
  if (!(ours_side && reference_side)) {
    // Alone, our side still proves itself by a round trip.
    ours.Encrypt(plain, ct);
    ours.Decrypt(ct, back);
    if (back != plain) {
      std::fprintf(stderr, "gost_bench: round trip failed\n");
      return 1;
    }
  }

  double best[4] = {1e30, 1e30, 1e30, 1e30};  // ours enc, dec; ref enc, dec
  for (int run = 0; run < runs; ++run) {
    if (ours_side) {
      best[0] = std::min(best[0], SecondsOf([&] { ours.Encrypt(plain, ct); }));
      best[1] = std::min(best[1], SecondsOf([&] { ours.Decrypt(ct, back); }));
    }
#ifdef HAVE_LIBGCRYPT
    if (reference_side) {
      best[2] = std::min(best[2],
                         SecondsOf([&] { reference.Encrypt(plain, ct_ref); }));
      best[3] = std::min(best[3],
                         SecondsOf([&] { reference.Decrypt(ct_ref, back); }));
    }
#endif
  }
  const double mb = static_cast<double>(size) / 1e6;
  if (ours_side) {
    std::printf("ours-cbc-encrypt-mbps %.1f\n", mb / best[0]);
    std::printf("ours-cbc-decrypt-mbps %.1f\n", mb / best[1]);
  }
  if (reference_side) {
    std::printf("libgcrypt-cbc-encrypt-mbps %.1f\n", mb / best[2]);
    std::printf("libgcrypt-cbc-decrypt-mbps %.1f\n", mb / best[3]);
  }
  if (ours_side && reference_side) {
    std::printf("gost-cbc-decrypt: %.2fx libgcrypt\n", best[3] / best[1]);
    std::printf("gost-cbc-encrypt: %.2fx libgcrypt\n", best[2] / best[0]);
  }
  return 0;
}
