/*
 * Tests for building the setup program's zip and for the checks on install names, listing, DOS
 * stamps and ready archives, all against real temporary folders. Put writes files with fixed
 * modification times, so the archive's stamps and bytes are known in advance. Error runs a call
 * and returns its EBadInput message, converted from code page 1251 to UTF-8, or "(no error)", so
 * cases compare plain strings. ZipFolderTest lays out a small product tree and zips it with
 * ZipFolder and ListFolderTree. The zip is then read back by CheckReadyZip, by ZipReader, by
 * Python's zipfile module, and after single bytes in it are damaged.
 */
#include "mksetup/folder_zip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/file_bytes.h"
#include "fakes/temp_dir.h"
#include "mksetup/errors.h"
#include "mksetup/install_names.h"
#include "mksetup/zip_check.h"
#include "platform/codepage.h"
#include "platform/cp1251_literal.h"
#include "platform/folder_tree.h"
#include "platform/platform.h"
#include "unzip/zip_reader.h"

namespace mksetup {
namespace {

namespace fs = std::filesystem;
using platform::literals::operator""_cp1251;

constexpr int64_t kStamp2024 = 1704110400;  // 2024-01-01 12:00:00 UTC

// Builds the path from UTF-8 bytes through u8string, so Cyrillic names in the tests mean the same
// file on every platform whatever the narrow code page is.
fs::path U8(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Creates any missing parent folders, writes the bytes in binary mode and sets the modification
// time to the given Unix seconds, so every run zips identical stamps.
void Put(const fs::path& root, const std::string& relative_utf8,
         const std::string& bytes, int64_t stamp = kStamp2024) {
  const fs::path path = root / U8(relative_utf8);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  fs::last_write_time(
      path, std::chrono::file_clock::from_sys(
                std::chrono::sys_seconds(std::chrono::seconds(stamp))));
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A linear congruential step per byte; only the top 8 bits of the 32-bit state are kept, because
// the low bits of such a generator repeat with short periods. The same seed always gives the same
// bytes.
std::string Pseudorandom(std::size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// Only EBadInput is caught here; any other exception escapes and fails the test.
std::string Error(const std::function<void()>& run) {
  try {
    run();
  } catch (const EBadInput& e) {
    return platform::Cp1251ToUtf8(e.what());
  }
  return "(no error)";
}

TEST(InstallNamesTest, NamesTheSetupProgramCannotWriteAreRefused) {
  using install::FolderMode;
  // Each case lists install paths in code page 1251 with backslash separators, a folder mode, and
  // the expected message; an empty message means the names must be accepted.
  const struct {
    std::vector<std::string> paths;
    FolderMode mode;
    const char* message;  // UTF-8; empty: accepted
  } cases[] = {
      {{"a.txt", "sub\\b.txt", "sub\\deeper\\c.txt"}, FolderMode::kFlat, ""},
      {{"sub\\a.txt", "other\\A.TXT"}, FolderMode::kKeep, ""},
      {{"sub\\a.txt", "other\\A.TXT"},
       FolderMode::kFlat,
       "in: other\\A.TXT: lands on the same name as sub\\a.txt (folders = "
       "flat puts every file in one folder)"},
      {{std::string("Ёлка.txt"_cp1251), std::string("ёЛКА.TXT"_cp1251)},
       FolderMode::kKeep,
       "in: ёЛКА.TXT: lands on the same name as Ёлка.txt"},
      {{"a", "a\\b.txt"},
       FolderMode::kKeep,
       "in: a: is a file and also a folder of a\\b.txt"},
      {{"con.txt"},
       FolderMode::kFlat,
       "in: con.txt: a device name Windows reserves (CON, PRN, AUX, NUL, "
       "COM1-9, LPT1-9)"},
      {{"x\\LPT9"},
       FolderMode::kKeep,
       "in: x\\LPT9: a device name Windows reserves (CON, PRN, AUX, NUL, "
       "COM1-9, LPT1-9)"},
      {{"COM10", "console", "lpt0.txt"}, FolderMode::kFlat, ""},
      {{"..\\evil.dll"},
       FolderMode::kKeep,
       "in: ..\\evil.dll: \".\" and \"..\" are not names the setup program "
       "writes"},
      {{"what?.txt"},
       FolderMode::kFlat,
       "in: what?.txt: holds a character Windows refuses in a file name"},
      {{"dots."},
       FolderMode::kFlat,
       "in: dots.: ends in a dot or a space, which Windows drops"},
      {{std::string(255, 'n')}, FolderMode::kFlat, ""},
      {{std::string(256, 'n')},
       FolderMode::kFlat,
       ""},  // replaced below: the message holds the name
      {{"Backup1.ZIP"},
       FolderMode::kFlat,
       "in: Backup1.ZIP: the setup program's own staging file has this name"},
      {{"sub\\backup.crt"}, FolderMode::kKeep, ""},
      {{std::string("€uro.txt"_cp1251)},
       FolderMode::kFlat,
       "in: €uro.txt: holds a character the zip format's OEM code page (866) "
       "cannot hold"},
  };
  for (const auto& c : cases) {
    std::string expected = c.message;
    // Only the 256-character case has this size; its message embeds the whole name, so it is built
    // here rather than written out in the table.
    if (c.paths[0].size() == 256) {
      expected = "in: " + c.paths[0] + ": longer than 255 characters";
    }
    const std::string got =
        Error([&] { CheckInstallNames(c.paths, c.mode, "in"); });
    // Streams the first path so a failing case can be told apart in the output.
    EXPECT_EQ(got, expected.empty() ? "(no error)" : expected)
        << platform::Cp1251ToUtf8(c.paths[0]);
  }
}

TEST(FolderZipTest, DosStampsAreUtcAndClamped) {
  // A DOS stamp keeps the date in the high 16 bits (years since 1980 in bits 9-15, month in 5-8,
  // day in 0-4) and the time in the low 16 (hour in 11-15, minute in 5-10, seconds halved in 0-4).
  EXPECT_EQ(DosStampOf(kStamp2024),
            (44u << 9 | 1u << 5 | 1u) << 16 | 12u << 11);
  // 2000-02-29 23:59:59: a leap day, the odd second rounded down.
  EXPECT_EQ(DosStampOf(951868799),
            (20u << 9 | 2u << 5 | 29u) << 16 | (23u << 11 | 59u << 5 | 29u));
  // A time before the DOS range begins comes out as its earliest stamp: year field 0, month 1, day
  // 1, time zero.
  EXPECT_EQ(DosStampOf(0), (0u << 9 | 1u << 5 | 1u) << 16);
  // Past the end of the range the date clamps to year field 127, the largest 7-bit value, month
  // 12, day 31; only the high word is checked.
  EXPECT_EQ(DosStampOf(INT64_MAX) >> 16, 127u << 9 | 12u << 5 | 31u);
}

// The listing names what it cannot pass on, with "?" for each character code
// page 1251 lacks.
TEST(FolderTreeTest, NamesWindowsCannotTakeAreRefused) {
  // Returns the listing's platform::Exception message in UTF-8, or "(no error)" when the tree
  // lists cleanly.
  const auto list_error = [](const testing_support::TempDir& dir) {
    try {
      platform::ListFolderTree(dir.Native("p"));
    } catch (const platform::Exception& e) {
      return platform::Cp1251ToUtf8(e.what());
    }
    return std::string("(no error)");
  };
  testing_support::TempDir kanji;
  Put(kanji.path() / "p", "ok.txt", "");
  // The expected message shows the character that code page 1251 lacks as "?" and keeps the one it
  // has, with the platform's own separators.
  Put(kanji.path() / "p", "sub/\xE6\x97\xA5\xD0\x96.txt", "");
  EXPECT_EQ(list_error(kanji),
            "a file name code page 1251 cannot hold: " + kanji.Native("p") +
                (fs::path::preferred_separator == '/' ? "/sub/?Ж.txt"
                                                      : "\\sub\\?Ж.txt"));
#ifndef _WIN32
  // Only outside Windows can a backslash be part of a file name, so only there can such a file be
  // made to test the refusal.
  testing_support::TempDir backslash;
  Put(backslash.path() / "p", "a\\b.txt", "");
  EXPECT_EQ(list_error(backslash),
            "a file name with a backslash, which Windows cannot hold: " +
                backslash.Native("p") + "/a\\b.txt");
#endif
}

// Lays out four files: a read-me with an odd-second stamp, 300000 pseudorandom bytes under a
// Cyrillic name, an empty file and 100000 repeated bytes, two of them nested in bin/data.
class ZipFolderTest : public ::testing::Test {
 protected:
  ZipFolderTest() {
    Put(root(), "Readme.txt", "read me\r\n", kStamp2024 + 7);
    Put(root(), "bin/Пролёт.exe", Pseudorandom(300000, 1));
    Put(root(), "bin/data/empty.dat", "");
    Put(root(), "bin/data/text.txt", std::string(100000, 'z'));
  }
  fs::path root() const { return dir_.path() / "product"; }
  // The zip is written beside the product folder, not inside it, so it never lists itself; only
  // the product folder is listed.
  std::string Zip(const std::string& name) {
    const std::string zip = dir_.Native(name);
    ZipFolder(platform::SystemFileSystem(),
              platform::ListFolderTree(dir_.Native("product")), zip);
    return zip;
  }

  testing_support::TempDir dir_;
};

TEST_F(ZipFolderTest, OurReaderGetsEveryFileBackWithItsStamp) {
  const std::string zip = Zip("p.zip");
  // Names come back in code page 1251 with backslashes and sorted by byte: "Readme.txt" comes
  // first because 'R' (0x52) sorts before 'b' (0x62).
  EXPECT_EQ(CheckReadyZip(platform::SystemFileSystem(), zip,
                          install::FolderMode::kKeep),
            (std::vector<std::string>{"Readme.txt", "bin\\data\\empty.dat",
                                      "bin\\data\\text.txt",
                                      std::string("bin\\Пролёт.exe"_cp1251)}));

  unzip::ZipReader reader;
  reader.SetZipName(zip);
  reader.ReadZip();
  ASSERT_EQ(reader.Count(), 4);
  EXPECT_EQ(reader.Entry(0).FileName(), "Readme.txt");
  // Compared through DosStampOf, so the odd second is rounded the same way on both sides.
  EXPECT_EQ(reader.Entry(0).dos_stamp, DosStampOf(kStamp2024 + 7));
  EXPECT_EQ(reader.Entry(0).compression_method, 8);
  EXPECT_EQ(reader.Entry(1).compression_method, 0);  // the empty file
  // Files are extracted under out with their folders recreated; the folder must exist first, hence
  // create_directory before UnZip.
  reader.SetDestDir(dir_.Native("out"));
  reader.SetRecreateDirs(true);
  reader.SetDoAll(true);
  fs::create_directory(dir_.path() / "out");
  EXPECT_EQ(reader.UnZip(), 4);
  EXPECT_EQ(Contents(dir_.path() / "out" / U8("bin/Пролёт.exe")),
            Pseudorandom(300000, 1));
  EXPECT_EQ(Contents(dir_.path() / "out" / "bin" / "data" / "text.txt"),
            std::string(100000, 'z'));
}

TEST_F(ZipFolderTest, TwoRunsGiveTheSameBytes) {
  // The bytes of a whole archive are compared, so stamps, entry order and compressed data must all
  // come out the same on both runs.
  const std::vector<uint8_t> first =
      testing_support::ReadFileBytes(Zip("1.zip"));
  // Another order on disk must not matter: the entries are sorted.
  fs::rename(root() / "bin" / "data", dir_.path() / "moved");
  fs::rename(dir_.path() / "moved", root() / "bin" / "data");
  EXPECT_EQ(testing_support::ReadFileBytes(Zip("2.zip")), first);
}

#ifndef _WIN32
// Python's zip module: a reader that is not ours checks the CRCs.
TEST_F(ZipFolderTest, AnIndependentReaderAcceptsTheArchive) {
  const std::string zip = Zip("p.zip");
  // testzip returns the first entry whose CRC fails, or None; the script exits 1 on a bad entry or
  // when there are not exactly four entries.
  const std::string command =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "sys.exit(1 if z.testzip() is not None or len(z.infolist()) != 4 else "
      "0)\" " +
      zip;
  EXPECT_EQ(std::system(command.c_str()), 0);
}
#endif

TEST_F(ZipFolderTest, ReadyZipFaultsAreNamed) {
  const std::string zip = Zip("p.zip");
  const std::vector<uint8_t> good = testing_support::ReadFileBytes(zip);
  // Writes the given bytes over bad.zip and returns the message CheckReadyZip raises on it.
  const auto check = [&](std::vector<uint8_t> bytes, install::FolderMode mode) {
    const std::string path = dir_.Native("bad.zip");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Error(
        [&] { CheckReadyZip(platform::SystemFileSystem(), path, mode); });
  };
  const std::string bad = dir_.Native("bad.zip") + ": ";
  // The read-me's data starts after its 30-byte header and 10-byte name.
  std::vector<uint8_t> damaged = good;
  // XOR with 0x55 changes one stored data byte without changing any length, so only the CRC check
  // can see it.
  damaged[30 + 10 + 2] ^= 0x55;
  EXPECT_EQ(check(damaged, install::FolderMode::kKeep),
            bad + "Readme.txt: CRC-32 wrong (damaged entry)");
  // The central directory's method field of the first entry, then its local
  // header's: method 7 is not one the reader has.
  std::vector<uint8_t> method = good;
  // With no archive comment the end record is the last 22 bytes, and the central directory's
  // offset sits at its offset 16; three low bytes suffice for an archive this small.
  const std::size_t central = good[good.size() - 6] |
                              good[good.size() - 5] << 8 |
                              good[good.size() - 4] << 16;
  // The method field is at offset 10 in a central header and at offset 8 in a local header; both
  // are set so that either one read yields method 7.
  method[central + 10] = 7;
  method[8] = 7;
  EXPECT_EQ(check(method, install::FolderMode::kKeep),
            bad +
                "Readme.txt: compression method 7 is not one the setup "
                "program reads");
  std::vector<uint8_t> encrypted = good;
  // Bit 0 of the general purpose flags marks encryption; the flags sit at offset 8 in the central
  // header and 6 in the local one.
  encrypted[central + 8] |= 1;
  encrypted[6] |= 1;
  EXPECT_EQ(check(encrypted, install::FolderMode::kKeep),
            bad + "Readme.txt: encrypted; the setup program has no password");
  // The first 100 bytes hold no end record, so the directory cannot be located at all.
  EXPECT_EQ(
      check({good.begin(), good.begin() + 100}, install::FolderMode::kKeep),
      bad + "damaged: its directory cannot be read");
  EXPECT_EQ(check(good, install::FolderMode::kKeep), "(no error)");
}

TEST_F(ZipFolderTest, AFlatProductWhoseFilesCollideIsRefused) {
  // On a case-insensitive file system this name equals Readme.txt once folders are dropped; with
  // folders kept, the two would not meet.
  Put(root(), "bin/data/readme.TXT", "again");
  const std::string zip = Zip("p.zip");
  EXPECT_EQ(Error([&] {
              // The message names the entry that sorts later, bin\data\readme.TXT, as the one that
              // lands on the earlier name.
              CheckReadyZip(platform::SystemFileSystem(), zip,
                            install::FolderMode::kFlat);
            }),
            zip +
                ": bin\\data\\readme.TXT: lands on the same name as "
                "Readme.txt (folders = flat puts every file in one folder)");
}

}  // namespace
}  // namespace mksetup
