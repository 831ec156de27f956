// The payload tool's command line, driven in-process over files in memory.

#include "mkpayload/mkpayload.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "install/memory_file_system.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::MemoryFileSystem;

// A check with --key 0102030405060708 passes on a file built without --key, which shows the tool
// falls back to this key.
const install::PayloadKey kProfileKey = {1, 2, 3, 4, 5, 6, 7, 8};

// The exit code and both output streams of one invocation.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool in-process with fresh streams on each call.
Result Mkpayload(MemoryFileSystem& fs, std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = install::RunMkpayload(args, fs, kProfileKey, out, err);
  return {code, out.str(), err.str()};
}

// Seeded by the size, so the same size always gives the same bytes.
Bytes RandomBytes(std::size_t size) {
  std::mt19937 gen(static_cast<unsigned>(size));
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

TEST(MkpayloadTest, BuildThenOpenGivesTheFileBack) {
  // The sizes sit around the 8-byte block and the 8192-byte piece. The empty key means no --key
  // option, so the profile key applies, and largest_transfer shows the tool streams in pieces of
  // at most 8192 bytes.
  for (std::size_t size : {0, 5, 8, 8192, 8200, 40001}) {
    for (const char* key : {"", "00112233AABBccdd"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, key '" + key + "'");
      MemoryFileSystem fs;
      fs.files["a.zip"] = RandomBytes(size);
      std::vector<std::string> build = {"build", "a.zip", "p.crt"};
      std::vector<std::string> open = {"open", "p.crt", "b.zip"};
      if (*key != '\0') {
        // --key is inserted right after the command, before the file names.
        build.insert(build.begin() + 1, {"--key", key});
        open.insert(open.begin() + 1, {"--key", key});
      }
      EXPECT_EQ(Mkpayload(fs, build).code, 0);
      EXPECT_EQ(fs.files["p.crt"].size(), size + 8);
      EXPECT_EQ(Mkpayload(fs, open).code, 0);
      EXPECT_EQ(fs.files["b.zip"], fs.files["a.zip"]);
      EXPECT_LE(fs.largest_transfer, 8192u);
    }
  }
}

TEST(MkpayloadTest, CheckAndOpenWithAnotherKeyExitThree) {
  MemoryFileSystem fs;
  fs.files["a.zip"] = RandomBytes(1000);
  ASSERT_EQ(Mkpayload(fs, {"build", "a.zip", "p.crt"}).code, 0);
  EXPECT_EQ(Mkpayload(fs, {"check", "p.crt"}).code, 0);
  EXPECT_EQ(Mkpayload(fs, {"check", "--key", "0102030405060708", "p.crt"}).code,
            0);

  const Result check =
      Mkpayload(fs, {"check", "--key", "0102030405060709", "p.crt"});
  EXPECT_EQ(check.code, 3);
  EXPECT_NE(check.err.find("p.crt: key check failed"), std::string::npos);

  // A wrong key leaves an archive that is already there alone.
  fs.files["old.zip"] = {1, 2, 3};
  // Opening with a wrong key must exit 3 without truncating or rewriting an output file that
  // already exists.
  EXPECT_EQ(
      Mkpayload(fs, {"open", "--key", "ffffffffffffffff", "p.crt", "old.zip"})
          .code,
      3);
  EXPECT_EQ(fs.files["old.zip"], Bytes({1, 2, 3}));

  // Seven bytes is shorter than the check block, which also exits 3.
  fs.files["short.crt"] =
      Bytes(fs.files["p.crt"].begin(), fs.files["p.crt"].begin() + 7);
  EXPECT_EQ(Mkpayload(fs, {"check", "short.crt"}).code, 3);
}

TEST(MkpayloadTest, UsageAndFileErrors) {
  // Usage errors exit 2 and file errors exit 1, each with a one-line message on err.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;  // part of the one-line message
  } const cases[] = {
      {{}, 2, "no command"},
      {{"frob", "a"}, 2, "unknown command frob"},
      {{"build", "a.zip"}, 2, "build takes two files, got 1"},
      {{"check", "a", "b"}, 2, "check takes one file, got 2"},
      {{"check", "--key"}, 2, "--key needs a value"},
      {{"check", "--key", "0102030405060", "p.crt"}, 2, "16 hex digits"},
      {{"check", "--key", "01020304050607080", "p.crt"}, 2, "16 hex digits"},
      {{"check", "--key", "010203040506070g", "p.crt"}, 2, "16 hex digits"},
      {{"build", "--force", "a.zip", "p.crt"}, 2, "unknown option --force"},
      {{"build", "a.zip", "a.zip"}, 2, "same file"},
      {{"build", "missing.zip", "p.crt"}, 1, "missing.zip: cannot open"},
      {{"build", "a.zip", "locked.crt"}, 1, "locked.crt: cannot create"},
      {{"open", "missing.crt", "b.zip"}, 1, "missing.crt: cannot open"},
      {{"open", "p.crt", "locked.crt"}, 1, "locked.crt: cannot create"},
      {{"check", "missing.crt"}, 1, "missing.crt: cannot open"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    MemoryFileSystem fs;
    fs.files["a.zip"] = RandomBytes(100);
    // Each case starts from fresh files holding a.zip and a valid p.crt, so the open and check
    // cases have real input to work on.
    ASSERT_EQ(Mkpayload(fs, {"build", "a.zip", "p.crt"}).code, 0);
    fs.uncreatable.insert("locked.crt");
    const Result r = Mkpayload(fs, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline must be the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  }
}

// A read or a write that stops part-way is an I/O error, and the half-made
// output is removed.
TEST(MkpayloadTest, ShortReadsAndWritesFailAndRemoveTheOutput) {
  MemoryFileSystem fs;
  fs.files["a.zip"] = RandomBytes(30000);
  ASSERT_EQ(Mkpayload(fs, {"build", "a.zip", "p.crt"}).code, 0);

  // Reads of the input stop after 9000 of its 30000 bytes, so build fails with 1 and leaves no
  // q.crt.
  fs.read_limit["a.zip"] = 9000;
  EXPECT_EQ(Mkpayload(fs, {"build", "a.zip", "q.crt"}).code, 1);
  EXPECT_EQ(fs.files.count("q.crt"), 0u);

  fs.write_limit["r.crt"] = 9000;
  fs.read_limit.clear();
  EXPECT_EQ(Mkpayload(fs, {"build", "a.zip", "r.crt"}).code, 1);
  EXPECT_EQ(fs.files.count("r.crt"), 0u);

  // Only 20000 of the 30008 payload bytes are readable, so open fails partway and must remove
  // b.zip.
  fs.read_limit["p.crt"] = 20000;
  EXPECT_EQ(Mkpayload(fs, {"open", "p.crt", "b.zip"}).code, 1);
  EXPECT_EQ(fs.files.count("b.zip"), 0u);

  fs.read_limit.clear();
  fs.write_limit["c.zip"] = 100;
  EXPECT_EQ(Mkpayload(fs, {"open", "p.crt", "c.zip"}).code, 1);
  EXPECT_EQ(fs.files.count("c.zip"), 0u);
}

TEST(MkpayloadTest, HelpDocumentsCommandsOptionsAndExitCodes) {
  MemoryFileSystem fs;
  const Result r = Mkpayload(fs, {"--help"});
  EXPECT_EQ(r.code, 0);
  // The help text must name each command, the key option and its format, and every exit code
  // followed by a space.
  for (const char* word : {"build", "check", "open", "--key HEX",
                           "16 hex digits", "0 ", "1 ", "2 ", "3 "}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
