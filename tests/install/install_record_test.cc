// The install record: what it keeps comes back whole; a record that is cut
// short, altered, foreign or of another format version is refused; a write
// that fails leaves the old record; two installs into one folder merge.

#include "install/install_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "platform/codepage.h"

namespace {

using install::DecodeRecord;
using install::EncodeRecord;
using install::ERecordDamaged;
using install::InstallRecord;
using platform::RegistryRoot;

InstallRecord Sample() {
  InstallRecord r;
  r.product = "Darvex";
  r.version = "1.0.0";
  r.dest_dir = platform::Utf8ToCp1251("C:\\Программы\\Darvex\\");
  r.folder_created = true;
  r.files = {{"Darvex.exe", 16384, 0x12345678},
             {"Readme.txt", 0, 0},
             {"sub\\Big.dat", 0x1'0000'0001ull, 0xFFFFFFFF}};
  r.folders = {"sub"};
  r.system_files = {"C:\\WINDOWS\\SYSTEM\\riched20.dll"};
  r.values = {{RegistryRoot::kLocalMachine, "Software\\Quelmorin", "AppPath",
               "C:\\Darvex\\"},
              {RegistryRoot::kCurrentUser, "Software\\X", "", ""}};
  r.keys = {{RegistryRoot::kLocalMachine, "Software\\Quelmorin"}};
  r.group_folder = "C:\\ProgramData\\Start Menu\\Programs\\Darvex";
  r.group_created = true;
  r.shortcuts = {r.group_folder + "\\Darvex.lnk",
                 r.group_folder + "\\Readme.lnk"};
  return r;
}

TEST(InstallRecordTest, RoundTripsEveryField) {
  const InstallRecord full = Sample();
  EXPECT_EQ(DecodeRecord(EncodeRecord(full)), full);
  const InstallRecord empty;
  EXPECT_EQ(DecodeRecord(EncodeRecord(empty)), empty);
}

// Every cut, every single-bit change and a few foreign files: each refused
// with ERecordDamaged, never a crash or a record made of the rest (the
// sanitizer build runs this too).
TEST(InstallRecordTest, RefusesTornAlteredAndForeignBytes) {
  const std::vector<uint8_t> good = EncodeRecord(Sample());
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_THROW(DecodeRecord(std::span(good).first(size)), ERecordDamaged)
        << "cut to " << size;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bad = good;
      bad[i] ^= static_cast<uint8_t>(1u << bit);
      EXPECT_THROW(DecodeRecord(bad), ERecordDamaged)
          << "byte " << i << " bit " << bit;
    }
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_THROW(DecodeRecord(longer), ERecordDamaged);

  const std::string zip = "PK\x03\x04 not a record at all";
  EXPECT_THROW(DecodeRecord(std::vector<uint8_t>(zip.begin(), zip.end())),
               ERecordDamaged);
}

// A record whose checksum is right but whose insides are not (a later format
// version, or lengths pointing past the end): the checks behind the CRC hold
// on their own.
TEST(InstallRecordTest, RefusesWellSealedNonsense) {
  auto reseal = [](std::vector<uint8_t> bytes) {
    bytes.resize(bytes.size() - 4);
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
      crc ^= b;
      for (int k = 0; k < 8; ++k)
        crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return bytes;
  };
  const std::vector<uint8_t> good = EncodeRecord(Sample());
  ASSERT_EQ(DecodeRecord(reseal(good)), Sample());  // the test's own CRC

  std::vector<uint8_t> version = good;
  version[8] = 2;
  EXPECT_THROW(DecodeRecord(reseal(version)), ERecordDamaged);

  // The product name's length (the body's first field) claims 4 GiB.
  std::vector<uint8_t> length = good;
  for (int i = 16; i < 20; ++i) length[i] = 0xFF;
  EXPECT_THROW(DecodeRecord(reseal(length)), ERecordDamaged);

  // A flag that is neither 0 nor 1.
  InstallRecord one;
  std::vector<uint8_t> flag = EncodeRecord(one);
  flag[16 + 12] = 2;  // after three empty texts
  EXPECT_THROW(DecodeRecord(reseal(flag)), ERecordDamaged);
}

TEST(InstallRecordTest, WriteReplacesTheOldRecordAndReadFindsIt) {
  testing_support::MemoryFileSystem files;
  const std::string dir = "C:\\Darvex\\";
  EXPECT_THROW(install::ReadRecord(files, dir), ERecordDamaged);

  InstallRecord first = Sample();
  install::WriteRecord(files, dir, first);
  EXPECT_EQ(install::ReadRecord(files, dir), first);

  InstallRecord second = Sample();
  second.version = "1.0.1";
  install::WriteRecord(files, dir, second);
  EXPECT_EQ(install::ReadRecord(files, dir), second);
  EXPECT_EQ(files.files.size(), 1u);  // no temporary left

  // A disk that fills while the new record is written: the old one stays.
  files.write_limit[dir + "Uninstall.dat.new"] = 10;
  InstallRecord third = Sample();
  third.version = "2.0.0";
  EXPECT_THROW(install::WriteRecord(files, dir, third), platform::EStreamError);
  EXPECT_EQ(install::ReadRecord(files, dir), second);
  EXPECT_EQ(files.files.size(), 1u);

  files.files[dir + "Uninstall.dat"].pop_back();
  EXPECT_THROW(install::ReadRecord(files, dir), ERecordDamaged);
}

TEST(InstallRecordTest, MergeKeepsWhatEitherMadeOnce) {
  InstallRecord older = Sample();
  InstallRecord newer;
  newer.product = "Darvex";
  newer.version = "1.1.0";
  newer.dest_dir = older.dest_dir;
  newer.folder_created = false;  // the second install found the folder
  newer.files = {{"DARVEX.EXE", 20000, 0xAAAA}, {"New.dll", 5, 6}};
  newer.values = {{RegistryRoot::kLocalMachine, "SOFTWARE\\Quelmorin",
                   "AppPath", "C:\\Other\\"}};
  newer.keys = {};
  newer.group_folder = older.group_folder;
  newer.group_created = false;
  newer.shortcuts = {older.shortcuts[0]};

  const InstallRecord merged = install::MergeRecords(older, newer);
  EXPECT_EQ(merged.version, "1.1.0");
  EXPECT_TRUE(merged.folder_created);
  EXPECT_TRUE(merged.group_created);
  ASSERT_EQ(merged.files.size(), 4u);
  EXPECT_EQ(merged.files[0],
            (install::RecordedFile{"DARVEX.EXE", 20000, 0xAAAA}));
  EXPECT_EQ(merged.files[3].name, "New.dll");
  ASSERT_EQ(merged.values.size(), 2u);
  EXPECT_EQ(merged.values[0].data, "C:\\Other\\");
  EXPECT_EQ(merged.keys, older.keys);
  EXPECT_EQ(merged.shortcuts, older.shortcuts);
  EXPECT_EQ(merged.system_files, older.system_files);
}

}  // namespace
