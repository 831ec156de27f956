/*
 * End-to-end tests of RunMksetup: a description file, a licence, a side picture and a product
 * folder are written into a temporary folder, and the tool is run with code page 1251 arguments.
 * One test checks that repeated runs, and a run from the folder's ready zip, give identical
 * programs, then decodes the product values, deciphers the payload back to the zip and finds the
 * side bitmap. Another checks that each bad input gives the expected exit code and message and
 * leaves the folder as it was. On Windows the written program is run to find its own resources.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "fakes/temp_dir.h"
#include "install/payload.h"
#include "install/product_values.h"
#include "mksetup/folder_zip.h"
#include "mksetup/mksetup.h"
#include "mksetup/pe_resources.h"
#include "platform/codepage.h"
#include "platform/folder_tree.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <process.h>
#endif

namespace mksetup {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every input file gets the same stamp, so the folder's zip and the ready zip built from it hold
// the same bytes.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  // A fixed time: the archive holds it.
  fs::last_write_time(
      path, std::chrono::file_clock::from_sys(
                std::chrono::sys_seconds(std::chrono::seconds(1704110400))));
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// The description file: a [product] section with a key, a licence, the keep folder mode and a side
// picture, and one [system-file] section.
constexpr char kDescription[] =
    "[product]\n"
    "name = Пролёт\n"
    "version = 3.2.1\n"
    "maker = Quelmorin\n"
    "key = 0123456789abcdef\n"
    "licence = licence.txt\n"
    "folders = keep\n"
    "side-picture = side.bmp\n"
    "[system-file]\n"
    "name = font.ttf\n"
    "folder = fonts\n"
    "message = no font\n";

class MksetupTest : public ::testing::Test {
 protected:
  MksetupTest() {
    Write(dir_.path() / "p.ini", kDescription);
    Write(dir_.path() / "licence.txt", "LICENCE\r\nУсловия\r\n");
    Write(dir_.path() / "side.bmp",
          Contents(
              fs::path(testing_support::FixturePath("pe/pictures/side.bmp"))));
    Write(dir_.path() / "files" / "font.ttf", std::string(5000, 'f'));
    Write(dir_.path() / "files" / "bin" / "prog.exe", std::string(70000, 'p'));
    Write(dir_.path() / "files" / "bin" / fs::path(u8"Справка.txt"), "help");
  }

  // The arguments as the entry point passes them on: code page 1251.
  int Mksetup(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    for (std::string& a : args) a = platform::Utf8ToCp1251(a);
    return RunMksetup(args, platform::SystemFileSystem(), out_, err_);
  }
  std::string Path(const std::string& name) { return dir_.Native(name); }
  std::string Error() const { return platform::Cp1251ToUtf8(err_.str()); }
  // Top-level names in the temporary folder, sorted; comparing them before and after a failing run
  // shows it left no output or staging file behind.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempDir dir_;
  std::ostringstream out_, err_;
  const std::string stub_ = testing_support::FixturePath("pe/stub.exe");
};

TEST_F(MksetupTest, MakesTheSameSetupProgramFromAFolderOrItsZip) {
  // On failure the tool's error output is printed with the assertion.
  ASSERT_EQ(Mksetup({Path("p.ini"), Path("files"), "-o", Path("one.exe"),
                     "--stub", stub_}),
            kExitOk)
      << Error();
  ASSERT_EQ(Mksetup({Path("p.ini"), Path("files"), "-o", Path("two.exe"),
                     "--stub", stub_}),
            kExitOk);
  const std::string one = Contents(dir_.path() / "one.exe");
  EXPECT_EQ(Contents(dir_.path() / "two.exe"), one);

  // The payload is the zip of the folder under the description's key; the
  // same zip given ready makes the same program.
  ZipFolder(platform::SystemFileSystem(),
            platform::ListFolderTree(Path("files")), Path("files.zip"));
  // The options come first this time, so their position among the names must not matter; the ready
  // zip must give the same program as the folder.
  ASSERT_EQ(Mksetup({"--stub", stub_, Path("p.ini"), Path("files.zip"), "-o",
                     Path("three.exe")}),
            kExitOk)
      << Error();
  EXPECT_EQ(Contents(dir_.path() / "three.exe"), one);

  const PeImage image(Bytes(one), "one.exe");
  const ResourceId custom = ResourceId::Name("CUSTOM");
  const Resource* product = image.Find(custom, ResourceId::Name("PRODUCT"));
  ASSERT_NE(product, nullptr);
  const install::ProductValues values =
      install::DecodeProductValues(product->data);
  EXPECT_EQ(platform::Cp1251ToUtf8(values.name), "Пролёт");
  EXPECT_EQ(values.folders, install::FolderMode::kKeep);
  EXPECT_EQ(platform::Cp1251ToUtf8(values.licence[1]), "Условия");
  const Resource* payload = image.Find(custom, ResourceId::Name("AUTO"));
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->language, kLanguageRussian);
  Write(dir_.path() / "payload.bin",
        std::string(payload->data.begin(), payload->data.end()));
  cipher::GostCipher gost;
  // Deciphering with the product values' key must reproduce the zip exactly; key_matched is
  // checked before the contents are compared.
  const install::DecipherOutcome opened = install::DecipherPayloadFile(
      platform::SystemFileSystem(), Path("payload.bin"),
      platform::OpenMode::kReadShared, Path("opened.zip"), gost, values.key);
  EXPECT_TRUE(opened.key_matched);
  EXPECT_EQ(Contents(dir_.path() / "opened.zip"),
            Contents(dir_.path() / "files.zip"));
  const Resource* side =
      image.Find(ResourceId::Number(kRtBitmap), ResourceId::Name("SIDE"));
  ASSERT_NE(side, nullptr);
  // A bitmap resource holds the .bmp without its 14-byte file header, so it is 14 bytes shorter
  // than the file.
  EXPECT_EQ(side->data.size(), Contents(dir_.path() / "side.bmp").size() - 14);
}

TEST_F(MksetupTest, BadInputLeavesNoOutputAndSaysWhy) {
  // A stub without the mark: the fixture with its MKSETUP resource gone.
  PeImage plain(Bytes(Contents(fs::path(stub_))), "plain");
  // The rest of the stub stays a valid program, so only the missing mark can cause the refusal.
  plain.Remove(ResourceId::Name("CUSTOM"), ResourceId::Name("MKSETUP"));
  const std::vector<uint8_t> plain_bytes = plain.Write();
  Write(dir_.path() / "plain.exe",
        std::string(plain_bytes.begin(), plain_bytes.end()));
  // "keep" occurs once in the description, in the folders line, so this yields the same
  // description in flat mode.
  Write(dir_.path() / "flat.ini",
        std::string(kDescription)
            .replace(std::string(kDescription).find("keep"), 4, "flat"));
  // In flat mode this file and files/font.ttf land on the same name, differing only in case.
  Write(dir_.path() / "files" / "bin" / "FONT.ttf", "again");
  Write(dir_.path() / "bad.ini", "[product]\nname = x\ncolour = red\n");

  // Usage errors end with a pointer to --help and give kExitUsage; faults in the inputs give
  // kExitBadInput and name the file at fault.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{Path("p.ini"), Path("files"), "--stub", stub_},
       kExitUsage,
       "mksetup: no output file (-o SETUP.exe) (mksetup --help tells more)"},
      {{Path("p.ini"), Path("files"), "-o", Path("out.exe")},
       kExitUsage,
       "mksetup: no stub (--stub STUB.exe) (mksetup --help tells more)"},
      {{Path("p.ini"), "-o", Path("out.exe"), "--stub", stub_},
       kExitUsage,
       "mksetup: wants the description file and the product's files, got 1 "
       "names (mksetup --help tells more)"},
      {{Path("p.ini"), Path("files"), "-o", Path("p.ini"), "--stub", stub_},
       kExitUsage,
       "mksetup: the output would replace an input: " + Path("p.ini") +
           " (mksetup --help tells more)"},
      {{"--fast", Path("p.ini"), Path("files"), "-o", Path("out.exe")},
       kExitUsage,
       "mksetup: unknown option --fast (mksetup --help tells more)"},
      {{Path("bad.ini"), Path("files"), "-o", Path("out.exe"), "--stub", stub_},
       kExitBadInput,
       "mksetup: " + Path("bad.ini") +
           ":3: unknown key \"colour\" in [product]"},
      {{Path("p.ini"), Path("files"), "-o", Path("out.exe"), "--stub",
        Path("plain.exe")},
       kExitBadInput,
       "mksetup: " + Path("plain.exe") +
           ": not a mksetup stub (no MKSETUP resource of type CUSTOM with its "
           "mark)"},
      {{Path("p.ini"), Path("files"), "-o", Path("out.exe"), "--stub",
        Path("p.ini")},
       kExitBadInput,
       "mksetup: " + Path("p.ini") +
           ": not a 32-bit Windows program (PE32): no MZ header"},
      {{Path("p.ini"), Path("none"), "-o", Path("out.exe"), "--stub", stub_},
       kExitBadInput,
       "mksetup: " + Path("none") + ": no such file or folder"},
      {{Path("p.ini"), Path("p.ini"), "-o", Path("out.exe"), "--stub", stub_},
       kExitBadInput,
       "mksetup: " + Path("p.ini") + ": Not a valid zip file!"},
      {{Path("flat.ini"), Path("files"), "-o", Path("out.exe"), "--stub",
        stub_},
       kExitBadInput,
       "mksetup: " + Path("files") +
           ": font.ttf: lands on the same name as bin\\FONT.ttf (folders = "
           "flat puts every file in one folder)"},
  };
  const std::vector<std::string> before = Left();
  // Each message goes to the error stream with a trailing newline, and the folder's listing must
  // equal the one taken before any case ran.
  for (const auto& c : cases) {
    EXPECT_EQ(Mksetup(c.args), c.code) << c.message;
    EXPECT_EQ(Error(), c.message + "\n");
    EXPECT_EQ(Left(), before) << c.message;
  }
}

#ifdef _WIN32
// A Windows program of the tests, written by the tool, finds its resources
// through FindResource, LoadResource and the version functions, and shows
// its icon and side picture (resource_probe.cc checks each).
TEST_F(MksetupTest, TheWrittenProgramFindsItsResources) {
  std::string description = kDescription;
  // Inserted before [system-file], so the icon line belongs to [product].
  description.insert(description.find("[system-file]"), "icon = product.ico\n");
  Write(dir_.path() / "icon.ini", description);
  Write(dir_.path() / "product.ico",
        Contents(
            fs::path(testing_support::FixturePath("pe/pictures/product.ico"))));
  ASSERT_EQ(Mksetup({Path("icon.ini"), Path("files"), "-o", Path("probe.exe"),
                     "--stub", RESOURCE_PROBE}),
            kExitOk)
      << Error();
  const std::wstring probe = std::filesystem::path(Path("probe.exe")).wstring();
  // _P_WAIT makes _wspawnl wait and return the probe's exit code.
  const intptr_t code =
      _wspawnl(_P_WAIT, probe.c_str(), probe.c_str(), nullptr);
  EXPECT_EQ(code, 0) << "the probe's exit code tells which check failed";
}
#endif

}  // namespace
}  // namespace mksetup
