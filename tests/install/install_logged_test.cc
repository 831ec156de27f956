// The install sequence told to the install log: every step with its outcome,
// the problems the exit code counts, and nothing of the key.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install/extraction_watch.h"
#include "install/install_log.h"
#include "install_test_support.h"
#include "memory_file_system.h"

namespace install_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Under kWin98 the sequence copies system files; under kWin7 it logs that it places none.
constexpr uint32_t kWin98 = 0xC0000A04;
constexpr uint32_t kWin7 = 0x1DB10106;
constexpr char kLog[] = "C:\\setup.log";

// A bench whose sequence reports to a log in memory, with the reader's
// entries watched as the program watches them.
struct LoggedBench {
  explicit LoggedBench(uint32_t version) : bench(Darvex()) {
    bench.facts.version = version;
    // The clock always reads 0, so every prefix is the same, and Lines strips it.
    log = install::InstallLog::Create(log_disk, kLog, [] { return 0; });
    bench.services.report = log.get();
    // Extraction events go to the same log as the sequence's steps, so extracted lines appear
    // between the payload step and the registry step.
    install::WatchExtraction(bench.reader, *log, nullptr);
  }

  // The log's lines without their time.
  std::vector<std::string> Lines() const {
    const auto& bytes = log_disk.files.at(kLog);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      // Each line is cut at the next CRLF, and everything up to the first "] " is dropped:
      // "[+0.000] deleted x" gives "deleted x". This assumes every line ends in CRLF, as the log
      // writes them.
      const std::size_t end = text.find("\r\n", start);
      const std::string line = text.substr(start, end - start);
      lines.push_back(line.substr(line.find("] ") + 2));
      start = end + 2;
    }
    return lines;
  }
  std::string Text() const {
    const auto& bytes = log_disk.files.at(kLog);
    return std::string(bytes.begin(), bytes.end());
  }

  InstallBench bench;
  testing_support::MemoryFileSystem log_disk;
  std::unique_ptr<install::InstallLog> log;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(InstallLogged, EveryStepWithItsOutcome) {
  LoggedBench logged(kWin98);
  InstallBench& b = logged.bench;
  ASSERT_EQ(b.Run(), std::nullopt);
  const std::string d = b.dest;
  // The full order: folder, staging file, payload, six extractions, AppPath, four system files,
  // group, two shortcuts, both temporary files deleted, then uninstaller, record and entry.
  EXPECT_THAT(
      logged.Lines(),
      ElementsAre(
          "created the folder " + Quoted(d),
          // The staging file is gone by now; its size is the payload's.
          HasSubstr("wrote the staging file " + Quoted(d + "backup.crt")),
          HasSubstr("deciphered the payload into " + Quoted(d + "backup1.zip")),
          HasSubstr("extracting 6 files"),
          "extracted " + Quoted(d + "Darvex.exe") + ", 9 bytes",
          "extracted " + Quoted(d + "Readme.txt") + ", 10 bytes",
          "extracted " + Quoted(d + "tahoma.TTF") + ", 14 bytes",
          "extracted " + Quoted(d + "riched.dll") + ", 13 bytes",
          "extracted " + Quoted(d + "riched20.dll") + ", 15 bytes",
          "extracted " + Quoted(d + "riched32.dll") + ", 15 bytes",
          "wrote the registry value HKEY_LOCAL_MACHINE\\Software\\Quelmorin"
          "\\AppPath = " +
              Quoted(d),
          "copied the system file " + Quoted(d + "tahoma.TTF") + " to " +
              Quoted(b.Path("windows\\FONTS\\tahoma.TTF")),
          "copied the system file " + Quoted(d + "riched.dll") + " to " +
              Quoted(b.Path("windows\\system32\\riched.dll")),
          "copied the system file " + Quoted(d + "riched20.dll") + " to " +
              Quoted(b.Path("windows\\system32\\riched20.dll")),
          "copied the system file " + Quoted(d + "riched32.dll") + " to " +
              Quoted(b.Path("windows\\system32\\riched32.dll")),
          "created the program group " + Quoted(b.Path("Programs\\Darvex")),
          "wrote the shortcut " +
              Quoted(b.Path("Programs\\Darvex\\Darvex.lnk")) + " to " +
              Quoted(d + "Darvex.exe"),
          "wrote the shortcut " +
              Quoted(b.Path("Programs\\Darvex\\Readme.lnk")) + " to " +
              Quoted(d + "Readme.txt"),
          "deleted " + Quoted(d + "backup1.zip"),
          "deleted " + Quoted(d + "backup.crt"),
          "wrote the uninstaller " + Quoted(d + "Uninstall.exe") + ", 4 bytes",
          "wrote the install record " + Quoted(d + "Uninstall.dat") +
              ", 6 files",
          "wrote the Apps & Features entry HKEY_LOCAL_MACHINE\\Software\\"
          "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Darvex"));
  // No step failed, so nothing is counted.
  EXPECT_EQ(logged.log->problems(), 0);
}

TEST(InstallLogged, ProblemsOfAnInstallThatGoesOn) {
  LoggedBench logged(kWin98);
  InstallBench& b = logged.bench;
  // riched20.dll is missing from the product, the group folder is a file
  // (so no shortcut can be written in it) and the archive cannot be deleted.
  std::vector<ZipEntrySpec> entries = ProductEntries(b.profile);
  std::erase_if(entries,
                [](const ZipEntrySpec& e) { return e.name == "riched20.dll"; });
  b.SetProduct(entries);
  b.Write("Programs\\Darvex", "a file where the group goes");
  ASSERT_EQ(b.Run(), std::nullopt);
  const std::string text = logged.Text();
  EXPECT_THAT(
      text, HasSubstr("PROBLEM: the system file " +
                      Quoted(b.dest + "riched20.dll") + " was not copied to"));
  EXPECT_THAT(text, HasSubstr("PROBLEM: the shortcut " +
                              Quoted(b.Path("Programs\\Darvex\\Darvex.lnk"))));
  EXPECT_THAT(text, HasSubstr("PROBLEM: the shortcut " +
                              Quoted(b.Path("Programs\\Darvex\\Readme.lnk"))));
  // The copy failure and two shortcuts.
  EXPECT_EQ(logged.log->problems(), 3);
}

TEST(InstallLogged, AVersionWithoutSystemFilesSaysSo) {
  LoggedBench logged(kWin7);
  ASSERT_EQ(logged.bench.Run(), std::nullopt);
  // Under kWin7 the skipped system files are noted, not counted as a problem.
  EXPECT_THAT(logged.Text(), HasSubstr("no system files placed: this Windows "
                                       "version does not take them"));
  // The temporary files go all the same.
  EXPECT_THAT(logged.Text(), HasSubstr("deleted " + Quoted(logged.bench.dest +
                                                           "backup1.zip")));
  EXPECT_EQ(logged.log->problems(), 0);
}

TEST(InstallLogged, ACorruptedEntryIsNamedAndTheKeyIsNot) {
  LoggedBench logged(kWin7);
  InstallBench& b = logged.bench;
  std::vector<ZipEntrySpec> entries = ProductEntries(b.profile);
  // A wrong CRC makes this entry fail, so the run returns an error.
  entries[2].crc = 0x12345678u;  // tahoma.TTF
  b.SetProduct(entries);
  const std::optional<std::string> error = b.Run();
  ASSERT_TRUE(error.has_value());
  const std::string text = logged.Text();
  EXPECT_THAT(text, HasSubstr("PROBLEM: not extracted " +
                              Quoted(b.dest + "tahoma.TTF") +
                              ": its data does not match its CRC-32"));
  // The key, in any spelling, and the key-check block made from it.
  const std::vector<uint8_t> payload = MakePayload("", kKey);
  for (const auto& bytes :
       {std::vector<uint8_t>(kKey.begin(), kKey.end()),
        std::vector<uint8_t>(payload.begin(), payload.begin() + 8)}) {
    std::string raw(bytes.begin(), bytes.end());
    std::string hex_upper, hex_lower;
    // Each form is looked for as raw bytes and as upper- and lower-case hex, two digits per byte;
    // none may appear anywhere in the log.
    for (uint8_t byte : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", byte);
      hex_upper += two;
      std::snprintf(two, sizeof two, "%02x", byte);
      hex_lower += two;
    }
    EXPECT_EQ(text.find(raw), std::string::npos);
    EXPECT_EQ(text.find(hex_upper), std::string::npos);
    EXPECT_EQ(text.find(hex_lower), std::string::npos);
  }
}

// A failed install taken back: each thing it made, in the reverse order, and
// a file that was there before named as staying replaced.
TEST(InstallLogged, ARollBackNamesWhatGoesAndWhatStays) {
  LoggedBench logged(kWin7);
  InstallBench& b = logged.bench;
  std::filesystem::create_directories(b.temp.path() / "dest");
  // The person's own file is replaced after the Yes answer, so the rollback must report it as
  // staying replaced.
  b.Write("dest\\Readme.txt", "the person's own");
  b.user.message_answers.push_back(platform::MessageResult::kYes);
  std::vector<ZipEntrySpec> entries = ProductEntries(b.profile);
  entries[2].crc = 0x12345678u;  // tahoma.TTF
  b.SetProduct(entries);
  // tahoma.TTF fails its check, yet extraction goes on with the later entries, which the rollback
  // then deletes.
  ASSERT_TRUE(b.Run().has_value());
  // Lines are counted first, so only those the rollback adds are compared.
  const std::size_t before = logged.Lines().size();
  b.RollBack();
  const std::vector<std::string> lines = logged.Lines();
  const std::string d = b.dest;
  // Later extractions are deleted first; Readme.txt stays because it existed before, and the
  // folder has no line because the test made it beforehand.
  EXPECT_THAT(
      std::vector<std::string>(lines.begin() + static_cast<long>(before),
                               lines.end()),
      ElementsAre("taking back what this install did in " + Quoted(d),
                  "deleted " + Quoted(d + "riched32.dll"),
                  "deleted " + Quoted(d + "riched20.dll"),
                  "deleted " + Quoted(d + "riched.dll"),
                  "kept " + Quoted(d + "Readme.txt") +
                      ": it was there before this install and stays replaced",
                  "deleted " + Quoted(d + "Darvex.exe"), "taken back"));
  // The file holds the product's text, not the person's.
  EXPECT_EQ(b.Read("dest\\Readme.txt"), "Read me.\r\n");
  EXPECT_FALSE(b.Exists("dest\\Darvex.exe"));
}

}  // namespace
}  // namespace install_testing
