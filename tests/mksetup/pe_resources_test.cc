/*
 * Tests for PeImage, which parses a 32-bit Windows program, adds or removes resources and writes
 * the program again. Rewritten loads a fixture stub and puts each kind of resource a setup program
 * gets: custom data, a version block, an icon group and a bitmap. The result is read back with
 * pefile through a Python script outside Windows, and by PeImage itself. Further tests add an
 * Authenticode entry or COFF symbols to a stub, damage single header fields, and overwrite bytes
 * of the resource tree, expecting either EBadInput or a written image.
 */
#include "mksetup/pe_resources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fakes/file_bytes.h"
#include "fakes/temp_dir.h"
#include "mksetup/errors.h"
#include "mksetup/pictures.h"
#include "mksetup/version_info.h"

namespace mksetup {
namespace {

using testing_support::FixturePath;
using testing_support::ReadFileBytes;

const ResourceId kCustom = ResourceId::Name("CUSTOM");

// i * 7 repeats every 256 bytes; adding i >> 9 shifts the cycle every 512 bytes, so long runs
// don't repeat exactly.
std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  }
  return bytes;
}

std::vector<uint8_t> Version() {
  return BuildVersionInfo({2, 1, 0, 7}, {{"ProductName", "Darvex"},
                                         {"CompanyName", "Quelmorin"},
                                         {"ProductVersion", "2.1.0.7"}});
}

// What a setup program's maker writes: every kind of resource it puts.
std::vector<uint8_t> Rewritten(const std::string& stub) {
  PeImage image(ReadFileBytes(FixturePath(stub)), stub);
  image.Remove(kCustom, ResourceId::Name("AUTO"));
  // Put under the lower-case name; the expected listing and Find both see AUTO, so the name is
  // stored upper-cased.
  image.Put({kCustom, ResourceId::Name("auto"), kLanguageRussian, 0,
             Pattern(300001, 1)});
  image.Put({kCustom, ResourceId::Name("PRODUCT"), kLanguageRussian, 0,
             Pattern(77, 2)});
  image.Remove(ResourceId::Number(kRtVersion), ResourceId::Number(1));
  image.Put({ResourceId::Number(kRtVersion), ResourceId::Number(1),
             kLanguageRussian, 0, Version()});
  PutIconGroup(image, ResourceId::Name("MAINICON"), kLanguageRussian,
               ReadFileBytes(FixturePath("pe/pictures/product.ico")), "ico");
  PutBitmap(image, ResourceId::Name("SIDE"), kLanguageRussian,
            ReadFileBytes(FixturePath("pe/pictures/side.bmp")), "bmp");
  return image.Write();
}

#ifndef _WIN32
// One line as the script prints it: the resource's path, language 1049, its size in decimal and
// its CRC-32 in eight hex digits.
std::string Line(const std::string& id, const std::vector<uint8_t>& data) {
  char tail[32];
  std::snprintf(tail, sizeof tail, "/1049 %zu %08lx\n", data.size(),
                crc32(0, data.data(), static_cast<uInt>(data.size())));
  return id + tail;
}

// PEFILE_PYTHON and READ_RESOURCES_SCRIPT come from the build; if the pipe cannot be opened, the
// returned text fails the comparison.
std::string ReadBack(const std::vector<uint8_t>& program) {
  testing_support::TempDir dir;
  const std::string path = dir.Native("out.exe");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(program.data()),
             static_cast<std::streamsize>(program.size()));
  const std::string command =
      std::string(PEFILE_PYTHON " " READ_RESOURCES_SCRIPT " ") + path;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(no reader)";
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// pefile, a reader that is not ours, finds every resource with its bytes,
// the version strings and a right checksum, whether the resources were the
// last section of the stub or had to move behind the relocations.
TEST(PeResourcesTest, AnIndependentReaderFindsWhatWasWritten) {
  const std::vector<uint8_t> ico =
      ReadFileBytes(FixturePath("pe/pictures/product.ico"));
  const std::vector<uint8_t> bmp =
      ReadFileBytes(FixturePath("pe/pictures/side.bmp"));
  // The group: the file's header and entry, the entry's image offset
  // replaced by icon number 1.
  std::vector<uint8_t> group(ico.begin(), ico.begin() + 18);
  group.insert(group.end(), {1, 0});
  // Lines are sorted by type and then name; the MKSETUP mark is the stub's own and passes through
  // unchanged. The fixed version words 00020001 and 00000007 come from {2, 1, 0, 7}.
  const std::string expected = Line("CUSTOM/AUTO", Pattern(300001, 1)) +
                               "CUSTOM/MKSETUP/1049 30 31a1e3d4\n" +
                               Line("CUSTOM/PRODUCT", Pattern(77, 2)) +
                               Line("#2/SIDE", {bmp.begin() + 14, bmp.end()}) +
                               Line("#3/#1", {ico.begin() + 22, ico.end()}) +
                               Line("#14/MAINICON", group) +
                               Line("#16/#1", Version()) +
                               "041904E3 ProductName=Darvex\n"
                               "041904E3 CompanyName=Quelmorin\n"
                               "041904E3 ProductVersion=2.1.0.7\n"
                               "fixed 00020001 00000007\n"
                               "checksum right\n"
                               "security 0\n";
  for (const char* stub : {"pe/stub.exe", "pe/stub-last.exe"}) {
    EXPECT_EQ(ReadBack(Rewritten(stub)), expected) << stub;
  }
}
#endif

TEST(PeResourcesTest, OurReaderReadsBackWhatItWrote) {
  // After one rewrite the resources are already last, so a second rewrite must reproduce the same
  // bytes.
  const std::vector<uint8_t> once = Rewritten("pe/stub.exe");
  PeImage again(once, "again");
  ASSERT_NE(again.Find(kCustom, ResourceId::Name("AUTO")), nullptr);
  EXPECT_EQ(again.Find(kCustom, ResourceId::Name("AUTO"))->data,
            Pattern(300001, 1));
  EXPECT_EQ(again.Find(kCustom, ResourceId::Name("AUTO"))->language,
            kLanguageRussian);
  // Rewriting a rewritten program (its resources now last) changes nothing.
  EXPECT_EQ(PeImage(once, "again").Write(), once);
}

TEST(PeResourcesTest, ASignatureIsDropped) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("pe/stub-last.exe"));
  const std::size_t pe = bytes[0x3C] | bytes[0x3D] << 8;
  // The PE signature and COFF header take 24 bytes and the optional header's fixed part 96; the
  // security entry is data directory 4, at 8 bytes per entry.
  const std::size_t security = pe + 24 + 96 + 8 * 4;
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  bytes.resize(bytes.size() + 16, 0xAB);  // a WIN_CERTIFICATE's place
  for (int i = 0; i < 4; ++i) {
    // The entry holds the certificate's file offset, here the old end of the file, and its size of
    // 16, little-endian.
    bytes[security + i] = static_cast<uint8_t>(at >> (8 * i));
    bytes[security + 4 + i] = static_cast<uint8_t>(16u >> (8 * i));
  }
  PeImage image(bytes, "signed.exe");
  EXPECT_TRUE(image.signed_image());
  const std::vector<uint8_t> out = image.Write();
  EXPECT_FALSE(PeImage(out, "out").signed_image());
  EXPECT_LT(out.size(), bytes.size());
}

TEST(PeResourcesTest, CoffSymbolsAreDropped) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("pe/stub-last.exe"));
  const std::size_t pe = bytes[0x3C] | bytes[0x3D] << 8;
  const uint32_t at = static_cast<uint32_t>(bytes.size());
  // One 18-byte symbol and a string table of its 4-byte length only.
  bytes.resize(bytes.size() + 22, 0x5A);
  for (int i = 0; i < 4; ++i) {
    // pe + 12 is the COFF header's symbol table pointer and pe + 16 its symbol count, set to one
    // symbol.
    bytes[pe + 12 + i] = static_cast<uint8_t>(at >> (8 * i));
    bytes[pe + 16 + i] = static_cast<uint8_t>(1u >> (8 * i));
  }
  const std::vector<uint8_t> out = PeImage(bytes, "symbols.exe").Write();
  // Dropping the symbols must give exactly the rewrite of the stub that never had them.
  EXPECT_EQ(
      out,
      PeImage(ReadFileBytes(FixturePath("pe/stub-last.exe")), "plain").Write());
}

TEST(PeResourcesTest, WhatIsNotAPe32ProgramIsRefused) {
  const std::vector<uint8_t> good = ReadFileBytes(FixturePath("pe/stub.exe"));
  // e_lfanew at 0x3C gives the offset of the PE signature.
  const std::size_t pe = good[0x3C] | good[0x3D] << 8;
  const struct {
    std::function<void(std::vector<uint8_t>&)> change;
    const char* message;
  } cases[] = {
      {[](auto& b) { b.resize(40); },
       "x.exe: not a 32-bit Windows program (PE32): no MZ header"},
      {[](auto& b) { b[0] = 'P'; },
       "x.exe: not a 32-bit Windows program (PE32): no MZ header"},
      {[&](auto& b) { b[pe + 1] = 'X'; },
       "x.exe: not a 32-bit Windows program (PE32): no PE signature"},
      {[](auto& b) { b[0x3C] = 0xF0, b[0x3D] = 0xFF, b[0x3E] = 0xFF; },
       "x.exe: cut short"},
      {[&](auto& b) { b[pe + 4] = 0x64, b[pe + 5] = 0x86; },
       "x.exe: not a 32-bit Windows program (PE32): not an x86 program"},
      {[&](auto& b) { b[pe + 4 + 19] |= 0x20; },
       "x.exe: not a 32-bit Windows program (PE32): a DLL"},
      {[&](auto& b) { b[pe + 24 + 1] = 0x02; },
       "x.exe: not a 32-bit Windows program (PE32): not a 32-bit optional "
       "header (a 64-bit program?)"},
      {[&](auto& b) { b[pe + 24 + 36] = 0x10; },
       "x.exe: not a 32-bit Windows program (PE32): unusual section or file "
       "alignment"},
      {[](auto& b) { b.push_back(1); },
       "x.exe: holds data after its last section, which would be lost"},
      // The resource directory's address moved off every section.
      {[&](auto& b) { b[pe + 24 + 96 + 16 + 3] = 0x7F; },
       "x.exe: damaged resources: an address outside every section's data"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    try {
      // Construction alone must throw; reaching the next line means the bytes were accepted. Only
      // EBadInput is caught, so any other exception fails the test.
      PeImage image(bytes, "x.exe");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const EBadInput& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Any single damaged byte in the resource tree ends in a message or in an
// image, never outside the bytes (the sanitizer build proves that part).
TEST(PeResourcesTest, DamagedResourceTreesEndInAMessageOrAnImage) {
  const std::vector<uint8_t> good = ReadFileBytes(FixturePath("pe/stub.exe"));
  const std::size_t tree = 0x3600;  // the fixture's .rsrc data
  for (std::size_t at = tree; at < tree + 0x200; ++at) {
    // Three values per byte across 512 bytes; EBadInput is accepted as an outcome, and any other
    // exception escapes and fails the test.
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x00}}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] = value;
      try {
        PeImage(bytes, "x").Write();
      } catch (const EBadInput&) {
      }
    }
  }
}

}  // namespace
}  // namespace mksetup
