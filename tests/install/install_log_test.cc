/*
 * Tests InstallLog, which writes one CRLF-terminated line per install step, each prefixed with
 * seconds since its first clock reading, and counts the problem lines. The Fixture wires a log to
 * an in-memory file system and a clock the test sets by hand, then reads the file bytes back. The
 * cases cover the exact text and the conversion of names to UTF-8, and which outcomes count as
 * problems. They also cover a log without a file, a disk that fills mid-line and a log file that
 * cannot be created.
 */
#include "install/install_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "memory_file_system.h"
#include "platform/errors.h"

namespace install {
namespace {

using platform::MessageButtons;
using platform::MessageResult;
using testing_support::MemoryFileSystem;

constexpr char kLog[] = "C:\\setup.log";

struct Fixture {
  MemoryFileSystem fs;
  int64_t now = 5000;  // any origin: the log counts from its first reading
  // Declared after fs and now so both exist first; the lambda captures this, so each reading
  // returns the current now.
  std::unique_ptr<InstallLog> log =
      InstallLog::Create(fs, kLog, [this] { return now; });

  std::string Text() const {
    // at() throws if the log file was never created.
    const auto& bytes = fs.files.at(kLog);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST(InstallLog, OneLinePerStepWithItsTimeAndOutcome) {
  Fixture f;
  // Code page 1251 "Игры"; the log holds it as UTF-8.
  const std::string dest = "C:\\\xC8\xE3\xF0\xFB\\";
  f.log->Note("Darvex setup, silent, into " + dest);
  f.log->FolderCreated(dest, true);
  // 12 ms later, shown as +0.012 on the next lines.
  f.now += 12;
  f.log->StagingWritten(dest + "backup.crt", 2056);
  f.log->ArchiveDeciphered(dest + "backup1.zip", true, 2048);
  // 12 + 1250 makes 1262 ms, shown as +1.262.
  f.now += 1250;
  f.log->FileExtracted(dest + "Darvex.exe", 1);
  f.log->FileNotExtracted(dest + "Readme.txt",
                          "an existing file was not replaced", true);
  f.log->RegistryValueWritten("HKEY_LOCAL_MACHINE\\Software\\Quelmorin",
                              "AppPath", dest);
  f.log->SystemFileCopied(dest + "tahoma.TTF", "C:\\WINDOWS\\FONTS\\tahoma.TTF",
                          true);
  f.log->FileDeleted(dest + "backup1.zip", true);
  // A false result here is logged as a group not created and is not counted.
  f.log->GroupFolderCreated("C:\\Start\\Darvex", false);
  f.log->ShortcutWritten("C:\\Start\\Darvex\\Darvex.lnk", dest + "Darvex.exe",
                         true);
  f.log->Message("Replace existing file a.txt?", MessageButtons::kYesNo,
                 MessageResult::kYes);
  // 1262 + 61000 makes 62262 ms, printed as +62.262, so the seconds part takes more than two
  // digits.
  f.now += 61000;
  f.log->Installed();
  f.log->Ended(0, "installed");

  // The same name in UTF-8, as the log must hold it.
  const std::string games = "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\";
  EXPECT_EQ(
      f.Text(),
      "[+0.000] Darvex setup, silent, into " + games + "\r\n" +
          "[+0.000] created the folder \"" + games + "\"\r\n" +
          "[+0.012] wrote the staging file \"" + games +
          "backup.crt\", 2056 bytes\r\n" +
          "[+0.012] deciphered the payload into \"" + games +
          "backup1.zip\", 2048 bytes\r\n" + "[+1.262] extracted \"" + games +
          "Darvex.exe\", 1 byte\r\n" + "[+1.262] kept \"" + games +
          "Readme.txt\": an existing file was not replaced\r\n" +
          "[+1.262] wrote the registry value "
          "HKEY_LOCAL_MACHINE\\Software\\Quelmorin\\AppPath = \"" +
          games + "\"\r\n" + "[+1.262] copied the system file \"" + games +
          "tahoma.TTF\" to \"C:\\WINDOWS\\FONTS\\tahoma.TTF\"\r\n" +
          "[+1.262] deleted \"" + games + "backup1.zip\"\r\n" +
          "[+1.262] did not create the program group \"C:\\Start\\Darvex\": "
          "it exists already, or it cannot be made\r\n" +
          "[+1.262] wrote the shortcut \"C:\\Start\\Darvex\\Darvex.lnk\" to "
          "\"" +
          games + "Darvex.exe\"\r\n" +
          "[+1.262] message \"Replace existing file a.txt?\" (Yes/No): "
          "answered Yes\r\n" +
          "[+62.262] installed\r\n" + "[+62.262] exit code 0 (installed)\r\n");
  // A kept file whose flag is true and a group not created do not count.
  EXPECT_EQ(f.log->problems(), 0);
}

TEST(InstallLog, ProblemsAreCountedAndMarked) {
  Fixture f;
  // Each false outcome in these four calls becomes a PROBLEM line.
  f.log->SystemFileCopied("C:\\D\\riched20.dll", "C:\\S\\riched20.dll", false);
  f.log->FileDeleted("C:\\D\\backup.crt", false);
  f.log->ShortcutWritten("C:\\G\\Readme.lnk", "C:\\D\\Readme.txt", false);
  f.log->FileNotExtracted("C:\\D\\a.txt", "the file could not be created",
                          false);
  // An OK-only box is a warning nobody acknowledged; a message's lines share
  // one log line.
  f.log->Message("first line\rsecond line", MessageButtons::kOk,
                 MessageResult::kOk);
  // Questions with their answers, and failed folders, are not problems.
  f.log->Message("Please insert disk 2", MessageButtons::kOkCancel,
                 MessageResult::kCancel);
  f.log->FolderCreated("C:\\D\\", false);
  f.log->Failed("Cannot create file C:\\D\\backup.crt");
  // The four failed steps and the OK-only message make 5; the Cancel answer, the folder and the
  // failure line are not counted.
  EXPECT_EQ(f.log->problems(), 5);
  EXPECT_EQ(
      f.Text(),
      "[+0.000] PROBLEM: the system file \"C:\\D\\riched20.dll\" was not "
      "copied to \"C:\\S\\riched20.dll\"\r\n"
      "[+0.000] PROBLEM: could not delete \"C:\\D\\backup.crt\"\r\n"
      "[+0.000] PROBLEM: the shortcut \"C:\\G\\Readme.lnk\" to "
      "\"C:\\D\\Readme.txt\" was not written\r\n"
      "[+0.000] PROBLEM: not extracted \"C:\\D\\a.txt\": the file could not "
      "be created\r\n"
      "[+0.000] PROBLEM: message \"first line second line\" (OK): answered "
      "OK\r\n"
      "[+0.000] message \"Please insert disk 2\" (OK/Cancel): answered "
      "Cancel\r\n"
      "[+0.000] did not create the folder \"C:\\D\\\": it exists already, or "
      "its parent folder is missing\r\n"
      "[+0.000] install failed: Cannot create file C:\\D\\backup.crt\r\n");
}

TEST(InstallLog, WithoutAFileOnlyCounts) {
  // With a null file, lines are dropped but problems are still counted, and having no file is not
  // a write failure.
  InstallLog log(nullptr, [] { return int64_t{0}; });
  log.FileDeleted("C:\\D\\backup1.zip", false);
  log.Ended(4, "installed with problems");
  EXPECT_EQ(log.problems(), 1);
  EXPECT_FALSE(log.write_failed());
}

TEST(InstallLog, AFullDiskStopsTheLogNotTheInstall) {
  MemoryFileSystem fs;
  // Only 30 bytes may be written to this path, fewer than the first line needs.
  fs.write_limit[kLog] = 30;
  auto log = InstallLog::Create(fs, kLog, [] { return int64_t{0}; });
  log->Note("a line of more than thirty bytes, which falls short");
  // After a short write the log stops writing but goes on counting, and the file keeps the 30
  // bytes that fit.
  EXPECT_TRUE(log->write_failed());
  log->FileDeleted("C:\\D\\x", false);
  EXPECT_EQ(log->problems(), 1);
  EXPECT_EQ(fs.files.at(kLog).size(), 30u);
}

TEST(InstallLog, AFileThatCannotBeMadeIsTheCallersError) {
  MemoryFileSystem fs;
  fs.uncreatable.insert(kLog);
  // Create throws EFCreateError rather than returning a log that cannot write.
  EXPECT_THROW(InstallLog::Create(fs, kLog, [] { return int64_t{0}; }),
               platform::EFCreateError);
}

}  // namespace
}  // namespace install
