// Every archive of the fixture set, extracted and compared with the true
// contents in tests/fixtures/zip/expected/<archive>/, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "platform/platform.h"
#include "unzip/errors.h"
#include "unzip/zip_reader.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FixturePath;
using testing_support::ReadTree;
using testing_support::TempDir;

// Where the reader's own rules give another outcome than the true contents.
struct Deviation {
  const char* archive;  // relative to tests/fixtures/zip
  bool assume_bad;      // IncompleteZipMode izAssumeBad
  // Expected files instead of expected/<archive>/ ("" = the same); a file
  // name listed with an empty content must be present and empty.
  std::map<std::string, std::string> files;
  int extracted;  // -1: the number of expected files
  const char* why;
  bool canceled = false;  // UnZip raises EUserCanceled, nothing is written
};

const std::vector<Deviation>& Deviations() {
  static const std::vector<Deviation> table = {
      {"container/damaged_no_central_dir.zip",
       true,
       {},
       -1,
       "no end record: only izAssumeBad rebuilds from the local headers, "
       "which carry every size"},
      {"container/damaged_dd_no_central_dir.zip",
       true,
       {},
       -1,
       "no end record: rebuilt from local headers whose sizes are 0 (bit 3), "
       "each entry's data descriptor giving its sizes and CRC-32 (once only "
       "an empty text.txt came out, passing its check against a CRC of 0)"},
      {"container/comment_contains_pk0506.zip",
       false,
       {},
       0,
       "the comment's \"PK\", 5, 6 is the end record nearest the end; read "
       "as one, it names part 0x6920 of a multi-part set, and no such part "
       "file exists",
       true},
  };
  return table;
}

const Deviation* FindDeviation(const std::string& archive) {
  for (const Deviation& d : Deviations()) {
    if (archive == d.archive) return &d;
  }
  return nullptr;
}

std::vector<std::string> AllArchives() {
  std::vector<std::string> archives;
  const fs::path root = FixturePath("zip");
  for (const char* group : {"container", "deflate", "legacy"}) {
    for (const auto& item : fs::recursive_directory_iterator(root / group)) {
      if (item.path().extension() != ".zip") continue;
      archives.push_back(fs::relative(item.path(), root).generic_string());
    }
  }
  std::sort(archives.begin(), archives.end());
  return archives;
}

bool HasFolders(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    if (name.find('/') != std::string::npos) return true;
  }
  return false;
}

void CheckArchive(const std::string& archive) {
  {
    const std::string file_name = fs::path(archive).filename().string();
    const Deviation* deviation = FindDeviation(archive);
    std::map<std::string, std::string> expected =
        ReadTree(fs::path(FixturePath("zip/expected/" + file_name)));
    if (deviation && !deviation->files.empty()) {
      std::map<std::string, std::string> replaced;
      for (const auto& [name, bytes] : deviation->files) {
        replaced[name] = bytes;
      }
      expected = replaced;
    }

    TempDir dest;
    testing_support::FakeUserInterface ui;
    unzip::ZipReader reader(platform::SystemFileSystem(), ui);
    reader.SetZipName(FixturePath("zip/" + archive));
    if (deviation && deviation->assume_bad) {
      reader.SetIncompleteZipMode(unzip::IncompleteZipMode::izAssumeBad);
    }
    if (archive.find("/split/") != std::string::npos) {
      // zip names the first parts .z01, .z02, which the default handler does
      // not propose; split_numbered/ has them as it does (.001, .002), and
      // the last part is the file opened, so it needs no hook.
      const std::string last = FixturePath("zip/" + archive);
      reader.OnGetNextDisk = [&reader, last](int n, std::string& name) {
        name = n == reader.PartCount()
                   ? last
                   : FixturePath("zip/container/split/split_zip.z0" +
                                 std::to_string(n));
      };
    }
    reader.SetDoAll(true);
    reader.SetDestDir(dest.Native());
    reader.SetRecreateDirs(HasFolders(expected));
    // The password starts empty; the fixtures' one comes when asked.
    int password_requests = 0;
    reader.OnBadPassword = [&](int, std::string& password) {
      ++password_requests;
      if (password != "secret") password = "secret";
    };
    std::vector<int> skips;
    reader.OnSkippingFile = [&](unzip::SkipReason reason, const std::string&,
                                int) {
      skips.push_back(static_cast<int>(reason));
    };

    if (deviation && deviation->canceled) {
      EXPECT_THROW(reader.UnZip(), unzip::EUserCanceled);
      EXPECT_TRUE(ReadTree(dest.path()).empty());
      return;
    }
    int extracted = -1;
    ASSERT_NO_THROW(extracted = reader.UnZip());
    const int wanted = deviation && deviation->extracted >= 0
                           ? deviation->extracted
                           : static_cast<int>(expected.size());
    EXPECT_EQ(extracted, wanted);
    EXPECT_TRUE(skips.empty());
    EXPECT_TRUE(ui.MessageBoxes().empty());
    if (archive.find("/enc_") != std::string::npos) {
      EXPECT_GT(password_requests, 0);
    }
    const std::map<std::string, std::string> got = ReadTree(dest.path());
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      const auto it = got.find(name);
      ASSERT_NE(it, got.end()) << name << " missing";
      EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
  }
}

TEST(Fixtures, EveryArchiveExtractsToItsExpectedFiles) {
  const std::vector<std::string> archives = AllArchives();
  ASSERT_GT(archives.size(), 80u);
  for (const std::string& archive : archives) {
    SCOPED_TRACE(archive);
    CheckArchive(archive);
  }
}

TEST(Fixtures, DamagedArchiveWithoutRebuildIsIncomplete) {
  // The default IncompleteZipMode takes a missing end record for one part of
  // a multi-part set.
  testing_support::FakeUserInterface ui;
  unzip::ZipReader reader(platform::SystemFileSystem(), ui);
  reader.SetZipName(FixturePath("zip/container/damaged_no_central_dir.zip"));
  EXPECT_THROW(reader.UnZip(), unzip::EIncompleteZip);
}

TEST(Fixtures, EmptyDirectoryEntriesMakeNoFolder) {
  // expected/dirs_nested_and_empty.zip has top/empty/, but a directory entry
  // is only announced (OnStartUnZip), never created; folders come with the
  // files that need them.
  TempDir dest;
  testing_support::FakeUserInterface ui;
  unzip::ZipReader reader(platform::SystemFileSystem(), ui);
  reader.SetZipName(FixturePath("zip/container/dirs_nested_and_empty.zip"));
  reader.SetDoAll(true);
  reader.SetRecreateDirs(true);
  reader.SetDestDir(dest.Native());
  std::vector<std::string> announced;
  reader.OnStartUnZip = [&](int, std::string& name, bool&) {
    announced.push_back(name);
  };
  EXPECT_EQ(reader.UnZip(), 2);
  EXPECT_FALSE(fs::exists(dest.path() / "top" / "empty"));
  EXPECT_TRUE(fs::exists(dest.path() / "top" / "sub" / "deeper" / "file.txt"));
  EXPECT_EQ(announced.size(), 6u);
}

}  // namespace
