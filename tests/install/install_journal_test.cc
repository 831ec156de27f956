// What an install leaves for the way back: the record of a successful one
// (merged when installing again), the Apps & Features entry with its types,
// the installed folder read back from it, and a failed install taken back
// to the state before it, whatever step it failed at.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "install/apps_entry.h"
#include "install/install_record.h"
#include "install_test_support.h"
#include "platform/errors.h"
#include "unzip/decoders/crc32.h"

namespace install_testing {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

// Passed as facts.version to run under a version where the sequence places system files, as the
// rollback row using it checks.
constexpr uint32_t kWin98 = 0xC0000A04;
constexpr char kEntryKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Darvex";

// CRC-32 is computed by starting from all ones, running the bytes through AddToCrc and inverting
// the result, which is how the record's value is expected to be formed.
uint32_t Crc(const std::string& data) {
  return ~unzip::AddToCrc(
      0xFFFFFFFF, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// Every file and folder under the bench's root, relative to it.
std::set<std::string> Tree(const InstallBench& bench) {
  // A set makes the comparison independent of iteration order, and generic_string gives forward
  // slashes, the form the kept list in the rollback test uses.
  std::set<std::string> tree;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(bench.temp.path())) {
    tree.insert(
        entry.path().lexically_relative(bench.temp.path()).generic_string());
  }
  return tree;
}

// String values carry their terminating NUL, so equality with a value read back includes it.
RegistryValue Sz(const std::string& text) {
  return {platform::kRegString, text + '\0'};
}
RegistryValue Dword(uint32_t number) {
  // Little-endian: byte i holds bits 8i to 8i+7, so 1 becomes 01 00 00 00.
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  }
  return {platform::kRegDword, bytes};
}

TEST(InstallRecordWritten, ListsWhatTheInstallMadeWithTheEntry) {
  InstallBench bench(Darvex());
  // std::nullopt from Run means the install succeeded; a failure yields a string.
  ASSERT_EQ(bench.Run(), std::nullopt);
  const install::InstallRecord record =
      install::ReadRecord(bench.disk, bench.dest);
  EXPECT_EQ(record.product, "Darvex");
  EXPECT_EQ(record.version, "1.0.0");
  EXPECT_EQ(record.dest_dir, bench.dest);
  EXPECT_TRUE(record.folder_created);
  // Under the names extraction gave them; the uninstaller and the record
  // are removed by their names and are not listed.
  std::vector<install::RecordedFile> files;
  for (const ZipEntrySpec& entry : ProductEntries(bench.profile)) {
    // For "docs/Readme.txt", rfind gives 4 and the name becomes "Readme.txt"; for a name without
    // '/', npos plus one wraps to 0 and the whole name stays.
    const std::string name = entry.name.substr(entry.name.rfind('/') + 1);
    files.push_back({name, entry.data.size(), Crc(entry.data)});
  }
  EXPECT_THAT(record.files, UnorderedElementsAreArray(files));
  // The uninstaller is checked by its bytes on disk because the record does not list it.
  EXPECT_EQ(bench.Read("dest\\Uninstall.exe"),
            std::string(kUninstallerBytes.begin(), kUninstallerBytes.end()));
  EXPECT_THAT(record.system_files, IsEmpty());
  EXPECT_EQ(record.group_folder, bench.Path("Common Programs\\Darvex"));
  EXPECT_TRUE(record.group_created);
  EXPECT_THAT(record.shortcuts,
              UnorderedElementsAreArray(
                  {bench.Path("Common Programs\\Darvex\\Darvex.lnk"),
                   bench.Path("Common Programs\\Darvex\\Readme.lnk")}));
  EXPECT_THAT(record.values,
              Contains(install::RecordedValue{RegistryRoot::kLocalMachine,
                                              "Software\\Quelmorin", "AppPath",
                                              bench.dest}));
  EXPECT_THAT(record.values,
              Contains(install::RecordedValue{RegistryRoot::kLocalMachine,
                                              kEntryKey, "NoModify", "1"}));
  EXPECT_EQ(record.values.size(), 12u);
  // Every key the install made, the fake's missing Microsoft levels too.
  for (const char* key :
       {"Software\\Quelmorin", "Software\\Microsoft",
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", kEntryKey}) {
    EXPECT_THAT(record.keys, Contains(install::RecordedKey{
                                 RegistryRoot::kLocalMachine, key}))
        << key;
  }
}

TEST(InstallRecordWritten, TheEntryHoldsEveryValueWithItsType) {
  InstallBench bench(Plenta());
  // A fixed date makes the InstallDate value predictable.
  bench.facts.today = {2025, 11, 4};
  ASSERT_EQ(bench.Run(), std::nullopt);
  const std::string d = bench.dest;
  const std::string key =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plenta";
  // EstimatedSize covers the uninstaller and every product file, rounded up to KiB: (bytes + 1023)
  // / 1024, so 1 byte gives 1, 1024 gives 1 and 1025 gives 2.
  uint64_t bytes = kUninstallerBytes.size();
  for (const ZipEntrySpec& entry : ProductEntries(bench.profile)) {
    bytes += entry.data.size();
  }
  const std::vector<std::pair<std::string, RegistryValue>> expected = {
      {"DisplayName", Sz("Plenta")},
      {"DisplayVersion", Sz("1.0.0")},
      {"Publisher", Sz("Quelmorin")},
      {"InstallLocation", Sz(d)},
      {"DisplayIcon", Sz(d + "Plenta.exe,0")},
      {"UninstallString", Sz("\"" + d + "Uninstall.exe\"")},
      {"QuietUninstallString", Sz("\"" + d + "Uninstall.exe\" /S")},
      {"EstimatedSize", Dword(static_cast<uint32_t>((bytes + 1023) / 1024))},
      {"InstallDate", Sz("20251104")},
      {"NoModify", Dword(1)},
      {"NoRepair", Dword(1)},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(bench.registry.Get(RegistryRoot::kLocalMachine, key, name), value)
        << name;
  }
  EXPECT_EQ(install::InstalledFolder(bench.registry, bench.profile), d);
}

TEST(InstallRecordWritten, InstallingAgainMergesIntoTheRecord) {
  InstallBench bench(Darvex());
  ASSERT_EQ(bench.Run(), std::nullopt);
  std::vector<ZipEntrySpec> entries = ProductEntries(bench.profile);
  // One entry more than the first install's six, so the merged record must list 7 files.
  entries.push_back({.name = "extra.txt", .data = "new in this version"});
  bench.SetProduct(entries);
  // Yes answers for the replace questions the second run asks about files already on disk.
  for (int i = 0; i < 6; ++i) {
    bench.user.message_answers.push_back(platform::MessageResult::kYes);
  }
  ASSERT_EQ(bench.Run(), std::nullopt);
  const install::InstallRecord record =
      install::ReadRecord(bench.disk, bench.dest);
  EXPECT_EQ(record.files.size(), 7u);
  // The first install made the folder and the group; the second found them.
  EXPECT_TRUE(record.folder_created);
  EXPECT_TRUE(record.group_created);
  EXPECT_EQ(record.shortcuts.size(), 2u);
  // No temporary .new copy of the record may remain after a successful run.
  EXPECT_FALSE(bench.Exists("dest\\Uninstall.dat.new"));
}

TEST(InstalledFolder, FromTheEntryOnly) {
  InstallBench bench(Darvex());
  // Before any entry exists, no folder is known.
  EXPECT_EQ(install::InstalledFolder(bench.registry, bench.profile),
            std::nullopt);
  bench.registry.Put(RegistryRoot::kLocalMachine, kEntryKey, "InstallLocation",
                     Sz("D:\\Apps\\Darvex"));
  EXPECT_EQ(install::InstalledFolder(bench.registry, bench.profile),
            "D:\\Apps\\Darvex\\");
  // A DWORD under InstallLocation is not taken as a folder.
  bench.registry.Put(RegistryRoot::kLocalMachine, kEntryKey, "InstallLocation",
                     Dword(7));
  EXPECT_EQ(install::InstalledFolder(bench.registry, bench.profile),
            std::nullopt);
}

// One row: what makes the install fail (after `arrange`, which also sets the
// state the rollback must bring back), and what stays afterwards besides
// that state.
struct RollbackCase {
  const char* name;
  std::function<void(InstallBench&)> arrange;
  // When check is null, only the tree and keys are compared, and the loop also runs the failing
  // install a second time.
  std::function<void(InstallBench&)> check;
};

TEST(InstallRollback, TakesTheSystemBackToWhereItWas) {
  const RollbackCase cases[] = {
      {"a corrupted entry, into a folder it made",
       [](InstallBench& b) {
         std::vector<ZipEntrySpec> entries = ProductEntries(b.profile);
         // A wrong CRC on one entry makes extraction fail partway, after the install made its
         // folder.
         entries[4].crc = 0x12345678;
         b.SetProduct(entries);
       },
       nullptr},
      {"the shell link missing, after the registry value and the group",
       [](InstallBench& b) { b.shell_links.class_available = false; }, nullptr},
      {"Windows 98: the record cannot be written, after the uninstaller; the "
       "system files stay",
       [](InstallBench& b) {
         b.facts.version = kWin98;
         // Makes writing the record's .new file fail, so the run stops after the uninstaller is
         // written.
         b.disk.FailWritesAfter(b.dest + "Uninstall.dat.new", 0);
       },
       [](InstallBench& b) {
         EXPECT_TRUE(b.Exists("windows\\FONTS\\tahoma.TTF"));
         EXPECT_TRUE(b.Exists("windows\\system32\\riched20.dll"));
       }},
      {"another product's AppPath and a file of the person's: the value comes "
       "back, the file stays replaced",
       [](InstallBench& b) {
         b.registry.Put(RegistryRoot::kLocalMachine, "Software\\Quelmorin",
                        "AppPath", Sz("C:\\Plenta\\"));
         std::filesystem::create_directories(b.temp.path() / "dest");
         b.Write("dest\\Readme.txt", "mine");
         // Yes lets the install replace the person's file; rollback cannot restore it, so the
         // check expects the product's text.
         b.user.message_answers.push_back(platform::MessageResult::kYes);
         // Unavailable shell link interfaces make the run fail after AppPath was overwritten.
         b.shell_links.interfaces_available = false;
       },
       [](InstallBench& b) {
         EXPECT_EQ(b.registry.Get(RegistryRoot::kLocalMachine,
                                  "Software\\Quelmorin", "AppPath"),
                   Sz("C:\\Plenta\\"));
         EXPECT_EQ(b.Read("dest\\Readme.txt"), "Read me.\r\n");
       }},
  };
  for (const RollbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstallBench bench(Darvex());
    // Set before arrange so a row can choose another version.
    bench.facts.version = 0x1DB10106;
    c.arrange(bench);
    // The snapshot is taken after arrange, because arrange also sets up the state the rollback
    // must bring back.
    const std::set<std::string> tree = Tree(bench);
    const bool had_maker_key = bench.registry.KeyExists(
        RegistryRoot::kLocalMachine, "Software\\Quelmorin");
    ASSERT_TRUE(bench.Run().has_value());
    // "Yes" again fails the same way and changes nothing of what the first
    // run found.
    if (c.check == nullptr) {
      ASSERT_TRUE(bench.Run().has_value());
    }
    // A single rollback must undo both runs and leave the journal empty.
    bench.RollBack();

    std::set<std::string> now = Tree(bench);
    if (c.check != nullptr) {
      c.check(bench);
      // What the row says stays.
      for (const char* kept :
           {"windows/FONTS/tahoma.TTF", "windows/system32/riched.dll",
            "windows/system32/riched20.dll", "windows/system32/riched32.dll",
            "dest", "dest/Readme.txt"}) {
        // A kept item is dropped from the comparison only if it was absent before; one present
        // before must still be there.
        if (tree.count(kept) == 0) now.erase(kept);
      }
    }
    EXPECT_EQ(now, tree);
    EXPECT_EQ(bench.registry.KeyExists(RegistryRoot::kLocalMachine,
                                       "Software\\Quelmorin"),
              had_maker_key);
    // This key did not exist in the bench's registry before, so the install created it and the
    // rollback must remove it.
    EXPECT_FALSE(bench.registry.KeyExists(RegistryRoot::kLocalMachine,
                                          "Software\\Microsoft"));
    EXPECT_TRUE(bench.journal.empty());
  }
}

// A run into another folder leaves the folder of the failed run before it
// as it found it.
TEST(InstallRollback, ARunIntoAnotherFolderTakesBackTheFailedOne) {
  InstallBench bench(Plenta());
  bench.shell_links.class_available = false;
  // The first run fails at the shortcuts but leaves its extracted files behind.
  ASSERT_TRUE(bench.Run().has_value());
  EXPECT_TRUE(bench.Exists("dest\\Plenta.exe"));
  bench.shell_links.class_available = true;
  const std::string first = bench.dest;
  bench.dest = bench.Path("other\\");
  // The second run, into another folder, must take back the failed run, so dest is gone and no
  // recorded value still points at it.
  ASSERT_EQ(bench.Run(), std::nullopt);
  EXPECT_FALSE(bench.Exists("dest"));
  EXPECT_TRUE(bench.Exists("other\\Plenta.exe"));
  const install::InstallRecord record =
      install::ReadRecord(bench.disk, bench.dest);
  EXPECT_EQ(record.dest_dir, bench.dest);
  for (const install::RecordedValue& value : record.values) {
    EXPECT_THAT(value.data, Not(::testing::HasSubstr(first)));
  }
}

}  // namespace
}  // namespace install_testing
