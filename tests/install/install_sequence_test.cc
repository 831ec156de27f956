// The install sequence over fakes: the order of its steps, every failure with
// its message and what it leaves behind, the system files by version and
// profile, the Programs folder, the shortcuts and the finished page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "install/install_engine.h"
#include "install_test_support.h"
#include "platform/codepage.h"
#include "platform/errors.h"

namespace install_testing {
namespace {

using platform::RegistryRoot;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t kWin98 = 0xC0000A04;
constexpr uint32_t kWinMe = 0xC0005A04;
constexpr uint32_t kWin7 = 0x1DB10106;
constexpr char kExplorer[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";

std::string Text(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

std::optional<std::string> AppPath(const InstallBench& bench) {
  const auto value = bench.registry.Get(RegistryRoot::kLocalMachine,
                                        "Software\\Quelmorin", "AppPath");
  if (!value) return std::nullopt;
  EXPECT_EQ(value->type, platform::kRegString);
  return value->data;
}

std::vector<std::string> ProductFiles(const ProductProfile& profile) {
  std::vector<std::string> names = {profile.name + ".exe", "Readme.txt",
                                    "tahoma.TTF"};
  for (const auto& file : profile.system_files) {
    if (file.folder == install::SystemFolder::kSystem) {
      names.push_back(file.name);
    }
  }
  return names;
}

// The lines of the trace from the first that starts with `from` on.
std::vector<std::string> TraceFrom(const InstallBench& bench,
                                   const std::string& from) {
  const auto& lines = bench.trace.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(from, 0) == 0) return {lines.begin() + i, lines.end()};
  }
  return {};
}

// The Apps & Features lines of the trace: the key's levels looked for from
// the top down to the first missing one (the fake has no Microsoft key),
// the key made, then each value asked for (what it held before) and written.
std::vector<std::string> AppsEntryTrace(const std::string& product) {
  const std::string key =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
  std::vector<std::string> lines = {"RegOpenKey HKLM Software",
                                    "RegOpenKey HKLM Software\\Microsoft",
                                    "RegCreateKey HKLM " + key};
  std::string id = "HKLM\\";
  for (char c : key) id += static_cast<char>(std::toupper(c));
  for (const char* name :
       {"DisplayName", "DisplayVersion", "Publisher", "InstallLocation",
        "DisplayIcon", "UninstallString", "QuietUninstallString",
        "EstimatedSize", "InstallDate", "NoModify", "NoRepair"}) {
    lines.push_back("RegQueryValue " + id + " " + name);
    lines.push_back("RegSetValue " + id + " " + name);
  }
  return lines;
}

TEST(InstallSequenceTest, EveryStepInOrderOnVersion410) {
  InstallBench bench(Darvex());
  bench.facts.version = kWin98;
  ASSERT_EQ(bench.Run(), std::nullopt);
  std::vector<std::string> expected = {
      // 1 to 4
      "CreateFolder ~\\dest\\", "FindResource AUTO custom",
      "Create ~\\dest\\backup.crt",
      // 5: from the staging file held open since its creation, never
      // opened again by its name
      "Create ~\\dest\\backup1.zip",
      // 6: ReadZip and UnZip on the held archive file, not opened by name
      // either; entries under their bare names
      "Create ~\\dest\\Darvex.exe", "Create ~\\dest\\Readme.txt",
      "Create ~\\dest\\tahoma.TTF", "Create ~\\dest\\riched.dll",
      "Create ~\\dest\\riched20.dll", "Create ~\\dest\\riched32.dll",
      // 7: which levels of the key are missing, then the value it replaces
      "RegOpenKey HKLM Software", "RegCreateKey HKLM \\Software\\Quelmorin",
      "RegQueryValue HKLM\\SOFTWARE\\QUELMORIN AppPath",
      "RegSetValue HKLM\\SOFTWARE\\QUELMORIN AppPath",
      // 8
      "GetVersion", "GetWindowsDirectory",
      "CopyFile ~\\dest\\tahoma.TTF ~\\windows\\FONTS\\tahoma.TTF",
      "GetSystemDirectory",
      "CopyFile ~\\dest\\riched.dll ~\\windows\\system32\\riched.dll",
      "CopyFile ~\\dest\\riched20.dll ~\\windows\\system32\\riched20.dll",
      "CopyFile ~\\dest\\riched32.dll ~\\windows\\system32\\riched32.dll",
      // 9: Windows 9x keeps the user's folder (the fake shell link writes its
      // file through the file system)
      "GetVersion",
      "RegCreateKey HKCU "
      "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer",
      "RegOpenKey HKCU\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\"
      "EXPLORER Shell Folders",
      "RegQueryValue HKCU\\SOFTWARE\\MICROSOFT\\WINDOWS\\"
      "CURRENTVERSION\\EXPLORER\\SHELL FOLDERS Programs",
      "CreateFolder ~\\Programs\\Darvex",
      "CreateShortcut ~\\Programs\\Darvex\\Darvex.lnk",
      "Create ~\\Programs\\Darvex\\Darvex.lnk",
      "CreateShortcut ~\\Programs\\Darvex\\Readme.lnk",
      "Create ~\\Programs\\Darvex\\Readme.lnk",
      // 10
      "DeleteFile ~\\dest\\backup1.zip", "DeleteFile ~\\dest\\backup.crt",
      // 11
      "FindResource UNINSTALL custom", "Create ~\\dest\\Uninstall.exe",
      // 12: no record to merge with; the entry's missing keys; written under
      // a temporary name
      "Open ~\\dest\\Uninstall.dat", "RegOpenKey HKLM Software",
      "RegOpenKey HKLM Software\\Microsoft",
      "Create ~\\dest\\Uninstall.dat.new"};
  // 13, last
  for (const std::string& line : AppsEntryTrace("Darvex")) {
    expected.push_back(line);
  }
  expected.push_back("OfferFinish");
  // 14
  expected.push_back("ShowFinishedPage");
  EXPECT_THAT(bench.trace.lines, ElementsAreArray(expected));

  for (const std::string& name : ProductFiles(bench.profile)) {
    EXPECT_TRUE(bench.Exists("dest\\" + name)) << name;
  }
  EXPECT_FALSE(bench.Exists("dest\\docs"));
  EXPECT_EQ(bench.Read("dest\\Darvex.exe"), "MZ Darvex");
  EXPECT_EQ(AppPath(bench), bench.dest + '\0');
  EXPECT_EQ(bench.Read("windows\\system32\\riched20.dll"), "MZ riched20.dll");
  using Shortcut = testing_support::FakeShellLinks::Shortcut;
  EXPECT_THAT(
      bench.shell_links.shortcuts,
      ElementsAre(
          Shortcut{bench.dest + "Darvex.exe", "",
                   bench.Path("Programs\\Darvex\\Darvex.lnk"), bench.dest},
          Shortcut{bench.dest + "Readme.txt", "",
                   bench.Path("Programs\\Darvex\\Readme.lnk"), bench.dest}));
  EXPECT_EQ(bench.pages.finished_text,
            Text("Darvex успешно был установлен на вашу систему,\r "
                 "пожалуйста перезагрузите компьютер\rдля корректной "
                 "работы программы"));
  EXPECT_THAT(bench.user.MessageBoxes(), IsEmpty());
  // The reader let window messages run while it extracted.
  EXPECT_GT(bench.user.process_messages_count, 0);
}

// Links planted in an existing destination folder (natively; the end-to-end
// tests do it under Wine): a file link named like the staging file or a
// product file is replaced by the file, and a folder link on the way to the
// destination refuses the install before anything is written.
TEST(InstallSequenceTest, LinksInTheDestinationAreNeverFollowed) {
  InstallBench bench(Darvex());
  testing_support::TempDir outside;
  const std::filesystem::path dest = bench.temp.path() / "dest";
  std::filesystem::create_directory(dest);
  for (const char* name : {"backup.crt", "backup1.zip", "Readme.txt"}) {
    std::ofstream(outside.path() / name) << "keep";
  }
  try {
    for (const char* name : {"backup.crt", "backup1.zip", "Readme.txt"}) {
      std::filesystem::create_symlink(outside.path() / name, dest / name);
    }
  } catch (const std::filesystem::filesystem_error&) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  // Readme.txt exists (as the link): its replacement is asked for.
  bench.user.message_answers.push_back(platform::MessageResult::kYes);
  ASSERT_EQ(bench.Run(), std::nullopt);
  for (const char* name : {"backup.crt", "backup1.zip", "Readme.txt"}) {
    std::ifstream kept(outside.path() / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep")
        << name;
    EXPECT_FALSE(std::filesystem::is_symlink(dest / name)) << name;
  }
  EXPECT_EQ(bench.Read("dest\\Readme.txt"), "Read me.\r\n");

  // The destination itself a link to a folder elsewhere.
  InstallBench through(Darvex());
  std::filesystem::create_directory_symlink(outside.path(),
                                            through.temp.path() / "dest");
  EXPECT_EQ(through.Run(), "The destination folder " + through.dest +
                               " passes through the link " +
                               through.Path("dest") +
                               ": choose another folder");
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "Darvex.exe"));
}

// One row of the failure table: what is arranged, the message, and what
// exists afterwards.
struct FailureCase {
  const char* name;
  std::function<void(InstallBench&)> arrange;
  std::function<std::string(const InstallBench&)> message;
  std::function<void(const InstallBench&)> check;
};

void ExpectFilesExtracted(const InstallBench& bench, bool extracted) {
  for (const std::string& name : ProductFiles(bench.profile)) {
    EXPECT_EQ(bench.Exists("dest\\" + name), extracted) << name;
  }
}

void ExpectNothingAfterExtraction(const InstallBench& bench) {
  EXPECT_EQ(AppPath(bench), std::nullopt);
  EXPECT_THAT(bench.shell_links.shortcuts, IsEmpty());
  EXPECT_FALSE(bench.Exists("Programs\\Darvex"));
  EXPECT_FALSE(bench.pages.finish_offered);
  EXPECT_EQ(bench.pages.finished_text, std::nullopt);
}

const std::vector<FailureCase>& FailureCases() {
  static const std::vector<FailureCase> cases = {
      {"payload resource missing", [](InstallBench& b) { b.resources.Clear(); },
       [](const InstallBench&) {
         return std::string("Resource AUTO not found");
       },
       [](const InstallBench& b) {
         EXPECT_TRUE(b.Exists("dest"));
         EXPECT_FALSE(b.Exists("dest\\backup.crt"));
       }},
      {"staging file not creatable (parent missing)",
       [](InstallBench& b) { b.dest = b.Path("missing\\dest\\"); },
       [](const InstallBench& b) {
         return "Cannot create file " + b.dest + "backup.crt";
       },
       [](const InstallBench& b) { EXPECT_FALSE(b.Exists("missing")); }},
      {"disk full while copying",
       [](InstallBench& b) {
         b.disk.FailWritesAfter(b.dest + "backup.crt", 100);
       },
       [](const InstallBench&) { return std::string("Stream write error"); },
       [](const InstallBench& b) {
         // The failure takes the temporary files with it.
         EXPECT_FALSE(b.Exists("dest\\backup.crt"));
         EXPECT_FALSE(b.Exists("dest\\backup1.zip"));
       }},
      {"payload under another key",
       [](InstallBench& b) {
         b.SetPayload(MakePayload(
             testing_support::BuildZip(ProductEntries(b.profile)), kOtherKey));
       },
       [](const InstallBench&) { return std::string("Incomplete Zip File"); },
       [](const InstallBench& b) {
         EXPECT_FALSE(b.Exists("dest\\backup.crt"));
         EXPECT_FALSE(b.Exists("dest\\backup1.zip"));
         ExpectFilesExtracted(b, false);
         EXPECT_FALSE(b.registry.KeyExists(RegistryRoot::kLocalMachine,
                                           "Software\\Quelmorin"));
       }},
      {"maker key cannot be created twice",
       [](InstallBench& b) { b.registry.create_failures = 2; },
       [](const InstallBench&) {
         return std::string("Failed to create key \\Software\\Quelmorin");
       },
       [](const InstallBench& b) {
         ExpectFilesExtracted(b, true);
         ExpectNothingAfterExtraction(b);
         EXPECT_FALSE(b.Exists("dest\\backup1.zip"));
         EXPECT_FALSE(b.Exists("windows\\FONTS\\tahoma.TTF"));
       }},
      {"AppPath cannot be written",
       [](InstallBench& b) { b.registry.refuse_writes = true; },
       [](const InstallBench&) {
         return std::string("Failed to set data for 'AppPath'");
       },
       [](const InstallBench& b) {
         ExpectFilesExtracted(b, true);
         ExpectNothingAfterExtraction(b);
       }},
      {"Programs value of another type",
       [](InstallBench& b) {
         b.registry.Put(RegistryRoot::kCurrentUser,
                        std::string(kExplorer) + "\\Shell Folders", "Programs",
                        {platform::kRegDword, std::string("\1\0\0\0", 4)});
       },
       [](const InstallBench&) {
         return std::string("Invalid data type for 'Programs'");
       },
       [](const InstallBench& b) {
         EXPECT_TRUE(AppPath(b).has_value());
         EXPECT_THAT(b.shell_links.shortcuts, IsEmpty());
         EXPECT_FALSE(b.pages.finish_offered);
       }},
      {"shell-link class not registered",
       [](InstallBench& b) { b.shell_links.class_available = false; },
       [](const InstallBench&) { return std::string("Class not registered"); },
       [](const InstallBench& b) {
         EXPECT_TRUE(b.Exists("Programs\\Darvex"));
         // "Cancel" stays: the second button is never offered as "Finish".
         EXPECT_FALSE(b.pages.finish_offered);
         EXPECT_EQ(b.pages.finished_text, std::nullopt);
       }},
      {"shell-link interface not offered",
       [](InstallBench& b) { b.shell_links.interfaces_available = false; },
       [](const InstallBench&) {
         return std::string("Interface not supported");
       },
       [](const InstallBench& b) {
         EXPECT_FALSE(b.pages.finish_offered);
         EXPECT_EQ(b.pages.finished_text, std::nullopt);
       }},
  };
  return cases;
}

TEST(InstallSequenceTest, EachFailureEndsTheSequenceWithItsMessage) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    InstallBench bench(Darvex());
    bench.facts.version = kWin98;
    c.arrange(bench);
    EXPECT_EQ(bench.Run(), c.message(bench));
    c.check(bench);
  }
}

TEST(InstallSequenceTest, MakerKeyFailingOnceIsCreatedOnTheSecondTry) {
  InstallBench bench(Darvex());
  bench.registry.create_failures = 1;
  EXPECT_EQ(bench.Run(), std::nullopt);
  EXPECT_EQ(AppPath(bench), bench.dest + '\0');
  EXPECT_THAT(
      TraceFrom(bench, "RegCreateKey HKLM"),
      testing::IsSupersetOf({"RegCreateKey HKLM \\Software\\Quelmorin"}));
  EXPECT_EQ(std::count(bench.trace.lines.begin(), bench.trace.lines.end(),
                       "RegCreateKey HKLM \\Software\\Quelmorin"),
            2);
}

// The trace without what depends on the user's answers: message boxes and
// the extracted files.
std::vector<std::string> Steps(const std::vector<std::string>& lines) {
  std::vector<std::string> steps;
  for (const std::string& line : lines) {
    const bool entry = line.rfind("Create ~\\dest\\", 0) == 0 &&
                       line.rfind("Create ~\\dest\\backup", 0) != 0;
    if (!entry && line.rfind("MessageBox ", 0) != 0) steps.push_back(line);
  }
  return steps;
}

// After a failed run "Yes" runs every step again from the first; the files
// the first run extracted are offered for replacing, one prompt each, and
// the user's "No" is no failure.
TEST(InstallSequenceTest, SecondRunAfterAFailureRepeatsEveryStep) {
  for (const auto answer :
       {platform::MessageResult::kYes, platform::MessageResult::kNo}) {
    SCOPED_TRACE(answer == platform::MessageResult::kYes ? "Yes" : "No");
    InstallBench bench(Darvex());
    bench.facts.version = kWin98;
    bench.registry.create_failures = 2;
    ASSERT_EQ(bench.Run(), std::optional<std::string>(
                               "Failed to create key \\Software\\Quelmorin"));
    std::vector<std::string> first = Steps(bench.trace.lines);
    // Up to where it ended: its first try at the key.
    first.resize(static_cast<std::size_t>(
        std::find(first.begin(), first.end(),
                  "RegCreateKey HKLM \\Software\\Quelmorin") -
        first.begin() + 1));
    bench.trace.lines.clear();
    bench.Write("dest\\riched.dll", "changed");
    for (int i = 0; i < 6; ++i) bench.user.message_answers.push_back(answer);

    ASSERT_EQ(bench.Run(), std::nullopt);
    // The first run's steps come again, in order.
    const std::vector<std::string> steps = Steps(bench.trace.lines);
    ASSERT_GE(steps.size(), first.size());
    EXPECT_THAT(
        std::vector<std::string>(steps.begin(), steps.begin() + first.size()),
        ElementsAreArray(first));
    const auto prompts = bench.user.MessageBoxes();
    ASSERT_EQ(prompts.size(), 6u);
    EXPECT_EQ(prompts[3].text, "Replace existing file riched.dll?");
    EXPECT_EQ(
        bench.Read("dest\\riched.dll"),
        answer == platform::MessageResult::kYes ? "MZ riched.dll" : "changed");
    EXPECT_EQ(AppPath(bench), bench.dest + '\0');
    EXPECT_TRUE(bench.pages.finished_text.has_value());
  }
}

// Entries that fail their CRC or cannot be created end the sequence before
// the registry, naming the files; the other files are in place, and a run
// with a sound payload afterwards finishes.
TEST(InstallSequenceTest, EntriesNotInstalledEndTheSequenceNamingThem) {
  InstallBench bench(Darvex());
  bench.facts.version = kWin98;
  std::vector<ZipEntrySpec> entries = ProductEntries(bench.profile);
  entries[4].crc = 0x12345678;  // riched20.dll
  entries[1].crc = 0x0BADC0DE;  // docs/Readme.txt
  bench.SetProduct(entries);

  EXPECT_EQ(bench.Run(),
            std::optional<std::string>("These files were not installed:"
                                       "\rdocs\\Readme.txt\rriched20.dll"));
  EXPECT_FALSE(bench.Exists("dest\\riched20.dll"));
  EXPECT_FALSE(bench.Exists("dest\\Readme.txt"));
  EXPECT_TRUE(bench.Exists("dest\\riched32.dll"));
  EXPECT_EQ(AppPath(bench), std::nullopt);
  EXPECT_FALSE(bench.Exists("windows\\system32\\riched.dll"));
  EXPECT_FALSE(bench.pages.finish_offered);
  // The reader's hooks are its own again.
  EXPECT_FALSE(bench.reader.OnBadCRC);
  EXPECT_FALSE(bench.reader.OnSkippingFile);

  bench.SetProduct(ProductEntries(bench.profile));
  for (int i = 0; i < 4; ++i) {
    bench.user.message_answers.push_back(platform::MessageResult::kYes);
  }
  EXPECT_EQ(bench.Run(), std::nullopt);
  EXPECT_TRUE(bench.Exists("windows\\system32\\riched20.dll"));
}

TEST(InstallSequenceTest, AFileThatCannotBeCreatedIsNotInstalled) {
  InstallBench bench(Plenta());
  // A folder where the font's file should go.
  std::filesystem::create_directories(bench.temp.path() / "dest" /
                                      "tahoma.TTF");
  EXPECT_EQ(bench.Run(), std::optional<std::string>(
                             "These files were not installed:\rtahoma.TTF"));
  EXPECT_EQ(AppPath(bench), std::nullopt);
}

// Part of the platform versions table: bit 0x800 alone decides.
TEST(InstallSequenceTest, SystemFilesAndCleanUpOnlyWhereTheVersionBitIsSet) {
  struct Row {
    uint32_t version;
    bool placed;
  };
  const Row rows[] = {
      {kWin98, true},      {kWinMe, true},      {0xC0000004, false},
      {0x08930005, false}, {0x0A280105, false}, {kWin7, false},
      {0x47BA000A, false}, {0x23F00206, false},
  };
  for (const ProductProfile& profile : {Darvex(), Plenta()}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(profile.name + " " + std::to_string(row.version));
      InstallBench bench(profile);
      bench.facts.version = row.version;
      ASSERT_EQ(bench.Run(), std::nullopt);
      EXPECT_EQ(bench.Exists("windows\\FONTS\\tahoma.TTF"), row.placed);
      for (const char* dll : {"riched.dll", "riched20.dll", "riched32.dll"}) {
        EXPECT_EQ(bench.Exists(std::string("windows\\system32\\") + dll),
                  row.placed && profile.name == "Darvex");
      }
      // The temporary files go on every version.
      EXPECT_FALSE(bench.Exists("dest\\backup.crt"));
      EXPECT_FALSE(bench.Exists("dest\\backup1.zip"));
      EXPECT_THAT(bench.user.MessageBoxes(), IsEmpty());
      // The program group is made on every version.
      EXPECT_EQ(bench.shell_links.shortcuts.size(), 2u);
    }
  }
}

std::vector<std::string> MessageTexts(const InstallBench& bench) {
  std::vector<std::string> texts;
  for (const auto& call : bench.user.MessageBoxes()) {
    EXPECT_EQ(call.caption, bench.caption);
    EXPECT_EQ(call.buttons, platform::MessageButtons::kOk);
    texts.push_back(call.text);
  }
  return texts;
}

TEST(InstallSequenceTest, FailedCopiesShowTheirMessagesInTableOrder) {
  const ProductProfile darvex = Darvex();
  {
    SCOPED_TRACE("riched20.dll missing alone");
    InstallBench bench(darvex);
    bench.facts.version = kWin98;
    std::vector<ZipEntrySpec> entries = ProductEntries(darvex);
    entries.erase(entries.begin() + 4);
    bench.SetProduct(entries);
    ASSERT_EQ(bench.Run(), std::nullopt);
    EXPECT_THAT(MessageTexts(bench),
                ElementsAre(darvex.system_files[2].failure_message));
    EXPECT_TRUE(bench.Exists("windows\\system32\\riched.dll"));
    EXPECT_TRUE(bench.Exists("windows\\system32\\riched32.dll"));
    // Each message comes after its copy and before the next one.
    const auto from = TraceFrom(bench, "CopyFile ~\\dest\\riched20.dll");
    ASSERT_GE(from.size(), 3u);
    EXPECT_EQ(from[1].rfind("MessageBox ", 0), 0u);
    EXPECT_EQ(from[2].rfind("CopyFile ~\\dest\\riched32.dll", 0), 0u);
  }
  {
    SCOPED_TRACE("an existing font is replaced without a word");
    InstallBench bench(darvex);
    bench.facts.version = kWinMe;
    bench.Write("windows\\FONTS\\tahoma.TTF", "an older font");
    ASSERT_EQ(bench.Run(), std::nullopt);
    EXPECT_EQ(bench.Read("windows\\FONTS\\tahoma.TTF"), "font of Darvex");
    EXPECT_THAT(MessageTexts(bench), IsEmpty());
  }
  {
    SCOPED_TRACE("every copy fails");
    InstallBench bench(darvex);
    bench.facts.version = kWin98;
    bench.facts.windows_folder = bench.Path("no-windows");
    bench.facts.system_folder = bench.Path("no-system");
    ASSERT_EQ(bench.Run(), std::nullopt);
    std::vector<std::string> expected;
    for (const auto& file : darvex.system_files) {
      expected.push_back(file.failure_message);
    }
    EXPECT_THAT(MessageTexts(bench), ElementsAreArray(expected));
    // The clean-up runs all the same.
    EXPECT_FALSE(bench.Exists("dest\\backup.crt"));
  }
  {
    SCOPED_TRACE("the second product never asks for the system folder");
    InstallBench bench(Plenta());
    bench.facts.version = kWin98;
    bench.facts.windows_folder = bench.Path("no-windows");
    ASSERT_EQ(bench.Run(), std::nullopt);
    EXPECT_THAT(MessageTexts(bench),
                ElementsAre(Plenta().system_files[0].failure_message));
    EXPECT_EQ(std::count(bench.trace.lines.begin(), bench.trace.lines.end(),
                         "GetSystemDirectory"),
              0);
  }
}

// A folder longer than the 100 characters the original buffers held is
// used whole.
TEST(InstallSequenceTest, LongSystemFoldersAreUsedWhole) {
  InstallBench bench(Darvex());
  bench.facts.version = kWin98;
  const std::string deep = "windows\\" + std::string(120, 'w');
  std::filesystem::create_directories(bench.temp.path() / "windows" /
                                      std::string(120, 'w') / "FONTS");
  bench.facts.windows_folder = bench.Path(deep);
  bench.facts.system_folder = bench.Path(deep);
  ASSERT_EQ(bench.Run(), std::nullopt);
  EXPECT_TRUE(bench.Exists(deep + "\\FONTS\\tahoma.TTF"));
  EXPECT_TRUE(bench.Exists(deep + "\\riched32.dll"));
  EXPECT_THAT(bench.user.MessageBoxes(), IsEmpty());
}

// Windows NT takes the Programs folder every user shares, Windows 9x the
// user's own; with neither there is no group, and a message says so.
TEST(InstallSequenceTest, ProgramsFolderRules) {
  const std::string shell_folders = std::string(kExplorer) + "\\Shell Folders";
  struct Row {
    const char* name;
    uint32_t version;
    std::function<void(InstallBench&)> arrange;
    std::string group;  // "~" is the root; empty: no group
  };
  const std::vector<Row> rows = {
      {"NT: the common folder", kWin7, [](InstallBench&) {},
       "~\\Common Programs\\Darvex"},
      {"NT: no common folder, the user's is not taken", kWin7,
       [](InstallBench& b) { b.facts.common_programs_folder.clear(); }, ""},
      {"9x: plain string", kWin98, [](InstallBench&) {}, "~\\Programs\\Darvex"},
      {"9x: no Explorer key", kWinMe,
       [](InstallBench& b) { b.registry.Clear(); }, ""},
      {"9x: no Programs value", kWin98,
       [&](InstallBench& b) {
         b.registry.Clear();
         b.registry.Put(RegistryRoot::kCurrentUser, shell_folders, "Desktop",
                        {platform::kRegString, std::string("C:\\", 4)});
       },
       ""},
      {"9x: expandable string, taken unexpanded and up to its first NUL",
       kWin98,
       [&](InstallBench& b) {
         b.registry.Put(RegistryRoot::kCurrentUser, shell_folders, "Programs",
                        {platform::kRegExpandString,
                         std::string("%APPDATA%\\Start\0rest\0", 21)});
       },
       "%APPDATA%\\Start\\Darvex"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InstallBench bench(Darvex());
    bench.facts.version = row.version;
    row.arrange(bench);
    ASSERT_EQ(bench.Run(), std::nullopt);
    EXPECT_TRUE(bench.pages.finish_offered);
    const auto boxes = bench.user.MessageBoxes();
    if (row.group.empty()) {
      EXPECT_THAT(bench.shell_links.shortcuts, IsEmpty());
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text,
                Text("Программа не нашла папку «Программы»\rменю «Пуск», "
                     "поэтому ярлыки Darvex\rне созданы."));
      EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::kOk);
      EXPECT_FALSE(bench.Exists("Darvex"));
      continue;
    }
    std::string group = row.group;
    if (group.rfind("~", 0) == 0) group = bench.root + group.substr(1);
    EXPECT_THAT(boxes, IsEmpty());
    ASSERT_EQ(bench.shell_links.shortcuts.size(), 2u);
    EXPECT_EQ(bench.shell_links.shortcuts[0].link_path, group + "\\Darvex.lnk");
    EXPECT_EQ(bench.shell_links.shortcuts[1].link_path, group + "\\Readme.lnk");
  }
}

// A group left by an earlier install is reused; both shortcuts are written
// again.
TEST(InstallSequenceTest, InstallingTwiceReusesTheGroup) {
  InstallBench bench(Plenta());
  ASSERT_EQ(bench.Run(), std::nullopt);
  bench.Write("Common Programs\\Plenta\\Plenta.lnk", "stale");
  for (int i = 0; i < 3; ++i) {
    bench.user.message_answers.push_back(platform::MessageResult::kYes);
  }
  ASSERT_EQ(bench.Run(), std::nullopt);
  EXPECT_EQ(bench.shell_links.shortcuts.size(), 4u);
  EXPECT_EQ(bench.Read("Common Programs\\Plenta\\Plenta.lnk"),
            bench.dest + "Plenta.exe\n" + bench.dest + "\n");
  EXPECT_EQ(bench.pages.finished_text,
            Text("Plenta успешно был установлен на вашу систему,\r "
                 "пожалуйста перезагрузите компьютер\rдля корректной "
                 "работы программы"));
}

}  // namespace
}  // namespace install_testing

namespace install_testing {
namespace {

// What the program binds to "Yes": the sequence with the build's key.
TEST(InstallEngineTest, InstallRunsTheSequenceUnderTheBuildsKey) {
  InstallBench bench(Plenta());
  bench.SetPayload(
      MakePayload(testing_support::BuildZip(ProductEntries(bench.profile)),
                  install::kProfilePayloadKey));
  install::InstallEngine engine(bench.services, bench.profile, "Setup");
  install::Installer& installer = engine;
  installer.Install(bench.dest, bench.gost, bench.reader, bench.pages);
  EXPECT_TRUE(bench.Exists("dest\\Plenta.exe"));
  EXPECT_TRUE(bench.pages.finished_text.has_value());
}

}  // namespace
}  // namespace install_testing
