/*
 * Tests the system file system behind the FileSystem interface against real files in a temporary
 * folder, with paths in the program's form: 1251 text and backslash separators. Each fixture test
 * writes and reads through the same object it checks, so Create, Open, Read and Write are
 * exercised by every case besides their own. The cases fix the contracts the rest of the program
 * relies on: truncation on create, links replaced rather than followed, sharing and read-only
 * refusals, seek and short-read rules, attribute and DOS time stamp round trips, folder creation
 * and removal, copy and move results, and the exact text of open and create errors. Windows-only
 * and POSIX-only cases cover drive facts, permissions and separator handling.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace platform {
namespace {

using testing_support::TempDir;

// Lets a test write a name as a UTF-8 literal and get it in 1251, the form every path given to the
// file system takes; it throws if the text has a character 1251 lacks.
std::string Text(const char8_t* utf8) {
  return Utf8ToCp1251(reinterpret_cast<const char*>(utf8));
}

class FileSystemTest : public testing::Test {
 protected:
  // ASSERT inside a void helper only returns from the helper, so a short write fails the test but
  // the caller carries on.
  void WriteFile(const std::string& path, const std::string& bytes) {
    auto file = fs_.Create(path);
    ASSERT_EQ(file->Write(bytes.data(), bytes.size()), bytes.size());
  }

  // Sizes the buffer from Size() and expects one Read to fill it, since Read is short only at the
  // end of the file.
  std::string ReadFile(const std::string& path) {
    auto file = fs_.Open(path, OpenMode::kReadDenyWrite);
    std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
    EXPECT_EQ(file->Read(bytes.data(), bytes.size()), bytes.size());
    return bytes;
  }

  // The path of a name (1251) inside the test's folder, in the program's
  // form. Joined by hand: the temporary folder is ASCII, the name need not be.
  std::string Path(const std::string& name) {
    return name.empty() ? dir_.Native() : dir_.Native() + "\\" + name;
  }

  // fs_ refers to the system file system itself, while dir_ is a fixture member made for each
  // test, so tests can reuse the same file names.
  FileSystem& fs_ = SystemFileSystem();
  TempDir dir_;
};

TEST_F(FileSystemTest, CreateTruncatesAnExistingFile) {
  const std::string path = Path("t.bin");
  WriteFile(path, "0123456789");
  {
    auto file = fs_.Create(path);
    // The handle from Create starts empty even though the file held ten bytes.
    EXPECT_EQ(file->Size(), 0);
    EXPECT_EQ(file->Write("ab", 2), 2u);
  }
  EXPECT_EQ(ReadFile(path), "ab");
}

TEST_F(FileSystemTest, OpenWithCreateModeTruncatesToo) {
  const std::string path = Path("t.bin");
  WriteFile(path, "0123456789");
  // Open with kCreate behaves as Create: the size is 0 at once, before anything is written.
  EXPECT_EQ(fs_.Open(path, OpenMode::kCreate)->Size(), 0);
}

// A link planted under a name the program creates is replaced, never written
// through, and its target stays as it was. (Links are made natively; under
// Wine the end-to-end tests plant them from outside.)
TEST_F(FileSystemTest, CreateReplacesALinkItselfAndIsLinkSeesFolderLinks) {
  TempDir outside;
  const std::filesystem::path target = outside.path() / "target.txt";
  std::ofstream(target) << "keep";
  std::filesystem::create_directory(outside.path() / "folder");
  try {
    std::filesystem::create_symlink(target, dir_.path() / "file.txt");
    std::filesystem::create_directory_symlink(outside.path() / "folder",
                                              dir_.path() / "folder");
  } catch (const std::filesystem::filesystem_error&) {
    // Creating symbolic links can need rights the running account lacks; the test then skips
    // instead of failing.
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  EXPECT_TRUE(fs_.IsLink(Path("folder")));
  // The test folder itself is a real folder, not a link.
  EXPECT_FALSE(fs_.IsLink(Path("")));
  WriteFile(Path("file.txt"), "new");
  EXPECT_EQ(ReadFile(Path("file.txt")), "new");
  // Create replaced the link entry with a plain file, so the name is no longer a link, and the
  // target (checked next) still reads keep.
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.path() / "file.txt"));
  std::ifstream kept(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

#ifdef _WIN32
// While a created file is open nobody else may change it: not write it,
// create over it (which replaces the name) or delete it; reading is allowed.
// POSIX has no sharing modes.
TEST_F(FileSystemTest, ACreatedFileIsNeitherWrittenNorReplacedWhileOpen) {
  const std::string path = Path("held.bin");
  auto held = fs_.Create(path);
  ASSERT_EQ(held->Write("held", 4), 4u);
  // While the creating handle is open, a read-write open and a second create both throw and delete
  // reports false; only the shared read open succeeds, seeing the 4 bytes written.
  EXPECT_THROW(fs_.Open(path, OpenMode::kReadWrite), EFOpenError);
  EXPECT_THROW(fs_.Create(path), EFCreateError);
  EXPECT_FALSE(fs_.DeleteFile(path));
  EXPECT_EQ(fs_.Open(path, OpenMode::kReadShared)->Size(), 4);
  // Once closed, a create over it replaces it.
  held.reset();
  WriteFile(path, "new");
  EXPECT_EQ(ReadFile(path), "new");
  // Only held.bin is left: neither the refused creates nor the replacement left stray files
  // behind.
  EXPECT_EQ(std::vector<std::filesystem::path>(
                std::filesystem::directory_iterator(dir_.path()), {})
                .size(),
            1u);
}
#endif

TEST_F(FileSystemTest, ReadIsShortOnlyAtTheEnd) {
  const std::string path = Path("r.bin");
  WriteFile(path, "0123456789");
  auto file = fs_.Open(path, OpenMode::kReadShared);
  char buffer[16] = {};
  // Read returns all that was asked while bytes remain: 6 of 10, then the 4 left though 16 were
  // asked, then 0 at the end, with no error.
  EXPECT_EQ(file->Read(buffer, 6), 6u);
  EXPECT_EQ(file->Read(buffer, 16), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file->Read(buffer, 16), 0u);
}

struct SeekCase {
  SeekOrigin origin;
  int64_t offset;
  int64_t expected;  // from position 4 in a 10-byte file
};

class SeekTest : public FileSystemTest,
                 public testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, MovesFromEachOrigin) {
  const std::string path = Path("s.bin");
  WriteFile(path, "0123456789");
  auto file = fs_.Open(path, OpenMode::kReadWrite);
  ASSERT_EQ(file->Seek(4, SeekOrigin::kBegin), 4);
  EXPECT_EQ(file->Seek(GetParam().offset, GetParam().origin),
            GetParam().expected);
  char c = 0;
  // Position n holds the digit n, so the byte read after the seek proves where the seek landed; at
  // 10 the file is at its end and Read gives 0.
  if (GetParam().expected < 10) {
    ASSERT_EQ(file->Read(&c, 1), 1u);
    EXPECT_EQ(c, '0' + GetParam().expected);
  } else {
    EXPECT_EQ(file->Read(&c, 1), 0u);
  }
}

// kCurrent counts from 4, so 3 lands on 7 and -4 on 0; kEnd counts from 10, so -1 lands on the
// last byte and -10 on the first.
INSTANTIATE_TEST_SUITE_P(Table, SeekTest,
                         testing::Values(SeekCase{SeekOrigin::kBegin, 0, 0},
                                         SeekCase{SeekOrigin::kBegin, 7, 7},
                                         SeekCase{SeekOrigin::kCurrent, 0, 4},
                                         SeekCase{SeekOrigin::kCurrent, 3, 7},
                                         SeekCase{SeekOrigin::kCurrent, -4, 0},
                                         SeekCase{SeekOrigin::kEnd, 0, 10},
                                         SeekCase{SeekOrigin::kEnd, -1, 9},
                                         SeekCase{SeekOrigin::kEnd, -10, 0}));

TEST_F(FileSystemTest, SeekBeforeTheStartThrows) {
  const std::string path = Path("s.bin");
  WriteFile(path, "0123456789");
  auto file = fs_.Open(path, OpenMode::kReadShared);
  // A seek to before the start throws EStreamError, even on a file opened only for reading.
  EXPECT_THROW(file->Seek(-1, SeekOrigin::kBegin), EStreamError);
}

TEST_F(FileSystemTest, WriteThroughReadWriteOpenChangesTheFile) {
  const std::string path = Path("w.bin");
  WriteFile(path, "0123456789");
  {
    auto file = fs_.Open(path, OpenMode::kReadWrite);
    // Seeking 2 back from the end puts the position at 8; writing 3 bytes overwrites 8 and 9 and
    // grows the file by one, to 11.
    file->Seek(-2, SeekOrigin::kEnd);
    EXPECT_EQ(file->Write("XYZ", 3), 3u);
    EXPECT_EQ(file->Size(), 11);
  }
  EXPECT_EQ(ReadFile(path), "01234567XYZ");
}

class AttributeTest : public FileSystemTest,
                      public testing::WithParamInterface<uint32_t> {};

TEST_P(AttributeTest, RoundTrips) {
  const std::string path = Path("a.txt");
  WriteFile(path, "x");
  ASSERT_TRUE(fs_.SetAttributes(path, GetParam()));
  // GetAttributes returns int32_t, with -1 for a missing path, so the unsigned bits are cast
  // before comparing; each case ends with the attributes set back to archive alone.
  EXPECT_EQ(fs_.GetAttributes(path), static_cast<int32_t>(GetParam()));
  ASSERT_TRUE(fs_.SetAttributes(path, kAttrArchive));
  EXPECT_EQ(fs_.GetAttributes(path), static_cast<int32_t>(kAttrArchive));
}

INSTANTIATE_TEST_SUITE_P(Table, AttributeTest,
                         testing::Values(kAttrArchive,
                                         kAttrArchive | kAttrReadOnly));

TEST_F(FileSystemTest, ReadOnlyIsHonoured) {
  const std::string path = Path("ro.txt");
  const std::string other = Path("other.txt");
  WriteFile(path, "keep");
  WriteFile(other, "other");
  ASSERT_TRUE(fs_.SetAttributes(path, kAttrArchive | kAttrReadOnly));

  // Read-only refuses every change: a write open and a create throw, while copy onto it and delete
  // report false, and the content stays as it was.
  EXPECT_THROW(fs_.Open(path, OpenMode::kReadWrite), EFOpenError);
  EXPECT_THROW(fs_.Create(path), EFCreateError);
  EXPECT_FALSE(fs_.CopyFile(other, path));
  EXPECT_FALSE(fs_.DeleteFile(path));
  EXPECT_EQ(ReadFile(path), "keep");  // reading still works

  // Clearing the bit lifts every refusal.
  ASSERT_TRUE(fs_.SetAttributes(path, kAttrArchive));
  EXPECT_NO_THROW(fs_.Open(path, OpenMode::kReadWrite));
  EXPECT_TRUE(fs_.DeleteFile(path));
}

TEST_F(FileSystemTest, FoldersReportTheDirectoryBit) {
  // Path("") names the test folder itself.
  EXPECT_NE(fs_.GetAttributes(Path("")) & kAttrDirectory, 0);
  EXPECT_TRUE(fs_.FolderExists(Path("")));
  WriteFile(Path("f.txt"), "x");
  EXPECT_EQ(fs_.GetAttributes(Path("f.txt")) & kAttrDirectory, 0);
  EXPECT_FALSE(fs_.FolderExists(Path("f.txt")));
  // -1 marks a missing path; as -1 has every bit set, callers must check for it before masking, or
  // a missing path would look like a folder.
  EXPECT_EQ(fs_.GetAttributes(Path("missing")), -1);
  EXPECT_FALSE(fs_.FolderExists(Path("missing")));
}

TEST_F(FileSystemTest, CreateFolderMakesOneLevelOnly) {
  const std::string deep = Path("a") + "\\b\\c";
  // CreateFolder makes one level only: with a missing parent it fails and creates nothing.
  EXPECT_FALSE(fs_.CreateFolder(deep));  // parent missing
  EXPECT_FALSE(fs_.FolderExists(deep));
  EXPECT_TRUE(fs_.CreateFolder(Path("a")));
  EXPECT_FALSE(fs_.CreateFolder(Path("a")));  // exists: fails without harm
  EXPECT_TRUE(fs_.FolderExists(Path("a")));
  // FolderExists accepts a trailing backslash.
  EXPECT_TRUE(fs_.FolderExists(Path("a") + "\\"));
}

TEST_F(FileSystemTest, ForceFoldersMakesEveryMissingLevel) {
  const std::string deep = Path("x") + "\\y\\z\\";
  // ForceFolders takes a trailing separator, makes x, y and z in turn, and succeeds again when all
  // exist; a file in the way of a level makes it fail.
  EXPECT_TRUE(fs_.ForceFolders(deep));
  EXPECT_TRUE(fs_.FolderExists(Path("x") + "\\y\\z"));
  EXPECT_TRUE(fs_.ForceFolders(deep));  // already there
  WriteFile(Path("file"), "x");
  EXPECT_FALSE(fs_.ForceFolders(Path("file") + "\\sub"));
}

TEST_F(FileSystemTest, CopyReplacesAnExistingTarget) {
  const std::string from = Path("from.txt");
  const std::string to = Path("to.txt");
  WriteFile(from, "new");
  WriteFile(to, "a much longer old content");
  // The copy replaces a longer target completely, leaving no tail of the old content, and leaves
  // the source as it was.
  EXPECT_TRUE(fs_.CopyFile(from, to));
  EXPECT_EQ(ReadFile(to), "new");
  EXPECT_EQ(ReadFile(from), "new");
  EXPECT_TRUE(fs_.CopyFile(from, Path("fresh.txt")));
  EXPECT_EQ(ReadFile(Path("fresh.txt")), "new");
}

TEST_F(FileSystemTest, CopyOfAMissingFileCopiesNothing) {
  EXPECT_FALSE(fs_.CopyFile(Path("missing"), Path("to.txt")));
  // GetAttributes returning -1 shows the target was not even created empty.
  EXPECT_EQ(fs_.GetAttributes(Path("to.txt")), -1);
}

TEST_F(FileSystemTest, CopyOntoItselfKeepsTheFile) {
  const std::string path = Path("same.txt");
  WriteFile(path, "same");
  // Copying a file onto itself reports false and must not truncate it along the way.
  EXPECT_FALSE(fs_.CopyFile(path, path));
  EXPECT_EQ(ReadFile(path), "same");
}

TEST_F(FileSystemTest, DeleteReportsWhetherAFileWentAway) {
  EXPECT_FALSE(fs_.DeleteFile(Path("missing")));
  WriteFile(Path("d.txt"), "x");
  EXPECT_TRUE(fs_.DeleteFile(Path("d.txt")));
  EXPECT_EQ(fs_.GetAttributes(Path("d.txt")), -1);
  // The second delete finds nothing and returns false.
  EXPECT_FALSE(fs_.DeleteFile(Path("d.txt")));
}

enum class Operation {
  kOpenShared,
  kOpenDenyWrite,
  kOpenReadWrite,
  kOpenCreate,
  kCreate
};

struct ErrorCase {
  Operation operation;
  const char* name;  // inside the test folder; 1251
  // create_error tells which of the two exception types the operation must throw; prefix is the
  // message text before the path.
  bool create_error;
  const char* prefix;
};

class ErrorMessageTest : public FileSystemTest,
                         public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorMessageTest, CarriesTheExactMessage) {
  const ErrorCase& c = GetParam();
  // Each name begins with a backslash, so it is appended to the folder as it stands instead of
  // through Path().
  const std::string path = dir_.Native() + c.name;
  try {
    switch (c.operation) {
      case Operation::kOpenShared:
        fs_.Open(path, OpenMode::kReadShared);
        break;
      case Operation::kOpenDenyWrite:
        fs_.Open(path, OpenMode::kReadDenyWrite);
        break;
      case Operation::kOpenReadWrite:
        fs_.Open(path, OpenMode::kReadWrite);
        break;
      case Operation::kOpenCreate:
        fs_.Open(path, OpenMode::kCreate);
        break;
      case Operation::kCreate:
        fs_.Create(path);
        break;
    }
    // Reached only if the operation did not throw.
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_TRUE(c.create_error);
    // The message is the prefix followed by the path exactly as given, 1251 bytes included.
    EXPECT_EQ(std::string(e.what()), c.prefix + path);
  } catch (const EFOpenError& e) {
    EXPECT_FALSE(c.create_error);
    EXPECT_EQ(std::string(e.what()), c.prefix + path);
  }
}

// Open modes fail with the open message whether the file or a folder on the way is missing;
// Create, and Open with kCreate, fail with the create message when the folder is missing.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorMessageTest,
    testing::Values(ErrorCase{Operation::kOpenShared, "\\missing.zip", false,
                              "Cannot open file "},
                    ErrorCase{Operation::kOpenDenyWrite, "\\no\\such.zip",
                              false, "Cannot open file "},
                    ErrorCase{Operation::kOpenReadWrite, "\\\xCD\xE5\xF2.txt",
                              false, "Cannot open file "},  // "Нет.txt"
                    ErrorCase{Operation::kOpenCreate, "\\no\\dir\\f.txt", true,
                              "Cannot create file "},
                    ErrorCase{Operation::kCreate,
                              "\\no\\dir\\\xD4\xE0\xE9\xEB.txt", true,
                              "Cannot create file "}));  // "Файл.txt"

TEST_F(FileSystemTest, OpeningAFolderAsAFileFails) {
  // A folder cannot be opened or created as a file, though the path exists.
  EXPECT_THROW(fs_.Open(Path(""), OpenMode::kReadShared), EFOpenError);
  EXPECT_THROW(fs_.Create(Path("")), EFCreateError);
}

class DosStampTest : public FileSystemTest,
                     public testing::WithParamInterface<uint32_t> {};

// Packs a DOS date into the high 16 bits (years from 1980 in 7 bits, month in 4, day in 5) and the
// time into the low 16 (hour in 5, minute in 6, seconds halved in 5); for example 1980-01-01
// 00:00:00 gives 0x00210000.
uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
         static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
}

TEST_P(DosStampTest, RoundTripsThroughAFreshOpen) {
  const std::string path = Path("stamp.txt");
  WriteFile(path, "x");
  // The stamp is set through one handle and read through a fresh one, so it must reach the file
  // rather than stay with the handle.
  fs_.Open(path, OpenMode::kReadWrite)->SetDosStamp(GetParam());
  EXPECT_EQ(fs_.Open(path, OpenMode::kReadShared)->GetDosStamp(), GetParam());
}

// The values reach the edges: the first DOS second, a leap day, and 2107-12-31, the last year 7
// bits hold; seconds are even since the format keeps two-second steps.
INSTANTIATE_TEST_SUITE_P(Table, DosStampTest,
                         testing::Values(Stamp(1980, 1, 1, 0, 0, 0),
                                         Stamp(1996, 11, 5, 12, 0, 2),
                                         Stamp(2000, 2, 29, 23, 59, 58),
                                         Stamp(2025, 1, 11, 13, 33, 58),
                                         Stamp(2107, 12, 31, 23, 59, 58)));

TEST_F(FileSystemTest, AnInvalidDosStampChangesNothing) {
  const std::string path = Path("stamp.txt");
  WriteFile(path, "x");
  const uint32_t good = Stamp(2001, 6, 15, 10, 20, 30);
  fs_.Open(path, OpenMode::kReadWrite)->SetDosStamp(good);
  fs_.Open(path, OpenMode::kReadWrite)
      ->SetDosStamp(Stamp(2001, 13, 1, 0, 0, 0));
  EXPECT_EQ(fs_.Open(path, OpenMode::kReadShared)->GetDosStamp(), good);
}

TEST_F(FileSystemTest, StampStaysWhenWrittenAfterIt) {
  // As NTFS keeps an explicitly set time for later writes of the same handle.
  const std::string path = Path("late.txt");
  const uint32_t stamp = Stamp(1999, 3, 4, 5, 6, 8);
  {
    auto file = fs_.Create(path);
    // The stamp is set before the write on the same handle and still holds after the handle
    // closes.
    file->SetDosStamp(stamp);
    file->Write("late", 4);
  }
  EXPECT_EQ(fs_.Open(path, OpenMode::kReadShared)->GetDosStamp(), stamp);
}

TEST_F(FileSystemTest, CyrillicNameLandsUnderItsUnicodeName) {
  // "Установка.txt" in code page 1251.
  const std::string name = "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0.txt";
  // NUL, high bytes and CR LF, 11 bytes in all, must come back unchanged, so no text translation
  // happens on write or read.
  const std::string content("\x00\x01\xFF\xC0 bytes\r\n", 11);
  WriteFile(Path(name), content);
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename());
  }
  ASSERT_EQ(names.size(), 1u);
  // The 1251 name is stored as the matching Unicode name, not as its raw bytes.
  EXPECT_EQ(names[0], std::filesystem::path(u8"Установка.txt"));
  EXPECT_EQ(ReadFile(Path(name)), content);
  EXPECT_TRUE(fs_.DeleteFile(Path(name)));
}

TEST_F(FileSystemTest, CurrentFolderExists) {
  const std::string current = fs_.CurrentFolder();
  EXPECT_FALSE(current.empty());
  EXPECT_TRUE(fs_.FolderExists(current));
}

// The services the install record and the uninstaller rest on.
TEST_F(FileSystemTest, MoveReplaceTakesTheOldTargetsPlace) {
  WriteFile(Path("new"), "new");
  WriteFile(Path("old"), "old");
  EXPECT_TRUE(fs_.MoveReplace(Path("new"), Path("old")));
  EXPECT_EQ(ReadFile(Path("old")), "new");
  EXPECT_EQ(fs_.GetAttributes(Path("new")), -1);
  EXPECT_TRUE(fs_.MoveReplace(Path("old"), Path("fresh")));
  EXPECT_EQ(ReadFile(Path("fresh")), "new");
  EXPECT_FALSE(fs_.MoveReplace(Path("missing"), Path("fresh")));
  EXPECT_EQ(ReadFile(Path("fresh")), "new");
}

TEST_F(FileSystemTest, RemoveFolderOnlyWhenEmptyAndListFolderNamesAll) {
  // Names are written in UTF-8 here and turned into 1251, the form ListFolder also returns them
  // in.
  const std::string folder = Path(Text(u8"Папка"));
  ASSERT_TRUE(fs_.CreateFolder(folder));
  ASSERT_TRUE(fs_.CreateFolder(folder + "\\sub"));
  WriteFile(folder + "\\" + Text(u8"файл.txt"), "x");
  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  // ListFolder gives bare names of files and folders alike, no . or .., with no promised order,
  // hence the sort.
  const std::vector<std::string> names = sorted(fs_.ListFolder(folder));
  EXPECT_EQ(names, (std::vector<std::string>{"sub", Text(u8"файл.txt")}));
  EXPECT_EQ(sorted(fs_.ListFolder(folder + "\\")), names);
  // A missing folder lists as empty rather than throwing.
  EXPECT_TRUE(fs_.ListFolder(Path("missing")).empty());

  // RemoveFolder fails while the folder holds anything and removes none of its contents.
  EXPECT_FALSE(fs_.RemoveFolder(folder));
  EXPECT_TRUE(fs_.FolderExists(folder));
  ASSERT_TRUE(fs_.DeleteFile(folder + "\\" + Text(u8"файл.txt")));
  EXPECT_TRUE(fs_.RemoveFolder(folder + "\\sub"));
  EXPECT_TRUE(fs_.RemoveFolder(folder));
  EXPECT_FALSE(fs_.FolderExists(folder));
  EXPECT_FALSE(fs_.RemoveFolder(folder));
}

TEST_F(FileSystemTest, TempFolderExistsAndEndsInASeparator) {
  const std::string temp = fs_.TempFolder();
  ASSERT_FALSE(temp.empty());
  // Either separator may end it, and it always ends in one, so callers can append a file name
  // directly.
  EXPECT_TRUE(temp.back() == '\\' || temp.back() == '/');
  EXPECT_TRUE(fs_.FolderExists(temp));
}

#ifdef _WIN32
TEST_F(FileSystemTest, SystemDriveIsFixed) {
  // C: must report fixed; the label call need only not throw.
  EXPECT_EQ(fs_.GetDriveType("C:\\"), DriveType::kFixed);
  EXPECT_NO_THROW(fs_.VolumeLabel("C:\\"));
}

TEST_F(FileSystemTest, PermissionsDoNotExist) {
  WriteFile(Path("p.txt"), "x");
  // SetPermissions reports false on Windows even for an existing file.
  EXPECT_FALSE(fs_.SetPermissions(Path("p.txt"), 0644));
}

TEST_F(FileSystemTest, BackslashAndSlashBothSeparate) {
  WriteFile(Path("mixed.txt"), "m");
  std::string slashed = Path("mixed.txt");
  // Forward slashes work as separators on Windows too.
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  EXPECT_EQ(ReadFile(slashed), "m");
}
#else
TEST_F(FileSystemTest, PosixDrivesAreFixedWithoutLabel) {
  // With no drives on POSIX, any drive letter reports fixed with an empty label.
  EXPECT_EQ(fs_.GetDriveType("A:\\"), DriveType::kFixed);
  EXPECT_EQ(fs_.VolumeLabel("A:\\"), "");
}

TEST_F(FileSystemTest, PosixPermissionsAreSetAsGiven) {
  const std::string path = Path("p.sh");
  WriteFile(path, "x");
  ASSERT_TRUE(fs_.SetPermissions(path, 0750));
  EXPECT_EQ(std::filesystem::status(dir_.path() / "p.sh").permissions(),
            static_cast<std::filesystem::perms>(0750));
  // Without the 04000 bit the mode is 0444, no write bit for anyone, which GetAttributes reports
  // as archive plus read-only.
  ASSERT_TRUE(fs_.SetPermissions(path, 04444));  // only the 0777 bits count
  EXPECT_EQ(fs_.GetAttributes(path),
            static_cast<int32_t>(kAttrArchive | kAttrReadOnly));
  // A missing file gives false.
  EXPECT_FALSE(fs_.SetPermissions(Path("missing"), 0644));
}

TEST_F(FileSystemTest, PosixBackslashesBecomeSlashes) {
  // The backslash becomes a slash, so sub.txt lands inside the test folder rather than being a
  // file whose name contains a backslash.
  WriteFile(dir_.Native() + "\\sub.txt", "b");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "sub.txt"));
}

#endif

}  // namespace
}  // namespace platform
