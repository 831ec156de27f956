// The payload container through the system's own file services: the zips
// beside the vectors made into payloads on disk and deciphered back by the
// setup program's step, in a folder that ends in a backslash.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "cipher/gost_vectors.h"
#include "fakes/temp_dir.h"
#include "install/payload.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The key of the payloads in the vectors file.
install::PayloadKey VectorsPayloadKey() {
  install::PayloadKey key{};
  for (const auto& v : testing_support::LoadGostVectors()) {
    if (v.kind != "PAYLOAD") continue;
    const std::vector<uint8_t> bytes = v.Bytes("key");
    std::copy(bytes.begin(), bytes.end(), key.begin());
  }
  return key;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(PayloadFilesTest, ZipsRoundTripAndAnotherKeyLeavesAnEmptyArchive) {
  platform::FileSystem& fs = platform::SystemFileSystem();
  const install::PayloadKey key = VectorsPayloadKey();
  // small.zip ends in a partial block; big.zip is a multiple of 8192 bytes.
  for (const char* zip : {"small.zip", "big.zip"}) {
    SCOPED_TRACE(zip);
    testing_support::TempDir dir;
    const std::string dest = dir.Native() + "\\";
    const std::string source =
        testing_support::FixturePath(std::string("gost/zips/") + zip);
    cipher::GostCipher gost;
    const install::EncipherOutcome built = install::EncipherArchiveFile(
        fs, source, dest + "backup.crt", gost, key);
    ASSERT_TRUE(built.payload_created);
    ASSERT_FALSE(built.write_failed);

    install::DecipherPayload(fs, dest, gost, key);
    const Bytes original = ReadFile(source);
    EXPECT_EQ(ReadFile(dir.path() / "backup1.zip"), original);
    EXPECT_EQ(ReadFile(dir.path() / "backup.crt").size(), original.size() + 8);

    install::PayloadKey other = key;
    other[7] ^= 1;
    install::DecipherPayload(fs, dest, gost, other);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "backup1.zip"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "backup1.zip"), 0u);
    EXPECT_FALSE(gost.initialized());
  }
}

}  // namespace
