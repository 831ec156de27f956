// Every archive of the legacy fixture folder decodes to its expected file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/file_bytes.h"
#include "fakes/temp_dir.h"
#include "legacy/legacy_support.h"

namespace legacy_test {
namespace {

// directory_iterator gives no fixed order, so sorting keeps the parameter order and the generated
// test names the same on every run.
std::vector<std::string> LegacyArchives() {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(
           testing_support::FixturePath("zip/legacy"))) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LegacyFixture : public testing::TestWithParam<std::string> {};

TEST_P(LegacyFixture, DecodesToTheExpectedFile) {
  // Only the archive's first local entry is decoded.
  const LocalEntry entry =
      ReadFirstEntry(testing_support::FixturePath("zip/legacy/" + GetParam()));
  // Flag bit 3 would put the sizes and CRC after the data, which this reader does not handle.
  ASSERT_EQ(entry.flags & 8, 0) << "sizes must be in the local header";
  const std::vector<uint8_t> expected =
      testing_support::ReadFileBytes(testing_support::FixturePath(
          "zip/expected/" + GetParam() + "/" + entry.name));

  const Decoded out = Decode(DecoderFor(entry.method), entry.method,
                             entry.flags, entry.data, entry.uncompressed_size);
  EXPECT_FALSE(out.bigger);
  ASSERT_EQ(out.bytes.size(), expected.size());
  EXPECT_TRUE(out.bytes == expected);
  // The CRC the decoder computed over its output must equal the one stored in the local header.
  EXPECT_EQ(out.crc, entry.crc);
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  // Cuts at the first dot and turns every other non-alphanumeric character into an underscore, as
  // gtest names require: "reduce2_small.zip" becomes "reduce2_small". A name without a dot is kept
  // whole.
  std::string name = info.param.substr(0, info.param.find('.'));
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

// The folder is listed once, when the program starts, and each archive found becomes its own test.
INSTANTIATE_TEST_SUITE_P(Legacy, LegacyFixture,
                         testing::ValuesIn(LegacyArchives()), TestName);

// A variant missing from the copied folder would otherwise pass unnoticed.
TEST(LegacyFixtureFolder, HoldsEveryMethodAndVariant) {
  const auto names = LegacyArchives();
  // Each prefix must start at least one archive name; rfind with position 0 tests the start only.
  for (const char* prefix :
       {"shrink_", "reduce1_", "reduce2_", "reduce3_", "reduce4_", "implode4_",
        "implode4lit_", "implode8_", "implode8lit_"}) {
    EXPECT_TRUE(std::any_of(
        names.begin(), names.end(),
        [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }))
        << prefix;
  }
}

}  // namespace
}  // namespace legacy_test
