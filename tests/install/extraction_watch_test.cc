/*
 * Checks that WatchExtraction hooks a ZipReader so that each extracted, kept or lost entry reaches
 * both the report and the install progress. The Install fixture builds a three-entry archive in
 * one temporary folder and puts an older Readme.txt in the destination. It also configures the
 * reader, and each test then attaches the watch and runs UnZip. RecordingProgress keeps StartFile
 * paths and TotalPercent values in call order, so the tests can compare whole sequences. The
 * second test feeds a scripted No answer through ReportingUserInterface and checks that a declined
 * replacement is reported as kept.
 */
#include "install/extraction_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "install/reporting_user_interface.h"
#include "platform/platform.h"
#include "recording_report.h"

namespace install {
namespace {

using platform::MessageResult;
using testing_support::BuildZip;
using testing_support::FakeUserInterface;
using testing_support::RecordingReport;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::ZipEntrySpec;

class RecordingProgress : public InstallProgress {
 public:
  std::vector<std::string> files;
  std::vector<int> percents;
  void StartFile(const std::string& path) override { files.push_back(path); }
  void TotalPercent(int percent) override { percents.push_back(percent); }
};

// Three entries as the install extracts them: one spanning several output
// blocks, one stored in a folder over a file that exists, one whose CRC-32
// is wrong; with the settings of the install sequence.
struct Install {
  TempDir dest;
  TempDir source;

  // The reader is declared after dest and source, so both temporary folders exist before it is
  // built; it takes ui, so every replace question during UnZip goes to the interface the test
  // chose.
  explicit Install(platform::UserInterface& ui)
      : reader(platform::SystemFileSystem(), ui) {
    // 40000 bytes plus the 3 of "new" and the 7 of "damaged" gives the 40010 in the first expected
    // note.
    const std::string big(40000, 'x');
    WriteBytes(source.path() / "payload.zip",
               BuildZip({ZipEntrySpec{.name = "big.bin", .data = big},
                         ZipEntrySpec{.name = "docs/Readme.txt", .data = "new"},
                         ZipEntrySpec{.name = "bad.txt",
                                      .data = "damaged",
                                      .crc = 0x12345678u}}));
    // Readme.txt already holds "old", and docs/Readme.txt lands beside it in the destination,
    // which raises the replace question.
    WriteBytes(dest.path() / "Readme.txt", "old");
    reader.SetZipName(source.Native("payload.zip"));
    reader.FilesList().push_back("*.*");
    reader.SetDoAll(true);
    // The destination ends in a backslash, and In() builds paths the same way so expected events
    // compare exactly.
    reader.SetDestDir(dest.Native() + "\\");
  }
  std::string In(const std::string& name) const {
    return dest.Native() + "\\" + name;
  }

  unzip::ZipReader reader;
};

TEST(WatchExtraction, EachEntryReachesTheReportAndTheProgress) {
  RecordingReport report;
  SilentUserInterface ui(report);
  Install install(ui);
  int earlier_hook = 0;
  // A hook set before WatchExtraction still runs twice, once for each file UnZip counts, so the
  // watch keeps calling it.
  install.reader.OnEndUnZip = [&](int, const std::string&) { ++earlier_hook; };
  RecordingProgress progress;
  WatchExtraction(install.reader, report, &progress);

  // 2 is big.bin and Readme.txt; bad.txt fails its CRC check and is not counted.
  EXPECT_EQ(install.reader.UnZip(), 2);

  EXPECT_EQ(earlier_hook, 2);
  EXPECT_EQ(report.events,
            (std::vector<std::string>{
                "note extracting 3 files, 40010 bytes in all",
                "extracted " + install.In("big.bin") + " 40000",
                "message Replace existing file Readme.txt? 2 -> 2",
                "extracted " + install.In("Readme.txt") + " 3",
                "lost " + install.In("bad.txt") +
                    ": its data does not match its CRC-32, the file was "
                    "deleted",
            }));
  EXPECT_EQ(progress.files, (std::vector<std::string>{install.In("big.bin"),
                                                      install.In("Readme.txt"),
                                                      install.In("bad.txt")}));
  // The values must never fall, must start below 100 and must end at exactly 100.
  ASSERT_GE(progress.percents.size(), 4u);
  for (std::size_t i = 1; i < progress.percents.size(); ++i) {
    EXPECT_LE(progress.percents[i - 1], progress.percents[i]);
  }
  EXPECT_LT(progress.percents.front(), 100);
  EXPECT_EQ(progress.percents.back(), 100);
}

TEST(WatchExtraction, AFileAPersonKeepsIsNoFault) {
  RecordingReport report;
  FakeUserInterface person;
  // One scripted answer for the single replace question, declining it.
  person.message_answers = {MessageResult::kNo};
  ReportingUserInterface ui(person, report);
  Install install(ui);
  WatchExtraction(install.reader, report, nullptr);

  // Only big.bin counts: Readme.txt is declined and bad.txt fails its check.
  EXPECT_EQ(install.reader.UnZip(), 1);

  // Event 2 follows the note and big.bin; its last number differs from the silent run because of
  // the No answer.
  EXPECT_EQ(report.events[2],
            "message Replace existing file Readme.txt? 2 -> 3");
  EXPECT_EQ(report.events[3], "kept " + install.In("Readme.txt") +
                                  ": an existing file was not replaced");
}

}  // namespace
}  // namespace install
