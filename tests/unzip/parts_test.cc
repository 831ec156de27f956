// Multi-part archives: the part mode, the default part handler, the label
// check and a central directory that runs on into the next part.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "unzip/errors.h"
#include "unzip/zip_reader.h"

namespace unzip {
namespace {

using platform::DriveType;
using platform::MessageResult;

// The drives A: and B: lead to a scratch folder, so an archive can sit
// on a removable disk on any system; drive facts come from the fake.
class DriveFolderFileSystem : public platform::FileSystem {
 public:
  // Passes every call to the fake file system after Map rewrites A: and B: paths into folder_.
  // GetDriveType and VolumeLabel get the root unchanged, so SetDrive on the fake decides what each
  // drive is.
  DriveFolderFileSystem(testing_support::FakeFileSystem& inner,
                        std::string folder)
      : inner_(inner), folder_(std::move(folder)) {}

  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override {
    return inner_.Open(Map(path), mode);
  }
  std::unique_ptr<platform::File> Create(const std::string& path) override {
    return inner_.Create(Map(path));
  }
  bool DeleteFile(const std::string& path) override {
    return inner_.DeleteFile(Map(path));
  }
  bool CopyFile(const std::string& from, const std::string& to) override {
    return inner_.CopyFile(Map(from), Map(to));
  }
  int32_t GetAttributes(const std::string& path) override {
    return inner_.GetAttributes(Map(path));
  }
  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    return inner_.SetAttributes(Map(path), attributes);
  }
  bool FolderExists(const std::string& path) override {
    return inner_.FolderExists(Map(path));
  }
  bool CreateFolder(const std::string& path) override {
    return inner_.CreateFolder(Map(path));
  }
  bool ForceFolders(const std::string& path) override {
    return inner_.ForceFolders(Map(path));
  }
  std::string CurrentFolder() override { return inner_.CurrentFolder(); }
  DriveType GetDriveType(const std::string& root) override {
    return inner_.GetDriveType(root);
  }
  std::string VolumeLabel(const std::string& root) override {
    return inner_.VolumeLabel(root);
  }

 private:
  // path[0] | 0x20 lowercases an ASCII letter, so A: and a: both match. Example: with folder_ F,
  // A:\set.zip becomes F\set.zip, keeping the backslash; other paths return unchanged.
  std::string Map(const std::string& path) const {
    const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
    if (path.size() >= 3 && (drive == 'a' || drive == 'b') && path[1] == ':' &&
        path[2] == '\\') {
      return folder_ + path.substr(2);
    }
    return path;
  }
  testing_support::FakeFileSystem& inner_;
  std::string folder_;
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PartsTest : public ::testing::Test {
 protected:
  // dir_ and fake_fs_ are declared before drives_ and so are built first. reader_ comes last
  // because it holds references to drives_ and ui_.
  PartsTest() : drives_(fake_fs_, dir_.Native()) {}

  // Returns the message of an EUserCanceled thrown by f; any other exception passes on to the
  // test.
  std::string MessageOfCancel(const std::function<void()>& f) {
    try {
      f();
    } catch (const EUserCanceled& e) {
      return e.what();
    }
    return "(no exception)";
  }

  testing_support::TempDir dir_;
  testing_support::FakeFileSystem fake_fs_;
  DriveFolderFileSystem drives_;
  testing_support::FakeUserInterface ui_;
  ZipReader reader_{drives_, ui_};
};

// One part of a set on a disk: every record is here, and the end record
// says it is part 2.
std::string LastPartOfTwo() {
  // this_disk and central_disk count from 0, so 1 marks the second and last part of a two-part
  // set, and the whole archive is in it.
  const testing_support::ZipEntrySpec entry{.name = "a.txt", .data = "alpha"};
  std::string bytes = testing_support::LocalEntry(entry);
  const std::string central = testing_support::CentralRecord(entry, 0);
  // The central directory starts right after the one local entry.
  const auto offset = static_cast<uint32_t>(bytes.size());
  return bytes + central +
         testing_support::EndRecord(
             {.this_disk = 1,
              .central_disk = 1,
              .entries = 1,
              .central_size = static_cast<uint32_t>(central.size()),
              .central_offset = offset});
}

TEST_F(PartsTest, PartModeFollowsTheDriveOfTheArchive) {
  testing_support::WriteBytes(dir_.path() / "set.zip", LastPartOfTwo());
  fake_fs_.SetDrive("A:\\", DriveType::kRemovable, "");
  fake_fs_.SetDrive("B:\\", DriveType::kFixed, "");
  struct Case {
    std::string name;
    int part_mode;
  };
  const std::string plain = dir_.Native("set.zip");
  // A removable drive gives part mode 1; a fixed drive or an ordinary path gives mode 2. Either
  // way the counts come from the end record: PartCount 2, and CurrentPart 1, the index of the part
  // read.
  for (const Case& c :
       {Case{"a:\\set.zip", 1}, Case{"B:\\set.zip", 2}, Case{plain, 2}}) {
    reader_.SetZipName(c.name);
    reader_.ReadZip();
    EXPECT_EQ(reader_.PartMode(), c.part_mode) << c.name;
    EXPECT_EQ(reader_.PartCount(), 2);
    EXPECT_EQ(reader_.CurrentPart(), 1);
    EXPECT_EQ(reader_.Count(), 1);
  }
}

TEST_F(PartsTest, RemovableDiskIsAskedForUntilItsLabelMatches) {
  testing_support::WriteBytes(dir_.path() / "set.zip", LastPartOfTwo());
  struct Case {
    const char* label;
    std::vector<MessageResult> answers;
    bool opened;
    std::size_t prompts;
  };
  const Case cases[] = {
      {"BACKUP001", {MessageResult::kOk}, true, 1},
      // Only the first 11 characters of a label count.
      {"ABCDEFGH001XYZ", {MessageResult::kOk}, true, 1},
      {"BACKUP002", {MessageResult::kOk, MessageResult::kCancel}, false, 2},
      {"01", {MessageResult::kOk, MessageResult::kCancel}, false, 2},
      {"BACKUP001", {MessageResult::kCancel}, false, 1},
  };
  // In these cases a label is taken for part 1 when its first 11 characters end in 001. Each
  // mismatch after OK asks again, and Cancel ends the request with EUserCanceled.
  for (const Case& c : cases) {
    fake_fs_.SetDrive("A:\\", DriveType::kRemovable, c.label);
    ui_.calls.clear();
    ui_.cursor_changes.clear();
    ui_.message_answers.assign(c.answers.begin(), c.answers.end());
    reader_.SetZipName("A:\\set.zip");
    reader_.ReadZip();
    ASSERT_EQ(reader_.PartMode(), 1);
    if (c.opened) {
      // OpenPart takes a part number counted from 1, while CurrentPart counts from 0.
      reader_.OpenPart(1);
      EXPECT_EQ(reader_.CurrentPart(), 0) << c.label;
      EXPECT_EQ(reader_.ZipName(), "A:\\set.zip");
    } else {
      EXPECT_EQ(MessageOfCancel([&] { reader_.OpenPart(1); }),
                "User canceled loading new disk.")
          << c.label;
    }
    const auto boxes = ui_.MessageBoxes();
    ASSERT_EQ(boxes.size(), c.prompts) << c.label;
    EXPECT_EQ(boxes[0].text, "Please insert disk 1 of the multi-disk set.");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::kOkCancel);
    // The cursor goes to the default one while the prompt shows and back to the hourglass after
    // it.
    EXPECT_EQ(ui_.cursor_changes.front(), platform::Cursor::kDefault);
    EXPECT_EQ(ui_.cursor_changes.back(), platform::Cursor::kHourglass);
  }
  // Without a hook nobody can change the disk: the request ends at once
  // instead of checking the same label for ever.
  fake_fs_.SetDrive("A:\\", DriveType::kRemovable, "BACKUP002");
  reader_.OnGetNextDisk = nullptr;
  EXPECT_EQ(MessageOfCancel([&] { reader_.OpenPart(1); }),
            "User canceled loading new disk.");
}

TEST_F(PartsTest, NumberedPartFilesAreProposedByTheDefaultHandler) {
  ZipReader reader(fake_fs_, ui_);
  const std::string last = testing_support::FixturePath(
      "zip/container/split_numbered/split_zip.zip");
  reader.SetZipName(last);
  reader.ReadZip();
  EXPECT_EQ(reader.Count(), 4);
  EXPECT_EQ(reader.PartCount(), 3);
  EXPECT_EQ(reader.PartMode(), 2);
  EXPECT_EQ(reader.Entry(0).FileName(), "random.bin");
  EXPECT_EQ(reader.Entry(0).disk_number_start, 0);
  EXPECT_EQ(reader.Entry(3).disk_number_start, 2);

  // The first part begins with the zip split marker, followed by the first local header.
  BufferStream& first = reader.OpenPart(1);
  char signature[8];
  ASSERT_EQ(first.Read(signature, 8), 8u);
  EXPECT_EQ(std::string(signature, 8), std::string("PK\x07\x08PK\x03\x04", 8));
  EXPECT_EQ(reader.CurrentPart(), 0);
  // The default handler swaps the last three characters of the name for the part number in three
  // digits, giving split_zip.001.
  EXPECT_EQ(reader.ZipName(), last.substr(0, last.size() - 3) + "001");
  reader.OpenPart(2);
  EXPECT_EQ(reader.ZipName(), last.substr(0, last.size() - 3) + "002");
  EXPECT_EQ(reader.CurrentPart(), 1);
  // The last part is the file the set was opened by. Regression: it was
  // asked for as split_zip.003, which does not exist, and the request ended
  // with EUserCanceled.
  reader.OpenPart(3);
  EXPECT_EQ(reader.ZipName(), last);
  EXPECT_EQ(reader.CurrentPart(), 2);
  std::string proposed = reader.ZipName();
  // Here DefaultGetNextDisk proposes a name from the one it is given, without any call on the user
  // interface.
  reader.DefaultGetNextDisk(1, proposed);
  EXPECT_EQ(proposed, last.substr(0, last.size() - 3) + "001");
  EXPECT_TRUE(ui_.calls.empty());
}

TEST_F(PartsTest, NumberedSetExtractsThroughTheDefaultHandler) {
  const std::string folder =
      testing_support::FixturePath("zip/container/split_numbered/");
  reader_.SetZipName(folder + "split_zip.zip");
  reader_.SetDestDir(dir_.Native());
  reader_.SetDoAll(true);
  std::vector<int> asked;
  // Keeps the default handler and wraps it, so the test logs each part number asked for while the
  // default naming still applies.
  const auto default_handler = reader_.OnGetNextDisk;
  reader_.OnGetNextDisk = [&](int n, std::string& name) {
    asked.push_back(n);
    default_handler(n, name);
  };
  EXPECT_EQ(reader_.UnZip(), 4);
  // Entries start on parts 1, 1, 2 and 3 and the data runs on from one part
  // into the next.
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
  // After extraction, ZipName is back at the file the set was opened by.
  EXPECT_EQ(reader_.ZipName(), folder + "split_zip.zip");
  const std::filesystem::path expected =
      testing_support::FixturePath("zip/expected/split_zip.zip");
  for (const char* name :
       {"random.bin", "dist32k.bin", "shortruns.bin", "text.txt"}) {
    EXPECT_EQ(ReadAll(dir_.path() / name), ReadAll(expected / name)) << name;
  }
  EXPECT_TRUE(ui_.calls.empty());
}

// zip names the first parts .z01 and .z02, which the default handler does
// not propose. Left open by the format: the handler proposes the same
// missing file every time, so the request ends instead of asking for ever.
TEST_F(PartsTest, SetNamedOtherwiseNeedsAHook) {
  ZipReader reader(fake_fs_, ui_);
  const std::string last =
      testing_support::FixturePath("zip/container/split/split_zip.zip");
  reader.SetZipName(last);
  reader.ReadZip();
  EXPECT_EQ(reader.Count(), 4);
  EXPECT_EQ(MessageOfCancel([&] { reader.OpenPart(1); }),
            "User canceled loading new disk.");

  std::vector<int> asked;
  reader.OnGetNextDisk = [&](int n, std::string& name) {
    asked.push_back(n);
    char ext[8];
    // Turns part 2 into z02; the buffer has room for any two-digit number.
    std::snprintf(ext, sizeof ext, "z%02d", n);
    name = last.substr(0, last.size() - 3) + ext;
  };
  // The hook is set before ReadZip runs again, and OpenPart(2) then asks the hook for part 2 only.
  reader.SetZipName(last);
  reader.ReadZip();
  reader.OpenPart(2);
  EXPECT_EQ(reader.ZipName(), last.substr(0, last.size() - 3) + "z02");
  EXPECT_EQ(asked, std::vector<int>{2});

  // A hook that empties the name also ends the request with EUserCanceled.
  reader.OnGetNextDisk = [](int, std::string& name) { name.clear(); };
  EXPECT_EQ(MessageOfCancel([&] { reader.OpenPart(1); }),
            "User canceled loading new disk.");
}

// A three-part set whose central directory starts in part 1 and runs on into
// part 2, split after `split` bytes of the directory.
void WriteContinuedSet(const std::filesystem::path& folder, std::size_t split) {
  const std::vector<testing_support::ZipEntrySpec> entries = {
      {.name = "one.txt", .data = "1"},
      {.name = "two.txt", .data = "22"},
      {.name = "three.txt", .data = "333"}};
  std::string locals;
  std::string central;
  for (const auto& e : entries) {
    // Each central record carries the offset of its local entry, which is the size of the local
    // entries written before it.
    central +=
        testing_support::CentralRecord(e, static_cast<uint32_t>(locals.size()));
    locals += testing_support::LocalEntry(e);
  }
  // cont.001 holds every local entry and the first split bytes of the directory, and cont.002
  // holds the rest of the directory. cont.zip holds only the end record, which names part 3 as
  // this one and part 1, at offset locals.size(), as where the directory starts.
  testing_support::WriteBytes(folder / "cont.001",
                              locals + central.substr(0, split));
  testing_support::WriteBytes(folder / "cont.002", central.substr(split));
  testing_support::WriteBytes(
      folder / "cont.zip",
      testing_support::EndRecord(
          {.this_disk = 2,
           .central_disk = 0,
           .entries = 3,
           .central_size = static_cast<uint32_t>(central.size()),
           .central_offset = static_cast<uint32_t>(locals.size())}));
}

TEST_F(PartsTest, CentralDirectoryRunsOnIntoTheNextPart) {
  // A central record is 46 fixed bytes plus its name, here one.txt with 7 characters.
  const std::size_t first_record = 46 + 7;
  // The splits fall after the second record, 10 bytes into it, and 4 bytes into it, just after its
  // signature.
  for (const std::size_t split :
       {first_record + 46 + 7, first_record + 10, first_record + 4}) {
    WriteContinuedSet(dir_.path(), split);
    ZipReader reader(fake_fs_, ui_);
    reader.SetZipName(dir_.Native("cont.zip"));
    reader.ReadZip();
    ASSERT_EQ(reader.Count(), 3) << split;
    EXPECT_EQ(reader.Filename(0), "one.txt");
    EXPECT_EQ(reader.Filename(1), "two.txt");
    EXPECT_EQ(reader.Filename(2), "three.txt");
    // Two local headers of 30 bytes, each followed by its name and data: 30 + 7 + 1 for one.txt
    // plus 30 + 7 + 2 for two.txt gives 77.
    EXPECT_EQ(reader.Entry(2).relative_offset, 2 * 30 + 7 + 1 + 7 + 2);
    EXPECT_EQ(reader.PartCount(), 3);
    // ZipName is left at cont.002, the part where the directory ended.
    EXPECT_EQ(reader.ZipName(), dir_.Native("cont.002"));
  }
}

}  // namespace
}  // namespace unzip
