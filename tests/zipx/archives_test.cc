// zipx on archives as today's tools make them: Zip64 records and fields,
// names in UTF-8 (by flag or by the Unicode path field) or in an OEM code
// page, Deflate64, and the methods it does not decode.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "platform/platform.h"
#include "zipx/commands.h"

namespace {

using testing_support::FixturePath;
using testing_support::Put16;
using testing_support::Put32;
using testing_support::TempDir;
using testing_support::WriteBytes;

struct Result {
  int code;
  std::string out;
  std::string err;
};

// The sanitizer build runs the code under test many times slower; the big
// archives would take it minutes and check nothing there that the small ones
// do not.
#ifdef __SANITIZE_ADDRESS__
#define SKIP_WHEN_SANITIZED() \
  GTEST_SKIP() << "a big archive: run in the plain native build"
#else
#define SKIP_WHEN_SANITIZED() static_cast<void>(0)
#endif

Result Zipx(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  testing_support::FakeUserInterface user;
  zipx::ToolContext context{
      platform::SystemFileSystem(), user, out, err, std::nullopt, false};
  const int code = zipx::RunZipx(args, context);
  return {code, out.str(), err.str()};
}

std::string Modern(const std::string& name) {
  return FixturePath("zip/modern/" + name);
}

// Each entry's folder and name and its sizes, from zipx l --tsv (UTF-8).
std::vector<std::string> Listed(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"l", "--tsv"};
  command.insert(command.end(), args.begin(), args.end());
  const Result r = Zipx(command);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> rows;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // Index, method, flags, CRC-32, compressed, uncompressed, stamp, folder,
    // name: the sizes, folder and name are kept.
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) {
      f.push_back(field);
    }
    if (f.size() == 8) f.emplace_back();
    EXPECT_EQ(f.size(), 9u) << line;
    if (f.size() == 9) {
      rows.push_back(f[4] + " " + f[5] + " " + f[7] + f[8]);
    }
  }
  return rows;
}

// The files under `root` with their contents, named by their paths as the
// system gives them back (through the wide-character API on Windows), in
// UTF-8.
std::map<std::string, std::string> TreeOf(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    const std::u8string name =
        item.path().lexically_relative(root).generic_u8string();
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::string(name.begin(), name.end())] = bytes.str();
  }
  return files;
}

TEST(ZipxArchives, NamesByFlagByFieldAndByCodePage) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {{Modern("names_utf8_flag.zip")},
       {"12 9 Привет\\файл.txt", "12 9 Ёлка №1 €.txt",
        "6 4 日本\\テスト café 😀.txt", "8 6 ascii.txt"}},
      // The second field was made for another name: the stored one counts.
      {{Modern("names_unicode_path.zip")},
       {"6 6 Отчёт-юникод.txt", "6 6 Старое.txt"}},
      {{Modern("names_cp866.zip")}, {"4 4 Отчёт.txt"}},
      {{"-O", "cp866", Modern("names_cp866.zip")}, {"4 4 Отчёт.txt"}},
      {{"-O", "1251", Modern("names_cp866.zip")}, {"4 4 Ћвзсв.txt"}},
      // The flag and the field are not overruled by -O.
      {{"-O", "1251", Modern("names_unicode_path.zip")},
       {"6 6 Отчёт-юникод.txt", "6 6 ‘в\u00A0а®Ґ.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Listed(c.args), c.rows);
  }
  const Result bad = Zipx({"l", "-O", "437", Modern("names_cp866.zip")});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("unknown code page"), std::string::npos);
}

TEST(ZipxArchives, UnicodeNamesReachTheDisk) {
  TempDir dir;
  for (const char* archive :
       {"names_utf8_flag.zip", "names_unicode_path.zip", "names_cp866.zip"}) {
    const Result r =
        Zipx({"x", "--dirs", "-d", dir.Native("out"), Modern(archive)});
    EXPECT_EQ(r.code, 0) << archive << r.out << r.err;
  }
  EXPECT_EQ(TreeOf(dir.path() / "out"), (std::map<std::string, std::string>{
                                            {"Привет/файл.txt", "файл\n"},
                                            {"Ёлка №1 €.txt", "ёлка\n"},
                                            {"日本/テスト café 😀.txt", "cjk\n"},
                                            {"ascii.txt", "plain\n"},
                                            {"Отчёт-юникод.txt", "field\n"},
                                            {"Старое.txt", "stale\n"},
                                            {"Отчёт.txt", "866\n"}}));
}

TEST(ZipxArchives, Deflate64AndZip64FromTheirTools) {
  struct Case {
    const char* archive;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"d64_7z_text.zip", {"13714 205447 text.txt"}},
      {"d64_7z_binary.zip", {"19666 105000 binary.bin"}},
      {"d64_own_text_binary.zip",
       {"28080 205447 text.txt", "20057 105000 binary.bin"}},
      {"zip64_python.zip", {"945 5000 a.txt", "51355 105000 b.bin"}},
      {"zip64_infozip.zip", {"24 340 small.txt", "17980 205447 text.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    EXPECT_EQ(Listed({Modern(c.archive)}), c.rows);
    const Result t = Zipx({"t", Modern(c.archive)});
    EXPECT_EQ(t.code, 0) << t.out << t.err;
    TempDir dir;
    const Result x = Zipx({"x", "-q", "-d", dir.Native(), Modern(c.archive)});
    EXPECT_EQ(x.code, 0) << x.out << x.err;
    EXPECT_EQ(TreeOf(dir.path()).size(), c.rows.size());
  }
  const Result l = Zipx({"l", Modern("d64_7z_text.zip")});
  EXPECT_NE(l.out.find(" deflate64    0x"), std::string::npos) << l.out;
}

TEST(ZipxArchives, MethodsNotDecodedAreNamedAndNothingElseIsSaid) {
  // No tool at hand writes Zstandard into a zip: its entry is made here.
  TempDir made;
  WriteBytes(made.path() / "method_zstd.zip",
             testing_support::BuildZip(
                 {{.name = "small.txt", .data = "(zstd)", .method = 93}}));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Modern("method_bzip2.zip"), "bzip2 (method 12)"},
      {Modern("method_lzma.zip"), "LZMA (method 14)"},
      {Modern("method_ppmd.zip"), "PPMd (method 98)"},
      {Modern("method_xz.zip"), "XZ (method 95)"},
      {Modern("method_aes.zip"), "AES (method 99)"},
      {made.Native("method_zstd.zip"), "Zstandard (method 93)"},
  };
  for (const auto& [archive, method] : cases) {
    for (const char* command : {"t", "x"}) {
      SCOPED_TRACE(archive + " " + command);
      TempDir dir;
      const Result r = command == std::string("t")
                           ? Zipx({"t", archive})
                           : Zipx({"x", "-d", dir.Native(), archive});
      EXPECT_EQ(r.code, 3);
      EXPECT_EQ(r.out, std::string("zipx ") + command +
                           ": small.txt: " + method +
                           " is not supported\nzipx " + command + ": 0 files " +
                           (*command == 't' ? "OK" : "extracted") +
                           ", 1 failed or skipped\n");
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(TreeOf(dir.path()).empty());
    }
  }
}

// Zip64 records by hand, for what no tool at hand writes: every field of an
// entry in the extra field (sizes, offset, disk), and end records whose
// counts disagree with the directory.
std::string Put64(uint64_t v) {
  std::string out;
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
  return out;
}

struct Zip64Layout {
  uint64_t zip64_entries;    // in the Zip64 end record
  uint16_t classic_entries;  // in the classic one
};

std::string Zip64EveryField(const Zip64Layout& layout) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"one.txt", "first entry\n"}, {"dir/two.txt", "second entry\n"}};
  std::string out, central;
  for (const auto& [name, data] : entries) {
    const uint64_t offset = out.size();
    const uint32_t crc =
        testing_support::EntryCrc({.name = name, .data = data});
    std::string shared;
    Put16(shared, 45);
    Put16(shared, 0);
    Put16(shared, 0);
    Put32(shared, 0x58216000);
    Put32(shared, crc);
    Put32(shared, 0xFFFFFFFF);
    Put32(shared, 0xFFFFFFFF);
    Put16(shared, static_cast<uint32_t>(name.size()));
    std::string local_extra = "\x01";
    local_extra += '\0';
    Put16(local_extra, 16);
    local_extra += Put64(data.size()) + Put64(data.size());
    out += "PK\x03\x04" + shared;
    Put16(out, static_cast<uint32_t>(local_extra.size()));
    out += name + local_extra + data;
    std::string extra = "\x01";
    extra += '\0';
    Put16(extra, 28);
    extra += Put64(data.size()) + Put64(data.size()) + Put64(offset);
    Put32(extra, 0);
    central += "PK\x01\x02";
    Put16(central, 0x032D);
    central += shared;
    Put16(central, static_cast<uint32_t>(extra.size()));
    Put16(central, 0);       // comment
    Put16(central, 0xFFFF);  // disk, in the extra field
    Put16(central, 0);
    Put32(central, 0x81A40000);
    Put32(central, 0xFFFFFFFF);  // offset, in the extra field
    central += name + extra;
  }
  const uint64_t central_offset = out.size();
  out += central;
  const uint64_t zip64_end = out.size();
  out += "PK\x06\x06" + Put64(44);
  Put16(out, 0x032D);
  Put16(out, 45);
  Put32(out, 0);
  Put32(out, 0);
  out += Put64(layout.zip64_entries) + Put64(layout.zip64_entries) +
         Put64(central.size()) + Put64(central_offset);
  out += "PK\x06\x07";
  Put32(out, 0);
  out += Put64(zip64_end);
  Put32(out, 1);
  out += "PK\x05\x06";
  Put32(out, 0);
  Put16(out, layout.classic_entries);
  Put16(out, layout.classic_entries);
  Put32(out, 0xFFFFFFFF);
  Put32(out, 0xFFFFFFFF);
  Put16(out, 0);
  return out;
}

TEST(ZipxArchives, Zip64EveryFieldInTheExtraAndCountsThatFallShort) {
  TempDir dir;
  WriteBytes(dir.path() / "every.zip",
             Zip64EveryField({.zip64_entries = 2, .classic_entries = 0xFFFF}));
  EXPECT_EQ(Listed({dir.Native("every.zip")}),
            (std::vector<std::string>{"12 12 one.txt", "13 13 dir\\two.txt"}));
  const Result x =
      Zipx({"x", "--dirs", "-d", dir.Native("out"), dir.Native("every.zip")});
  EXPECT_EQ(x.code, 0) << x.out << x.err;
  EXPECT_EQ(
      TreeOf(dir.path() / "out"),
      (std::map<std::string, std::string>{{"one.txt", "first entry\n"},
                                          {"dir/two.txt", "second entry\n"}}));

  // The Zip64 record announces more entries than the directory holds: the
  // lost ones are said, never an OK.
  WriteBytes(dir.path() / "short.zip",
             Zip64EveryField({.zip64_entries = 3, .classic_entries = 0xFFFF}));
  const Result t = Zipx({"t", dir.Native("short.zip")});
  EXPECT_EQ(t.code, 4);
  EXPECT_NE(t.err, "");
  EXPECT_EQ(t.out.find("OK"), std::string::npos) << t.out;
}

// The count of a classic record that wrapped at 65,536 (and no Zip64
// record): the directory wins.
TEST(ZipxArchives, ClassicCountThatWrapped) {
  SKIP_WHEN_SANITIZED();
  TempDir dir;
  std::vector<testing_support::ZipEntrySpec> many;
  for (int i = 0; i < 65537; ++i) {
    many.push_back({.name = "e" + std::to_string(i)});
  }
  WriteBytes(dir.path() / "wrapped.zip", testing_support::BuildZip(many));
  const Result wrapped = Zipx({"t", dir.Native("wrapped.zip")});
  EXPECT_EQ(wrapped.code, 0) << wrapped.err;
  EXPECT_EQ(wrapped.out, "zipx t: 65537 files OK\n");
}

#ifndef _WIN32
// Archives too big to keep, made at test time by Python's zipfile.
void RunPython(const std::filesystem::path& dir, const std::string& script) {
  const std::filesystem::path file = dir / "make.py";
  WriteBytes(file, script);
  const std::string command = "cd '" + dir.string() + "' && python3 make.py";
  ASSERT_EQ(std::system(command.c_str()), 0) << script;
}

TEST(ZipxArchives, SeventyThousandEntries) {
  SKIP_WHEN_SANITIZED();
  TempDir dir;
  RunPython(dir.path(),
            "import zipfile\n"
            "with zipfile.ZipFile('many.zip', 'w') as z:\n"
            "    for i in range(70000):\n"
            "        z.writestr('d%02d/f%05d.txt' % (i // 1000, i), b'')\n");
  const Result l = Zipx({"l", dir.Native("many.zip")});
  EXPECT_EQ(l.code, 0);
  EXPECT_NE(l.out.find("\n70000 entries, 0 bytes compressed"),
            std::string::npos);
  EXPECT_EQ(Zipx({"t", dir.Native("many.zip")}).out,
            "zipx t: 70000 files OK\n");
  const Result x =
      Zipx({"x", "--dirs", "-d", dir.Native("out"), dir.Native("many.zip")});
  EXPECT_EQ(x.code, 0);
  EXPECT_EQ(x.out, "zipx x: 70000 files extracted\n");
  std::size_t files = 0;
  for (const auto& item :
       std::filesystem::recursive_directory_iterator(dir.path() / "out")) {
    files += item.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 70000u);
}

// An entry of 4,400,000,004 bytes (zeros, then "end\n"), then a small one
// whose local header lies beyond 4 GiB. The zeros are not written: the
// archive is a sparse file.
TEST(ZipxArchives, EntryOverFourGigabytes) {
  SKIP_WHEN_SANITIZED();
  TempDir dir;
  RunPython(
      dir.path(),
      "import zipfile\n"
      "class Sparse:\n"
      "    def __init__(self, f): self.f = f\n"
      "    def write(self, b):\n"
      "        if len(b) > 4096 and not b.strip(b'\\0'):\n"
      "            self.f.seek(len(b), 1)\n"
      "        else:\n"
      "            self.f.write(b)\n"
      "        return len(b)\n"
      "    def __getattr__(self, name): return getattr(self.f, name)\n"
      "with open('big.zip', 'wb') as f:\n"
      "    with zipfile.ZipFile(Sparse(f), 'w') as z:\n"
      "        with z.open('big.bin', 'w', force_zip64=True) as e:\n"
      "            zeros = bytes(1 << 20)\n"
      "            for _ in range(4400000000 >> 20): e.write(zeros)\n"
      "            e.write(bytes(4400000000 & ((1 << 20) - 1)) + b'end\\n')\n"
      "        z.writestr('small.txt', 'after 4 GiB\\n')\n");
  EXPECT_EQ(Listed({dir.Native("big.zip")}),
            (std::vector<std::string>{"4400000004 4400000004 big.bin",
                                      "12 12 small.txt"}));
  const Result t = Zipx({"t", dir.Native("big.zip")});
  EXPECT_EQ(t.code, 0) << t.out << t.err;
  EXPECT_EQ(t.out, "zipx t: 2 files OK\n");
  const Result x =
      Zipx({"x", "-d", dir.Native("out"), dir.Native("big.zip"), "small.txt"});
  EXPECT_EQ(x.code, 0) << x.out << x.err;
  EXPECT_EQ(
      TreeOf(dir.path() / "out"),
      (std::map<std::string, std::string>{{"small.txt", "after 4 GiB\n"}}));
}
#endif

}  // namespace
