// The zipx commands driven in-process, over archives each test makes: what
// they print, what they write and the exit status.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_user_interface.h"
#include "fakes/file_bytes.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "platform/platform.h"
#include "zipx/commands.h"
#include "zipx/progress.h"

namespace {

using testing_support::BuildZip;
using testing_support::FixturePath;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::ZipEntrySpec;

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result Zipx(const std::vector<std::string>& args,
            testing_support::FakeUserInterface* user = nullptr) {
  std::ostringstream out, err;
  testing_support::FakeUserInterface own_user;
  zipx::ToolContext context{platform::SystemFileSystem(),
                            user ? *user : own_user,
                            out,
                            err,
                            std::nullopt,
                            false};
  const int code = zipx::RunZipx(args, context);
  return {code, out.str(), err.str()};
}

std::string RandomData(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (auto& c : data) c = static_cast<char>(gen());
  return data;
}

std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Four stored entries of 75 000, 24 000, 20 000 and 20 000 bytes: cut into
// 48 KB pieces, the third piece holds the whole of the last two entries and
// the start of none of the others.
std::vector<ZipEntrySpec> FourEntries() {
  const std::size_t sizes[] = {75000, 24000, 20000, 20000};
  std::vector<ZipEntrySpec> entries;
  for (unsigned i = 0; i < 4; ++i) {
    entries.push_back({.name = "f" + std::to_string(i) + ".bin",
                       .data = RandomData(sizes[i], i)});
  }
  return entries;
}

constexpr std::size_t kPiece = 48 * 1024;

// Writes `bytes` as pieces NAME.<number> with `width` digits, numbered from
// `first`; returns their names.
std::vector<std::string> WritePieces(const TempDir& dir,
                                     const std::string& name,
                                     const std::string& bytes, int first,
                                     std::size_t width) {
  std::vector<std::string> names;
  for (std::size_t at = 0, n = static_cast<std::size_t>(first);
       at < bytes.size(); at += kPiece, ++n) {
    std::string digits = std::to_string(n);
    digits.insert(0, width - digits.size(), '0');
    names.push_back(name + "." + digits);
    WriteBytes(dir.path() / names.back(), bytes.substr(at, kPiece));
  }
  return names;
}

const std::string kRebuilt =
    "the directory was rebuilt from the local headers: ";

// Every command on every damaged archive: the message on standard error,
// the status, and (for x) exactly the entries that could be found.
TEST(ZipxTest, RebuiltDirectoryIsSaidAndWarnedOfUnlessComplete) {
  TempDir dir;
  const std::vector<ZipEntrySpec> four = FourEntries();
  const std::string four_zip = BuildZip(four);
  ASSERT_GT(four_zip.size(), 2 * kPiece);
  ASSERT_LE(four_zip.size(), 3 * kPiece);
  WriteBytes(dir.path() / "tail.zip", four_zip.substr(2 * kPiece));

  const std::vector<ZipEntrySpec> two = {
      {.name = "a.txt", .data = "hello, hello, hello"},
      {.name = "b.txt", .data = "world"}};
  // Stray signature bytes in a self-extractor's program, whose archive
  // offsets were not moved up by the program's length.
  std::string stray(4096, '\0');
  stray.replace(1000, 4, "PK\x03\x04");
  WriteBytes(dir.path() / "stray.zip",
             BuildZip(two, {.stub = stray, .offsets_count_stub = false}));
  WriteBytes(dir.path() / "sfx.zip",
             BuildZip(two, {.stub = std::string(4096, 'M'),
                            .offsets_count_stub = false}));
  const std::string two_zip = BuildZip(two);
  WriteBytes(dir.path() / "cut.zip", two_zip.substr(0, two_zip.size() - 30));

  struct Case {
    const char* archive;
    std::string message;
    int code;
    std::vector<int> found;  // the entries of `entries` x writes
    const std::vector<ZipEntrySpec>* entries;
  };
  const Case cases[] = {
      {"tail.zip",
       "the end record announced 4 entries, 2 were found",
       1,
       {2, 3},
       &four},
      {"stray.zip",
       "the end record announced 2 entries, 1 was found",
       1,
       {},
       &two},
      {"sfx.zip",
       "the end record announced 2 entries, 2 were found",
       0,
       {0, 1},
       &two},
      {"cut.zip",
       "there was no end record, 2 entries were found",
       1,
       {0, 1},
       &two},
  };
  for (const Case& c : cases) {
    for (const std::string command : {"l", "t", "x"}) {
      SCOPED_TRACE(command + " " + c.archive);
      const std::string out_dir =
          dir.Native(std::string("out-") + command + "-" + c.archive);
      std::vector<std::string> args = {command, dir.Native(c.archive)};
      if (command == "x") args = {"x", "-d", out_dir, dir.Native(c.archive)};
      const Result r = Zipx(args);
      EXPECT_EQ(r.err, "zipx " + command + ": " + kRebuilt + c.message + "\n");
      EXPECT_EQ(r.code, c.code);
      if (command == "t") {
        EXPECT_EQ(r.out, "zipx t: " + std::to_string(c.found.size()) +
                             (c.found.size() == 1 ? " file" : " files") +
                             " OK\n");
      }
      if (command != "x") continue;
      for (std::size_t i = 0; i < c.entries->size(); ++i) {
        const ZipEntrySpec& e = (*c.entries)[i];
        const std::filesystem::path written =
            std::filesystem::path(out_dir) / e.name;
        const bool expected = std::find(c.found.begin(), c.found.end(),
                                        static_cast<int>(i)) != c.found.end();
        ASSERT_EQ(std::filesystem::exists(written), expected) << e.name;
        if (expected) {
          EXPECT_EQ(FileText(written.string()), e.data) << e.name;
        }
      }
    }
  }
}

// A zip cut into pieces reads as the whole zip from whichever piece is
// named; a hole in the set is refused with the missing piece named.
TEST(ZipxTest, ByteSplitVolumeSets) {
  TempDir dir;
  const std::vector<ZipEntrySpec> four = FourEntries();
  const std::string whole = BuildZip(four);
  // 7-Zip's naming, from 1 with three digits; split -d's, from 0 with two.
  const std::vector<std::string> sevenzip =
      WritePieces(dir, "set.zip", whole, 1, 3);
  const std::vector<std::string> split =
      WritePieces(dir, "cut.zip", whole, 0, 2);
  ASSERT_EQ(sevenzip.size(), 3u);
  for (const std::string& given :
       {sevenzip[0], sevenzip[2], split[0], split[1], split[2]}) {
    SCOPED_TRACE(given);
    const std::string out_dir = dir.Native("out-" + given);
    const Result r = Zipx({"x", "-d", out_dir, dir.Native(given)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "zipx x: 4 files extracted\n");
    for (const ZipEntrySpec& e : four) {
      EXPECT_EQ(FileText((std::filesystem::path(out_dir) / e.name).string()),
                e.data)
          << e.name;
    }
    const Result t = Zipx({"t", dir.Native(given)});
    EXPECT_EQ(t.code, 0);
    EXPECT_EQ(t.out, "zipx t: 4 files OK\n");
  }

  std::filesystem::remove(dir.path() / sevenzip[1]);
  for (const std::string& given : {sevenzip[0], sevenzip[2]}) {
    for (const std::string command : {"l", "t", "x"}) {
      SCOPED_TRACE(command + " " + given);
      const Result r = Zipx({command, dir.Native(given)});
      EXPECT_EQ(r.code, 4);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "zipx " + command +
                           ": missing piece 2 of the volume set: " +
                           dir.Native(sevenzip[1]) + "\n");
    }
  }

  // Without its first piece, named from its last.
  std::filesystem::rename(dir.path() / sevenzip[0], dir.path() / sevenzip[1]);
  const Result headless = Zipx({"t", dir.Native(sevenzip[2])});
  EXPECT_EQ(headless.code, 4);
  EXPECT_EQ(headless.err, "zipx t: missing piece 1 of the volume set: " +
                              dir.Native(sevenzip[0]) + "\n");
  // A lone numbered file is an archive of its own.
  WriteBytes(dir.path() / "report.2024", whole);
  const Result lone = Zipx({"t", dir.Native("report.2024")});
  EXPECT_EQ(lone.code, 0);
  EXPECT_EQ(lone.out, "zipx t: 4 files OK\n");

  // Without its last piece a set has no end record: what the pieces hold is
  // rebuilt, up to the entry the cut runs through.
  std::filesystem::remove(dir.path() / split[2]);
  const Result r = Zipx({"t", dir.Native(split[0])});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.err, "zipx t: " + kRebuilt +
                       "there was no end record, 2 entries were found (no "
                       "piece after " +
                       dir.Native(split[1]) +
                       " was found)\nzipx t: Premature end of file reached\n");
}

// Sets the archiver split itself stay part-by-part sets: named by their last
// part they read as before, and their first part is neither glued to the
// others nor rebuilt.
TEST(ZipxTest, SpannedSetsReadAsBefore) {
  for (const char* set :
       {"split/split_zip.zip", "split_numbered/split_zip.zip"}) {
    SCOPED_TRACE(set);
    const Result r =
        Zipx({"t", FixturePath(std::string("zip/container/") + set)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "zipx t: 4 files OK\n");
    EXPECT_EQ(r.err, "");
  }
  const Result first =
      Zipx({"t", FixturePath("zip/container/split_numbered/split_zip.001")});
  EXPECT_EQ(first.code, 4);
  EXPECT_EQ(first.err, "zipx t: Incomplete Zip File\n");
}

// One case per exit status class, and the highest class wins.
TEST(ZipxTest, ExitCodes) {
  TempDir dir;
  WriteBytes(dir.path() / "good.zip",
             BuildZip({{.name = "a.txt", .data = "alpha"},
                       {.name = "b.txt", .data = "beta"}}));
  WriteBytes(dir.path() / "crc.zip",
             BuildZip({{.name = "a.txt", .data = "alpha", .crc = 1},
                       {.name = "b.txt", .data = "beta"}}));
  WriteBytes(dir.path() / "method.zip",
             BuildZip({{.name = "m.bin", .data = "xyz", .method = 12},
                       {.name = "n.bin", .data = "", .method = 77}}));
  WriteBytes(dir.path() / "text.zip", std::string("no archive here\n"));
  const std::string good = BuildZip(
      {{.name = "a.txt", .data = "alpha"}, {.name = "b.txt", .data = "beta"}});
  // Cut in the middle of the second entry's data, end record and all.
  WriteBytes(dir.path() / "short.zip", good.substr(0, 30 + 5 + 5 + 30 + 5 + 2));
  // A rebuilt directory missing entries (1) with a CRC failure (3).
  WriteBytes(dir.path() / "both.zip",
             BuildZip({{.name = "a.txt", .data = "alpha", .crc = 1},
                       {.name = "b.txt", .data = "beta"}})
                 .substr(0, 30 + 5 + 5 + 30 + 5 + 4 + 10));
  WriteBytes(dir.path() / "blocker", std::string("a file"));
  std::filesystem::create_directory(dir.path() / "kept");
  WriteBytes(dir.path() / "kept" / "a.txt", std::string("old"));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;  // expected standard output, when given
  };
  const std::string kept = dir.Native("kept");
  // The reader joins folder and name with a backslash, which the system's
  // file services take for a separator.
  const std::string a_in_kept = kept + "\\a.txt";
  const std::vector<Case> cases = {
      {{"x", "-d", dir.Native("ok"), dir.Native("good.zip")},
       0,
       "zipx x: 2 files extracted\n"},
      {{"x", "-o", "never", "-d", kept, dir.Native("good.zip")},
       1,
       "zipx x: " + a_in_kept +
           ": skipped: existing file kept\nzipx x: 1 file extracted, 1 kept\n"},
      {{}, 2, ""},
      {{"y", dir.Native("good.zip")}, 2, ""},
      {{"x"}, 2, ""},
      {{"x", "--bogus", dir.Native("good.zip")}, 2, ""},
      {{"t", dir.Native("good.zip"), "extra"}, 2, ""},
      {{"l", "--sort", "size", dir.Native("good.zip")}, 2, ""},
      {{"t", dir.Native("crc.zip")},
       3,
       "zipx t: a.txt: CRC mismatch (computed d0e0396a, stored 00000001)\n"
       "zipx t: 1 file OK, 1 failed or skipped\n"},
      {{"t", dir.Native("method.zip")},
       3,
       "zipx t: m.bin: bzip2 (method 12) is not supported\n"
       "zipx t: n.bin: method 77 is not supported\n"
       "zipx t: 0 files OK, 2 failed or skipped\n"},
      {{"x", "-d", dir.Native("blocker"), dir.Native("good.zip")}, 3, ""},
      {{"x", "-d", dir.Native("pw"),
        FixturePath("zip/container/enc_zip_stored.zip")},
       3,
       ""},
      {{"t", dir.Native("missing.zip")}, 4, ""},
      {{"l", dir.Native("text.zip")}, 4, ""},
      {{"t", dir.Native("short.zip")}, 4, ""},
      {{"t", dir.Native("both.zip")}, 3, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Result r = Zipx(c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    // Whatever is not all well says something on standard error, except the
    // per-entry lines, which go with the summary.
    if (c.code == 2 || c.code == 4) {
      EXPECT_NE(r.err, "");
    }
    // A failed entry says so on standard output, and no message box speaks.
    if (c.code == 3 && !c.out.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// -q, before the command or among its options: only errors. --help lists the
// exit codes.
TEST(ZipxTest, QuietAndHelp) {
  TempDir dir;
  const std::vector<ZipEntrySpec> four = FourEntries();
  WriteBytes(dir.path() / "tail.zip", BuildZip(four).substr(2 * kPiece));
  WriteBytes(dir.path() / "crc.zip",
             BuildZip({{.name = "a.txt", .data = "alpha", .crc = 1},
                       {.name = "b.txt", .data = "beta"}}));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-q", "t", dir.Native("tail.zip")}, 1, "", ""},
      {{"x", "-q", "-d", dir.Native("o1"), dir.Native("tail.zip")}, 1, "", ""},
      {{"l", "-q", "--tsv", dir.Native("tail.zip")}, 1, "0\t0\t0000\t", ""},
      {{"t", "-q", dir.Native("crc.zip")},
       3,
       "zipx t: a.txt: CRC mismatch (computed d0e0396a, stored 00000001)\n",
       ""},
      {{"-q", "t", dir.Native("none.zip")},
       4,
       "",
       "zipx t: Cannot open file " + dir.Native("none.zip") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Result r = Zipx(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    if (c.args[0] != "l") {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
  }

  const Result help = Zipx({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* line : {"exit codes:\n", "  0  all well\n",
                           "  1  warnings: ", "  2  usage error\n",
                           "  3  an entry failed its CRC check",
                           "  4  the archive could not be read"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
}

TEST(ZipxTest, ProgressTextFitsTheTerminal) {
  struct Case {
    int percent;
    std::optional<double> speed;
    std::string name;
    int columns;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, "a.txt", 80, "  0%          MB/s  a.txt"},
      {42, 12345678.0, "docs\\a.txt", 80, " 42%     12.3 MB/s  docs\\a.txt"},
      {100, 1e6, "0123456789", 30, "100%      1.0 MB/s  ...456789"},
      {7, 0.0, "abcdef", 24, "  7%      0.0 MB/s  def"},
      {7, 0.0, "abcdef", 10, "  7%     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text =
        zipx::ProgressText(c.percent, c.speed, c.name, c.columns);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), static_cast<std::size_t>(c.columns - 1));
  }
}

}  // namespace
