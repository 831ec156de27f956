// The extraction driver's rules, on fixture archives and on small archives
// built here.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "extract_test_support.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "unzip/errors.h"
#include "unzip/zip_reader.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageResult;
using testing_support::BuildZip;
using testing_support::FakeUserInterface;
using testing_support::FixturePath;
using testing_support::ReadFile;
using testing_support::ReadTree;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::ZipEntrySpec;
using unzip::SkipReason;
using unzip::UZOverwriteMode;
using unzip::ZipReader;

// One OnSkippingFile call. The defaulted == lets a whole vector of skips be compared in a single
// EXPECT_EQ.
struct Skip {
  SkipReason reason;
  std::string name;
  bool operator==(const Skip&) const = default;
};

// A reader on the system's files with a scripted user, recording skips.
struct Harness {
  // The real file system is the default. Passing a FakeFileSystem lets a test make writes fail.
  explicit Harness(
      platform::FileSystem& file_system = platform::SystemFileSystem())
      : reader(file_system, ui) {
    // The third argument of the hook is ignored, so a skip is recorded only by its reason and
    // name.
    reader.OnSkippingFile = [this](SkipReason reason, const std::string& name,
                                   int) {
      skips.push_back({reason, name});
    };
  }
  // Declared before reader: members are built in declaration order, so ui already exists when the
  // reader is given it.
  FakeUserInterface ui;
  ZipReader reader;
  std::vector<Skip> skips;
};

// A path as the reader builds it: the folder, "\\", the name.
std::string In(const TempDir& dir, const std::string& folder,
               const std::string& name) {
  // The reader joins the folder and the name with a backslash, so expected names are built the
  // same way.
  return dir.Native(folder) + "\\" + name;
}

// 2021-06-15 10:30:00 and 2019-06-15 10:30:00 as DOS stamps.
constexpr uint32_t kStamp2021 =
    (10u << 11 | 30u << 5) | ((41u << 9 | 6u << 5 | 15u) << 16);
// The time is in the low 16 bits as hour<<11 | minute<<5, and the date is in the high 16 bits as
// (year-1980)<<9 | month<<5 | day. Only the year field differs from kStamp2021, 39 against 41, so
// this stamp is the older one.
constexpr uint32_t kStamp2019 =
    (10u << 11 | 30u << 5) | ((39u << 9 | 6u << 5 | 15u) << 16);
// 2020-01-01 12:00:00, the stamp of an entry that states none.
constexpr uint32_t kStamp2020 = (12u << 11) | ((40u << 9 | 1u << 5 | 1u) << 16);
// Version 2.0 on host 0: external attributes are DOS ones.
constexpr uint16_t kMadeByDos = 20;

// An entry as an archiver on DOS writes it, with its true CRC-32.
ZipEntrySpec DosEntry(std::string name, std::string data) {
  // No CRC is given, so the builder computes it. The version-made-by value makes the reader read
  // the attributes as DOS ones.
  return {.name = std::move(name),
          .data = std::move(data),
          .version_made_by = kMadeByDos,
          .stamp = kStamp2020};
}

// The cases show that SetDestDir strips exactly one trailing backslash. One harness serves every
// case, since each call replaces the value held before.
TEST(DestDir, TrailingBackslashRules) {
  struct Case {
    const char* value;
    const char* held;
  } const cases[] = {
      {"C:\\Dest\\", "C:\\Dest"},      // one trailing backslash goes
      {"C:\\Dest\\\\", "C:\\Dest\\"},  // only one
      {"C:\\", "C:"},                  // a drive root keeps its drive
      {"C:\\Dest", "C:\\Dest"},
      {"", ""},
  };
  Harness h;
  for (const Case& c : cases) {
    h.reader.SetDestDir(c.value);
    EXPECT_EQ(h.reader.DestDir(), c.held) << c.value;
  }
}

TEST(DestDir, QuestionMarkAsksForAFolder) {
  TempDir existing;
  Harness h;
  h.reader.SetDestDir(existing.Native());
  // The answer is queued before "?" is set, because the reader opens the folder dialog inside
  // SetDestDir. The answer's trailing backslash is stripped like any other value.
  h.ui.folder_answers.push_back(std::string("X:\\Chosen\\"));
  h.reader.SetDestDir("?");
  EXPECT_EQ(h.reader.DestDir(), "X:\\Chosen");
  ASSERT_EQ(h.ui.calls.size(), 1u);
  EXPECT_EQ(h.ui.calls[0].kind, FakeUserInterface::Kind::kFolderDialog);
  EXPECT_EQ(h.ui.calls[0].folder, existing.Native());  // DestDir exists

  // X:\Chosen does not exist: the dialog starts in the current folder; a
  // cancel keeps the old value.
  h.ui.folder_answers.push_back(std::nullopt);
  try {
    h.reader.SetDestDir("?");
    FAIL() << "no exception";
  } catch (const unzip::EUserCanceled& e) {
    EXPECT_STREQ(e.what(), "User canceled Set Desination Directory");
  }
  // The second dialog call starts in the process's current folder, because the DestDir held at
  // that point does not exist.
  EXPECT_EQ(h.ui.calls[1].folder, platform::SystemFileSystem().CurrentFolder());
  EXPECT_EQ(h.reader.DestDir(), "X:\\Chosen");
}

// The install settings: every entry under its bare name in DestDir.
void InstallSettings(ZipReader& reader, const TempDir& dest,
                     const std::string& archive) {
  // The archive directory is read before the pattern is added. With RecreateDirs off, every entry
  // goes into DestDir under its bare name, so the two readme.txt entries from different folders
  // aim at the same file.
  reader.SetZipName(archive);
  reader.ReadZip();
  reader.FilesList().push_back("*.*");
  reader.SetDoAll(true);
  reader.SetDestDir(dest.Native() + "\\");
  reader.SetRecreateDirs(false);
  reader.SetRetainAttributes(true);
}

TEST(Overwrite, SameNamesInTwoFoldersAskBeforeReplacing) {
  const std::string a =
      ReadFile(FixturePath("zip/expected/folders_same_names.zip/a/readme.txt"));
  const std::string b =
      ReadFile(FixturePath("zip/expected/folders_same_names.zip/b/readme.txt"));
  // With Yes, both entries are written and the second replaces the first, giving 2 and b's
  // content. With No, the second is skipped, giving 1 and a's content. Only the second write finds
  // an existing file, so there is one prompt.
  for (const auto& [answer, count, content] :
       {std::tuple{MessageResult::kYes, 2, b},
        std::tuple{MessageResult::kNo, 1, a}}) {
    TempDir dest;
    Harness h;
    InstallSettings(h.reader, dest,
                    FixturePath("zip/container/folders_same_names.zip"));
    h.ui.message_answers.push_back(answer);
    EXPECT_EQ(h.reader.UnZip(), count);
    const auto boxes = h.ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Replace existing file readme.txt?");
    EXPECT_EQ(boxes[0].caption, "File Exists Alert");
    EXPECT_EQ(boxes[0].buttons, MessageButtons::kYesNo);
    // ReadTree maps each file's path under the folder to its content.
    EXPECT_EQ(ReadTree(dest.path()),
              (std::map<std::string, std::string>{{"readme.txt", content}}));
    if (answer == MessageResult::kNo) {
      EXPECT_EQ(h.skips, (std::vector<Skip>{{SkipReason::kNoOverwrite,
                                             In(dest, "", "readme.txt")}}));
    } else {
      EXPECT_TRUE(h.skips.empty());
    }
  }
}

TEST(Overwrite, LongNameInThePromptIsWhole) {
  // The prompt's text has no fixed size: a name of 250 characters comes
  // through whole.
  const std::string long_name =
      std::string(200, 'n') + "." + std::string(49, 'x');
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  WriteBytes(archive, BuildZip({DosEntry(long_name, "one")}));
  Harness h;
  h.reader.SetZipName(archive);
  h.reader.SetDoAll(true);
  h.reader.SetDestDir(dest.Native());
  h.ui.message_answers.push_back(MessageResult::kYes);
  // The first run creates the file without asking. The second finds it, asks once, and replaces it
  // because the answer is Yes.
  EXPECT_EQ(h.reader.UnZip(), 1);
  EXPECT_EQ(h.reader.UnZip(), 1);
  ASSERT_EQ(h.ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(h.ui.MessageBoxes()[0].text,
            "Replace existing file " + long_name + "?");
}

TEST(Overwrite, EveryMode) {
  // The entry is from 2021. The existing file is from 2019 (older) or was
  // written now (newer).
  struct Case {
    UZOverwriteMode mode;
    bool existing_is_older;
    bool replaced;
  } const cases[] = {
      {UZOverwriteMode::Always, false, true},
      {UZOverwriteMode::Never, true, false},
      {UZOverwriteMode::ifNewer, true, true},
      {UZOverwriteMode::ifNewer, false, false},
      {UZOverwriteMode::ifOlder, true, false},
      {UZOverwriteMode::ifOlder, false, true},
  };
  for (const Case& c : cases) {
    // Gives each case a distinct trace label, so a failure message shows which mode and file age
    // failed.
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.existing_is_older);
    TempDir dest;
    const std::string archive = dest.Native("a.zip");
    WriteBytes(archive, BuildZip({{.name = "f.txt",
                                   .data = "new",
                                   .version_made_by = kMadeByDos,
                                   .stamp = kStamp2021}}));
    const std::string target = In(dest, "out", "f.txt");
    fs::create_directory(dest.path() / "out");
    // Written now, so the file is newer than the entry unless the case sets its stamp back to
    // 2019.
    WriteBytes(dest.path() / "out" / "f.txt", "old");
    if (c.existing_is_older) {
      // Sets the existing file's DOS stamp so that it is older than the entry.
      platform::SystemFileSystem()
          .Open(target, platform::OpenMode::kReadWrite)
          ->SetDosStamp(kStamp2019);
    }
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    h.reader.SetOverwriteMode(c.mode);
    EXPECT_EQ(h.reader.UnZip(), c.replaced ? 1 : 0);
    EXPECT_EQ(ReadFile(dest.path() / "out" / "f.txt"),
              c.replaced ? "new" : "old");
    // None of these modes prompts the user.
    EXPECT_TRUE(h.ui.MessageBoxes().empty());
    if (!c.replaced) {
      EXPECT_EQ(h.skips,
                (std::vector<Skip>{{SkipReason::kNoOverwrite, target}}));
    }
  }
}

TEST(Overwrite, PromptHookDecidesAndMayRename) {
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  WriteBytes(archive,
             BuildZip({DosEntry("f.txt", "new"), DosEntry("g.txt", "new")}));
  fs::create_directory(dest.path() / "out");
  WriteBytes(dest.path() / "out" / "f.txt", "old");
  WriteBytes(dest.path() / "out" / "g.txt", "old");
  Harness h;
  h.reader.SetZipName(archive);
  h.reader.SetDoAll(true);
  h.reader.SetDestDir(dest.Native("out"));
  // The hook gets overwrite as false for each existing file. For index 0 it renames the target to
  // f2.txt and allows the write. Index 1 stays false, so g.txt keeps "old" and only one file
  // counts.
  h.reader.OnPromptForOverwrite = [&](bool& overwrite, int index,
                                      std::string& name) {
    EXPECT_FALSE(overwrite);
    if (index == 0) {
      name = In(dest, "out", "f2.txt");
      overwrite = true;
    }
  };
  EXPECT_EQ(h.reader.UnZip(), 1);
  EXPECT_EQ(ReadTree(dest.path() / "out"),
            (std::map<std::string, std::string>{
                {"f.txt", "old"}, {"f2.txt", "new"}, {"g.txt", "old"}}));
  // When the hook decides, no message box is shown.
  EXPECT_TRUE(h.ui.MessageBoxes().empty());
}

TEST(Password, WrongOrMissingPasswordSkipsWithReasonZero) {
  // Info-ZIP's entries (flag bit 3) check the DOS time's high byte, 7-Zip's
  // the CRC's; the empty password passes neither here.
  for (const char* archive : {"zip/container/enc_zip_stored.zip",
                              "zip/container/enc_7z_stored.zip"}) {
    SCOPED_TRACE(archive);
    for (bool with_hook : {false, true}) {
      TempDir dest;
      Harness h;
      h.reader.SetZipName(FixturePath(archive));
      h.reader.SetDoAll(true);
      h.reader.SetDestDir(dest.Native());
      int asked = 0;
      if (with_hook) {
        // Returns the password unchanged: no new password, so a skip.
        h.reader.OnBadPassword = [&](int, std::string&) { ++asked; };
      }
      // Every entry of both archives is skipped with kBadPassword, and nothing is written. With
      // the hook set, it is called once for each skip.
      EXPECT_EQ(h.reader.UnZip(), 0);
      EXPECT_TRUE(ReadTree(dest.path()).empty());
      EXPECT_FALSE(h.skips.empty());
      for (const Skip& s : h.skips)
        EXPECT_EQ(s.reason, SkipReason::kBadPassword);
      EXPECT_EQ(asked, with_hook ? static_cast<int>(h.skips.size()) : 0);
    }
  }
}

TEST(Password, HeaderOnlyEntryWritesAnEmptyFile) {
  // empty.bin of enc_zip_stored.zip is the 12-byte header alone.
  TempDir dest;
  Harness h;
  h.reader.SetZipName(FixturePath("zip/container/enc_zip_stored.zip"));
  // Only empty.bin is selected by name, and the right password is set, so its header checks out
  // and an empty file is written.
  h.reader.SetFilesList({"empty.bin"});
  h.reader.SetDestDir(dest.Native());
  h.reader.SetPassword("secret");
  EXPECT_EQ(h.reader.UnZip(), 1);
  EXPECT_EQ(ReadTree(dest.path()),
            (std::map<std::string, std::string>{{"empty.bin", ""}}));
}

TEST(Methods, UnknownMethodShowsAMessageAndFails) {
  // Four method codes the reader does not handle, each on a non-empty entry and on an empty one.
  for (const uint16_t method : std::vector<uint16_t>{7, 10, 12, 99}) {
    SCOPED_TRACE(method);
    TempDir dest;
    const std::string archive = dest.Native("a.zip");
    WriteBytes(archive, BuildZip({{.name = "x.bin",
                                   .data = "data",
                                   .method = method,
                                   .version_made_by = kMadeByDos,
                                   .stamp = kStamp2020},
                                  {.name = "zero.bin",
                                   .data = "",
                                   .method = method,
                                   .version_made_by = kMadeByDos,
                                   .stamp = kStamp2020}}));
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    std::vector<std::pair<uint32_t, uint32_t>> bad;
    h.reader.OnBadCRC = [&](uint32_t calc, uint32_t stored, int) {
      bad.emplace_back(calc, stored);
    };
    // The empty output's CRC is 0: an entry whose stored CRC is 0 passes.
    EXPECT_EQ(h.reader.UnZip(), 1);
    const auto boxes = h.ui.MessageBoxes();
    // One box is shown per entry. Only x.bin fails the CRC check: its computed CRC is 0 because
    // nothing was decoded, while its stored CRC is that of "data".
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Unknown Compression Method");
    EXPECT_EQ(boxes[0].caption, "Zip Error");
    EXPECT_EQ(boxes[0].buttons, MessageButtons::kOk);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].first, 0u);
    EXPECT_EQ(ReadTree(dest.path() / "out"),
              (std::map<std::string, std::string>{{"zero.bin", ""}}));
  }
}

// Without DoAll, "*.*" matches only names that contain a dot, so "v1.0/readme" passes on its
// folder's dot and the bare "readme" does not. "*.TXT" matches regardless of case. Several
// patterns select the union of their matches. With DoAll on, the pattern list is ignored.
TEST(Selection, PatternsPickEntriesWhenDoAllIsOff) {
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  WriteBytes(archive,
             BuildZip({DosEntry("readme", "1"), DosEntry("v1.0/readme", "2"),
                       DosEntry("notes.txt", "3"), DosEntry("docs/", "")}));
  struct Case {
    std::vector<std::string> patterns;
    bool do_all;
    std::map<std::string, std::string> files;
  } const cases[] = {
      {{"*.*"}, false, {{"v1.0/readme", "2"}, {"notes.txt", "3"}}},
      {{"*.TXT"}, false, {{"notes.txt", "3"}}},
      {{"nothing"},
       true,
       {{"readme", "1"}, {"v1.0/readme", "2"}, {"notes.txt", "3"}}},
      {{"r*", "*.txt"}, false, {{"readme", "1"}, {"notes.txt", "3"}}},
  };
  for (const Case& c : cases) {
    TempDir out;
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetFilesList(c.patterns);
    h.reader.SetDoAll(c.do_all);
    h.reader.SetRecreateDirs(true);
    h.reader.SetDestDir(out.Native());
    // Starts at -1 so that a missing OnStartUnZipInfo call fails the check.
    int announced = -1;
    h.reader.OnStartUnZipInfo = [&](int files, int64_t, bool&) {
      announced = files;
    };
    EXPECT_EQ(h.reader.UnZip(), static_cast<int>(c.files.size()));
    EXPECT_EQ(ReadTree(out.path()), c.files);
    // With RecreateDirs the directory entry counts as selected under DoAll.
    EXPECT_EQ(announced, static_cast<int>(c.files.size()) + (c.do_all ? 1 : 0));
  }
}

// Archives with only directory entries, with no entries, or with no entries and a comment all
// announce 0 files and 0 bytes. Each still reports completion with 0.
TEST(Run, OnlyDirectoriesOrNoEntries) {
  TempDir dest;
  const std::string dirs = dest.Native("dirs.zip");
  WriteBytes(dirs, BuildZip({DosEntry("a/", ""), DosEntry("a/b/", "")}));
  for (const std::string& archive :
       {dirs, FixturePath("zip/container/empty_archive.zip"),
        FixturePath("zip/container/empty_archive_with_comment.zip")}) {
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    int announced = -1;
    h.reader.OnStartUnZipInfo = [&](int files, int64_t bytes, bool&) {
      announced = files;
      EXPECT_EQ(bytes, 0);
    };
    int completed = -1;
    h.reader.OnUnZipComplete = [&](int files) { completed = files; };
    EXPECT_EQ(h.reader.UnZip(), 0);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(completed, 0);
  }
  EXPECT_TRUE(ReadTree(dest.path() / "out").empty());
}

TEST(Run, StopNowAndStartHookSkip) {
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  WriteBytes(archive,
             BuildZip({DosEntry("a.txt", "a"), DosEntry("b.txt", "b")}));
  {
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    h.reader.OnStartUnZipInfo = [](int, int64_t, bool& stop) { stop = true; };
    EXPECT_EQ(h.reader.UnZip(), 0);
  }
  EXPECT_FALSE(fs::exists(dest.path() / "out" / "a.txt"));
  Harness h;
  h.reader.SetZipName(archive);
  h.reader.SetDoAll(true);
  h.reader.SetDestDir(dest.Native("out"));
  // A file skipped by this hook is not reported to OnSkippingFile.
  h.reader.OnStartUnZip = [](int index, std::string&, bool& skip) {
    skip = index == 0;
  };
  EXPECT_EQ(h.reader.UnZip(), 1);
  EXPECT_EQ(ReadTree(dest.path() / "out"),
            (std::map<std::string, std::string>{{"b.txt", "b"}}));
  EXPECT_TRUE(h.skips.empty());
}

TEST(Run, ProgressReachesAHundred) {
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  WriteBytes(archive,
             BuildZip({DosEntry("big.bin", std::string(40000, 'x')),
                       DosEntry("small.bin", std::string(10000, 'y'))}));
  Harness h;
  h.reader.SetZipName(archive);
  h.reader.SetDoAll(true);
  h.reader.SetDestDir(dest.Native("out"));
  std::vector<int> file, total;
  h.reader.OnFilePercentDone = [&](int p) { file.push_back(p); };
  h.reader.OnTotalPercentDone = [&](int p) { total.push_back(p); };
  EXPECT_EQ(h.reader.UnZip(), 2);
  // 16,000-byte blocks: 40,000 bytes are 40, 80, 100 percent of the file;
  // of the 50,000 in all, 32, 64, 80 and then 100.
  EXPECT_EQ(file, (std::vector<int>{40, 80, 100, 100}));
  EXPECT_EQ(total, (std::vector<int>{32, 64, 80, 100}));
  // Window messages run before every chunk read from the archive.
  EXPECT_EQ(h.ui.process_messages_count, 4);
  h.reader.SetDoProcessMessages(false);
  // Always replaces the files left by the first run without a prompt. With message processing off,
  // the counter stays at 4.
  h.reader.SetOverwriteMode(UZOverwriteMode::Always);
  EXPECT_EQ(h.reader.UnZip(), 2);
  EXPECT_EQ(h.ui.process_messages_count, 4);
}

TEST(Run, StampAndReadOnlyAttribute) {
  // Hour 24 survives the clamp and goes to the system unchanged; an entry
  // with attributes 0x21 ends read-only and keeps the time of extraction.
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  // Same date fields as kStamp2021, with the hour field set to 24.
  const uint32_t hour24 = (24u << 11) | ((41u << 9 | 6u << 5 | 15u) << 16);
  WriteBytes(archive, BuildZip({{.name = "dated.txt",
                                 .data = "d",
                                 .version_made_by = kMadeByDos,
                                 .stamp = kStamp2019},
                                {.name = "late.txt",
                                 .data = "l",
                                 .version_made_by = kMadeByDos,
                                 .stamp = hour24},
                                {.name = "ro.txt",
                                 .data = "r",
                                 .version_made_by = kMadeByDos,
                                 .stamp = kStamp2019,
                                 .external = 0x21}}));
  Harness h;
  h.reader.SetZipName(archive);
  h.reader.SetDoAll(true);
  h.reader.SetDestDir(dest.Native("out"));
  EXPECT_EQ(h.reader.UnZip(), 3);
  auto& system = platform::SystemFileSystem();
  EXPECT_EQ(
      system
          .Open(In(dest, "out", "dated.txt"), platform::OpenMode::kReadShared)
          ->GetDosStamp(),
      kStamp2019);
  EXPECT_TRUE(fs::exists(dest.path() / "out" / "late.txt"));
  const std::string ro = In(dest, "out", "ro.txt");
  // 0x21 is read-only plus archive. The file is read-only, and its stamp is not the entry's.
  EXPECT_NE(system.GetAttributes(ro) & platform::kAttrReadOnly, 0);
  EXPECT_NE(system.Open(ro, platform::OpenMode::kReadShared)->GetDosStamp(),
            kStamp2019);
  // Clears the read-only bit and keeps only the archive bit, so the file is no longer read-only
  // once the test ends.
  system.SetAttributes(ro, 0x20);
}

// Even with Always, a read-only target is written only when ReplaceReadOnly is set. Otherwise,
// creating the file fails and the entry is skipped with kCreateFailed.
TEST(Create, ReadOnlyTargetNeedsReplaceReadOnly) {
  for (bool replace : {false, true}) {
    TempDir dest;
    const std::string archive = dest.Native("a.zip");
    WriteBytes(archive, BuildZip({DosEntry("f.txt", "new")}));
    fs::create_directory(dest.path() / "out");
    const std::string target = In(dest, "out", "f.txt");
    WriteBytes(dest.path() / "out" / "f.txt", "old");
    auto& system = platform::SystemFileSystem();
    system.SetAttributes(target, 0x21);
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    h.reader.SetOverwriteMode(UZOverwriteMode::Always);
    h.reader.SetReplaceReadOnly(replace);
    EXPECT_EQ(h.reader.UnZip(), replace ? 1 : 0);
    EXPECT_EQ(ReadFile(dest.path() / "out" / "f.txt"), replace ? "new" : "old");
    if (!replace) {
      EXPECT_EQ(h.skips,
                (std::vector<Skip>{{SkipReason::kCreateFailed, target}}));
    }
    // Takes the read-only bit off the target before the next round.
    system.SetAttributes(target, 0x20);
  }
}

TEST(Crc, MismatchDeletesTheFileAndReports) {
  TempDir dest;
  const std::string archive = dest.Native("a.zip");
  WriteBytes(archive, BuildZip({{.name = "bad.txt",
                                 .data = "data",
                                 .version_made_by = kMadeByDos,
                                 .stamp = kStamp2020,
                                 .crc = 0x12345678,
                                 .external = 0x21},  // must not keep it
                                DosEntry("good.txt", "g")}));
  Harness h;
  h.reader.SetZipName(archive);
  h.reader.SetDoAll(true);
  h.reader.SetDestDir(dest.Native("out"));
  std::vector<uint32_t> stored;
  h.reader.OnBadCRC = [&](uint32_t, uint32_t s, int) { stored.push_back(s); };
  std::vector<std::string> ended;
  h.reader.OnEndUnZip = [&](int, const std::string& name) {
    ended.push_back(name);
  };
  EXPECT_EQ(h.reader.UnZip(), 1);
  EXPECT_EQ(stored, (std::vector<uint32_t>{0x12345678}));
  // OnEndUnZip runs only for the entry that passed. The bad file is removed, although its
  // attributes would have made it read-only.
  EXPECT_EQ(ended, (std::vector<std::string>{In(dest, "out", "good.txt")}));
  EXPECT_EQ(ReadTree(dest.path() / "out"),
            (std::map<std::string, std::string>{{"good.txt", "g"}}));
}

TEST(Safety, FullDiskEndsTheRunWithAWriteError) {
  // Regression: a file that lost bytes on a full disk used to count as
  // extracted, because the CRC covers what was handed to the stream. Stored
  // (built here, 40,000 bytes) and deflated (the 1 MiB fixture), with room
  // for nothing, a part of the first buffer, whole buffers, and all but the
  // last byte.
  TempDir stored_dir;
  const std::string stored = stored_dir.Native("a.zip");
  WriteBytes(stored, BuildZip({DosEntry("big.bin", std::string(40000, 'x'))}));
  const std::string deflated =
      FixturePath("zip/deflate/deflate_mixed_hwzip.zip");
  struct Case {
    // A reference to stored or deflated, both of which outlive the loop.
    const std::string& archive;
    const char* entry;
    std::size_t room;
  } const cases[] = {
      {stored, "big.bin", 0},          {stored, "big.bin", 100},
      {stored, "big.bin", 8192},       {stored, "big.bin", 20000},
      {stored, "big.bin", 39999},      {deflated, "mixed.bin", 0},
      {deflated, "mixed.bin", 500000}, {deflated, "mixed.bin", 1049999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.room));
    TempDir dest;
    testing_support::FakeFileSystem disk;
    // The fake lets only room bytes be written to this one path, then fails every write after
    // that.
    disk.FailWritesAfter(In(dest, "out", c.entry), c.room);
    Harness h(disk);
    h.reader.SetZipName(c.archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    int ended = 0;
    h.reader.OnEndUnZip = [&](int, const std::string&) { ++ended; };
    int completed = -1;
    h.reader.OnUnZipComplete = [&](int files) { completed = files; };
    // The write error escapes UnZip as EStreamError. No file is reported as ended, and the
    // completion hook still runs, with 0.
    try {
      h.reader.UnZip();
      FAIL() << "no exception";
    } catch (const platform::EStreamError& e) {
      EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(completed, 0);
  }
}

// ".." parts that climb out of the destination are skipped with kCreateFailed, while "..x" is an
// ordinary name. A leading slash or drive is dropped when DestDir is set. Without DestDir, such
// rooted names are skipped.
TEST(Safety, StoredDirectoriesStayInsideTheDestination) {
  struct Case {
    const char* stored;
    bool with_dest;
    const char* lands;  // relative to the destination; "" = skipped
  } const cases[] = {
      {"../evil.txt", true, ""},
      {"a/../../evil.txt", true, ""},
      {"a/..x/ok.txt", true, "a/..x/ok.txt"},
      {"/rooted/r.txt", true, "rooted/r.txt"},  // mapped under DestDir
      {"C:/drive/d.txt", true, "drive/d.txt"},  // the drive is dropped
      {"C:../evil.txt", true, ""},
      {"/rooted/r.txt", false, ""},  // no DestDir: would be the root
      {"C:/drive/d.txt", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dest;
    const std::string archive = dest.Native("a.zip");
    WriteBytes(archive, BuildZip({DosEntry(c.stored, "x")}));
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetRecreateDirs(true);
    if (c.with_dest) h.reader.SetDestDir(dest.Native("out"));
    const int extracted = h.reader.UnZip();
    if (*c.lands == '\0') {
      EXPECT_EQ(extracted, 0);
      ASSERT_EQ(h.skips.size(), 1u);
      EXPECT_EQ(h.skips[0].reason, SkipReason::kCreateFailed);
      // After a skip, the destination holds nothing but the archive.
      EXPECT_EQ(ReadTree(dest.path()).size(), 1u);  // the archive alone
    } else {
      EXPECT_EQ(extracted, 1);
      EXPECT_EQ(ReadTree(dest.path() / "out"),
                (std::map<std::string, std::string>{{c.lands, "x"}}));
    }
  }
}

#ifndef _WIN32
// A made-by value of 0x031E has host byte 3, which is Unix, so the external attributes' high 16
// bits are a Unix mode. The 07777 mask keeps the set-id and sticky bits in the comparison, so bits
// that should be dropped are checked too.
TEST(Safety, UnixModesGiveOnlyPermissionBits) {
  struct Case {
    uint16_t made_by;
    uint32_t external;
    unsigned mode;  // the permission bits the file ends with
  } const cases[] = {
      {0x031E, 0100644u << 16, 0644},
      {0x031E, 0100755u << 16, 0755},
      {0x031E, 0104755u << 16, 0755},  // set-user-id dropped
      {0x031E, 0106775u << 16, 0775},  // set-group-id and sticky dropped
      {0x031E, 0100444u << 16, 0444},
      {0x031E, 0120777u << 16, 0777},  // a link's mode: still a plain file
      {0x031E, 0020666u << 16, 0666},  // a device's mode: still a plain file
      {0x0014, 0x21, 0444},            // DOS read-only: no write bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.external);
    TempDir dest;
    const std::string archive = dest.Native("a.zip");
    WriteBytes(archive, BuildZip({{.name = "f",
                                   .data = "x",
                                   .version_made_by = c.made_by,
                                   .stamp = kStamp2020,
                                   .external = c.external}}));
    Harness h;
    h.reader.SetZipName(archive);
    h.reader.SetDoAll(true);
    h.reader.SetDestDir(dest.Native("out"));
    EXPECT_EQ(h.reader.UnZip(), 1);
    const fs::path f = dest.path() / "out" / "f";
    // symlink_status does not follow links, so a link-typed mode would show up here as something
    // other than a regular file.
    const auto status = fs::symlink_status(f);
    EXPECT_EQ(status.type(), fs::file_type::regular);
    EXPECT_EQ(static_cast<unsigned>(status.permissions()) & 07777u, c.mode)
        << std::oct << static_cast<unsigned>(status.permissions());
    // Gives the owner full rights, so a 0444 file does not stay read-only after the case.
    fs::permissions(f, fs::perms::owner_all);
  }
}
#endif

}  // namespace
