// The archives made by other tools, read with the entry lists of
// zip/ENTRIES.tsv, or with the outcome this reader's rules give them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "unzip/errors.h"
#include "unzip/zip_reader.h"

namespace unzip {
namespace {

// One entry as ENTRIES.tsv gives it, or as the reader read it.
struct Row {
  std::string path;  // "/" separators
  unsigned method;
  unsigned flags;
  uint32_t crc;
  uint64_t compressed;
  uint64_t uncompressed;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.path << " m" << r.method << " f" << std::hex << r.flags
             << " crc " << r.crc << std::dec << " " << r.compressed << "/"
             << r.uncompressed;
}

// Archive name -> its entries in file order.
std::map<std::string, std::vector<Row>> LoadEntries() {
  std::ifstream in(testing_support::FixturePath("zip/ENTRIES.tsv"));
  std::map<std::string, std::vector<Row>> table;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) {
      f.push_back(field);
    }
    if (f.size() < 7) continue;
    table[f[0]].push_back(
        Row{f[1], static_cast<unsigned>(std::stoul(f[2])),
            static_cast<unsigned>(std::stoul(f[3], nullptr, 16)),
            static_cast<uint32_t>(std::stoul(f[4], nullptr, 16)),
            static_cast<uint32_t>(std::stoul(f[5])),
            static_cast<uint32_t>(std::stoul(f[6]))});
  }
  return table;
}

class FixturesTest : public ::testing::Test {
 protected:
  std::vector<Row> Read(const std::string& archive) {
    reader_.SetZipName(testing_support::FixturePath("zip/" + archive));
    reader_.ReadZip();
    std::vector<Row> rows;
    for (int i = 0; i < reader_.Count(); ++i) {
      const ZipHeaderInfo& e = reader_.Entry(i);
      std::string path = e.Directory() + e.FileName();
      std::replace(path.begin(), path.end(), '\\', '/');
      rows.push_back(Row{path, e.compression_method, e.flags, e.crc32,
                         e.compressed_size, e.uncompressed_size});
    }
    return rows;
  }

  testing_support::FakeFileSystem fs_;
  testing_support::FakeUserInterface ui_;
  ZipReader reader_{fs_, ui_};
};

TEST_F(FixturesTest, EveryListedArchiveReadsWithItsEntries) {
  const auto table = LoadEntries();
  ASSERT_GT(table.size(), 80u);
  for (const auto& [archive, expected] : table) {
    if (archive == "container/comment_contains_pk0506.zip") continue;  // below
    std::vector<Row> got;
    try {
      got = Read(archive);
    } catch (const std::exception& e) {
      ADD_FAILURE() << archive << ": " << e.what();
      continue;
    }
    EXPECT_EQ(got, expected) << archive;
    EXPECT_EQ(reader_.Rebuilt(), archive == "container/sfx_offsets_unfixed.zip")
        << archive;
  }
}

TEST_F(FixturesTest, ArchivesWithAnOutcomeOfTheirOwn) {
  const auto table = LoadEntries();
  // The first "PK", 5, 6 from the end is the one inside the comment: its
  // "disk number" is the text " i", so the archive claims to be part 26913
  // of a set, and the default handler's part file does not exist.
  EXPECT_THROW(Read("container/comment_contains_pk0506.zip"), EUserCanceled);

  EXPECT_TRUE(Read("container/empty_archive.zip").empty());
  EXPECT_TRUE(Read("container/empty_archive_with_comment.zip").empty());
  EXPECT_EQ(reader_.EndRecord().comment_length, 30);
  EXPECT_THROW(Read("container/sfx_stub_clean.bin"), EIncompleteZip);

  // Cut off before the central directory: incomplete, unless assumed bad.
  for (const char* cut : {"container/damaged_no_central_dir.zip",
                          "container/damaged_dd_no_central_dir.zip"}) {
    reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeMulti);
    EXPECT_THROW(Read(cut), EIncompleteZip) << cut;
  }
  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  EXPECT_EQ(Read("container/damaged_no_central_dir.zip"),
            table.at("container/sfx_base.zip"));
  EXPECT_TRUE(reader_.Rebuilt());
  // Streamed entries have sizes 0 in their local headers; each one's data
  // descriptor gives them. Regression: the scan once kept only text.txt,
  // with the header's CRC-32 and compressed size of 0.
  EXPECT_EQ(Read("container/damaged_dd_no_central_dir.zip"),
            table.at("container/dd_zip_to_pipe.zip"));
  EXPECT_TRUE(reader_.Rebuilt());
}

}  // namespace
}  // namespace unzip
