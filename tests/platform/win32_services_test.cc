// The Win32 install services against the real system (under Wine): the
// program's own resources, the registry, the platform facts and shortcuts,
// each read back through the system's own calls.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstring>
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

// Turns code page 1251 text into the wide form the W calls return, by copying each UTF-16 unit
// into a wchar_t, which holds 16 bits on Windows.
std::wstring Wide(const std::string& text) {
  const std::u16string utf16 = Cp1251ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

// Opens the file through a wide path so names in code page 1251 outside ASCII still open; a file
// that cannot be opened yields an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads the custom resource named AUTO from this test program and compares it byte for byte with
// the file named by SERVICES_TEST_RESOURCE.
TEST(Win32ResourcesTest, PayloadComesBackThroughTheLowerCaseType) {
  const std::span<const uint8_t> bytes =
      SystemResources().Find("AUTO", "custom");
  const std::vector<uint8_t> expected = FileBytes(SERVICES_TEST_RESOURCE);
  // Guards against a missing file: an empty expectation would also match an empty result.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
  // The type as stored finds the same bytes.
  EXPECT_EQ(SystemResources().Find("AUTO", "CUSTOM").data(), bytes.data());
}

// A missing name must throw EResNotFound whose message names the resource; returning normally
// reaches FAIL.
TEST(Win32ResourcesTest, MissingResourceRaisesItsMessage) {
  try {
    SystemResources().Find("MISSING", "custom");
    FAIL() << "no error";
  } catch (const EResNotFound& error) {
    EXPECT_STREQ(error.what(), "Resource MISSING not found");
  }
}

// A registry key of the test's own, removed with everything in it.
class ScratchKey {
 public:
  // Deletes the whole tree on entry as well as on exit, so values left by an interrupted earlier
  // run cannot leak into the test.
  ScratchKey(HKEY root, const wchar_t* path) : root_(root), path_(path) {
    ::RegDeleteTreeW(root_, path_.c_str());
  }
  ~ScratchKey() { ::RegDeleteTreeW(root_, path_.c_str()); }
  // Not copyable: a copy would delete the tree when it went out of scope while the original's test
  // still used the key.
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

 private:
  HKEY root_;
  std::wstring path_;
};

// Writes AppPath through the platform layer, then reads it back with the raw registry calls.
TEST(Win32RegistryTest, AppPathReadsBackAsAStringWithItsNul) {
  ScratchKey scratch(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin");
  const std::string folder = "C:\\Program Files\\Darvex\\";
  {
    // The leading backslash in this path is accepted: the raw open below finds the same key
    // without it. The enclosing block ends the wrapper's life before the raw read.
    auto key = SystemRegistry().CreateKey(RegistryRoot::kLocalMachine,
                                          "\\Software\\Quelmorin");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->SetString("AppPath", folder));
  }
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin", 0,
                            KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  wchar_t data[64] = {};
  // Buffer size in bytes, 128, as RegQueryValueExW takes it and then overwrites it with the stored
  // length.
  DWORD size = sizeof data;
  ASSERT_EQ(::RegQueryValueExW(key, L"AppPath", nullptr, &type,
                               reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The trailing backslash and the terminating NUL are stored.
  EXPECT_EQ(size, (folder.size() + 1) * sizeof(wchar_t));
  // For this 24-character folder the stored size is 25 wide characters, 50 bytes, the last of
  // which is the NUL compared here.
  EXPECT_EQ(std::wstring(data, size / sizeof(wchar_t)), Wide(folder) + L'\0');
}

// Writes the values with raw calls and reads them through the platform layer: an expandable string
// holding an embedded NUL, and a number.
TEST(Win32RegistryTest, StringsAreReadWithTheirTypeAndNotExpanded) {
  ScratchKey scratch(HKEY_CURRENT_USER, L"Software\\Quelmorin Test");
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(
                HKEY_CURRENT_USER, L"Software\\Quelmorin Test\\Shell Folders",
                0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 20 wide characters counting both NULs; sizeof counts them all, so the stored data is 40 bytes.
  const wchar_t expandable[] = L"%WINDIR%\\Start\0rest";
  ::RegSetValueExW(key, L"Programs", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(expandable),
                   sizeof expandable);
  const DWORD number = 7;
  ::RegSetValueExW(key, L"Number", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&number), sizeof number);
  ::RegCloseKey(key);

  // CreateKey on a key that already exists opens it.
  auto parent = SystemRegistry().CreateKey(RegistryRoot::kCurrentUser,
                                           "Software\\Quelmorin Test");
  ASSERT_NE(parent, nullptr);
  auto folders = parent->OpenKey("Shell Folders");
  ASSERT_NE(folders, nullptr);
  // Asked in lower case for a value stored as Programs: the lookup ignores case.
  const auto value = folders->QueryValue("programs");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, kRegExpandString);
  // QueryValue gives the raw data as 1251 bytes, both NULs included and %WINDIR% unexpanded; the
  // length 20 is passed so the embedded NUL survives the std::string constructor.
  EXPECT_EQ(value->data, std::string("%WINDIR%\\Start\0rest\0", 20));
  // ReadString stops at the first NUL and accepts the expandable type; a missing value gives
  // nullopt instead of throwing.
  EXPECT_EQ(ReadString(*folders, "Programs"), "%WINDIR%\\Start");
  EXPECT_EQ(ReadString(*folders, "Missing"), std::nullopt);
  try {
    // A number read as a string throws ERegistryException naming the value.
    ReadString(*folders, "Number");
    FAIL() << "no error";
  } catch (const ERegistryException& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Number'");
  }
  // Opening a subkey or a key path that does not exist gives nullptr rather than creating it.
  EXPECT_EQ(parent->OpenKey("No Such Key"), nullptr);
  EXPECT_EQ(SystemRegistry().OpenKey(RegistryRoot::kCurrentUser,
                                     "Software\\Quelmorin Test\\Nothing"),
            nullptr);

  // Text in code page 1251 reaches the registry as the same characters.
  const std::string cyrillic = Utf8ToCp1251("C:\\Программы\\");
  // Text converted to code page 1251 must round-trip: written wide, read back as the same 1251
  // bytes.
  EXPECT_TRUE(folders->SetString("Cyrillic", cyrillic));
  EXPECT_EQ(ReadString(*folders, "Cyrillic"), cyrillic);
}

// The values and keys an install writes and a rollback takes back, read
// through the system's own calls.
TEST(Win32RegistryTest, NumbersAndRemovalOfValuesAndEmptyKeys) {
  // ScratchKey on the parent removes Entry too when the test ends, whatever the deletions below
  // left.
  ScratchKey scratch(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin Test");
  auto key = SystemRegistry().CreateKey(RegistryRoot::kLocalMachine,
                                        "Software\\Quelmorin Test\\Entry");
  ASSERT_NE(key, nullptr);
  // Stored as REG_DWORD, so the raw read below must see the same number and type.
  EXPECT_TRUE(key->SetDword("EstimatedSize", 0x01020304));
  DWORD type = 0;
  DWORD number = 0;
  DWORD size = sizeof number;
  HKEY raw = nullptr;
  ASSERT_EQ(
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin Test\\Entry", 0,
                      KEY_READ, &raw),
      ERROR_SUCCESS);
  EXPECT_EQ(::RegQueryValueExW(raw, L"EstimatedSize", nullptr, &type,
                               reinterpret_cast<BYTE*>(&number), &size),
            ERROR_SUCCESS);
  ::RegCloseKey(raw);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number, 0x01020304u);
  // QueryValue returns the number's bytes low byte first: 0x01020304 comes back as 04 03 02 01.
  EXPECT_EQ(key->QueryValue("EstimatedSize"),
            (RegistryValue{kRegDword, std::string("\x04\x03\x02\x01", 4)}));

  // A key with a value, or with a subkey, stays.
  EXPECT_FALSE(SystemRegistry().DeleteKey(RegistryRoot::kLocalMachine,
                                          "Software\\Quelmorin Test\\Entry"));
  EXPECT_TRUE(key->DeleteValue("EstimatedSize"));
  // A second removal of the same value reports false.
  EXPECT_FALSE(key->DeleteValue("EstimatedSize"));
  EXPECT_FALSE(SystemRegistry().DeleteKey(RegistryRoot::kLocalMachine,
                                          "Software\\Quelmorin Test"));
  // Drops the wrapper's handle on Entry before the key is removed.
  key.reset();
  // With its value gone Entry is empty and goes; the leading backslash is accepted here as well.
  EXPECT_TRUE(SystemRegistry().DeleteKey(RegistryRoot::kLocalMachine,
                                         "\\Software\\Quelmorin Test\\Entry"));
  EXPECT_EQ(SystemRegistry().OpenKey(RegistryRoot::kLocalMachine,
                                     "Software\\Quelmorin Test\\Entry"),
            nullptr);
  EXPECT_TRUE(SystemRegistry().DeleteKey(RegistryRoot::kLocalMachine,
                                         "Software\\Quelmorin Test"));
  // Deleting a key that no longer exists reports false.
  EXPECT_FALSE(SystemRegistry().DeleteKey(RegistryRoot::kLocalMachine,
                                          "Software\\Quelmorin Test"));
}

// The folder must equal what SHGetFolderPathW gives for the common Programs folder, without a
// trailing backslash.
TEST(Win32PlatformFactsTest, CommonProgramsFolderAndToday) {
  wchar_t common[MAX_PATH] = {};
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr,
                               SHGFP_TYPE_CURRENT, common),
            S_OK);
  const std::string folder = SystemPlatformFacts().CommonProgramsFolder();
  EXPECT_EQ(Wide(folder), common);
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '\\');
  // Asked between two readings of the system's clock: one of their days.
  SYSTEMTIME before = {};
  SYSTEMTIME after = {};
  ::GetLocalTime(&before);
  // Taken between two clock readings, so a midnight passing between them still leaves one matching
  // day.
  const LocalDate today = SystemPlatformFacts().Today();
  ::GetLocalTime(&after);
  // Keeps only year, month and day; the time of day is dropped.
  const auto day = [](const SYSTEMTIME& t) {
    return LocalDate{t.wYear, t.wMonth, t.wDay};
  };
  EXPECT_TRUE(today == day(before) || today == day(after));
}

// The platform's Windows and system folders must equal what GetWindowsDirectoryW and
// GetSystemDirectoryW give, with no trailing backslash.
TEST(Win32PlatformFactsTest, FoldersComeWholeWithoutTrailingBackslash) {
  wchar_t windows[MAX_PATH] = {};
  wchar_t system[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  ::GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(Wide(SystemPlatformFacts().WindowsFolder()), windows);
  EXPECT_EQ(Wide(SystemPlatformFacts().SystemFolder()), system);
  EXPECT_NE(SystemPlatformFacts().WindowsFolder().back(), '\\');
}

// Starts the version probe under a Windows version setting of Wine's (per
// program, in this prefix) and returns what the platform layer reported.
uint32_t ProbeVersion(const wchar_t* setting) {
  // Wine reads a per-program Windows version from this key under the program's file name;
  // ScratchKey removes it when the probe is done.
  const wchar_t* const key_path =
      L"Software\\Wine\\AppDefaults\\version_probe.exe";
  ScratchKey scratch(HKEY_CURRENT_USER, key_path);
  HKEY key = nullptr;
  // Creates the key, then stores the setting as REG_SZ sized in bytes with its NUL: for win98, (5
  // + 1) * 2 = 12.
  EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, L"Version", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(setting),
                   static_cast<DWORD>((std::wcslen(setting) + 1) * 2));
  ::RegCloseKey(key);

  // The probe is looked for next to this test program.
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring probe =
      std::filesystem::path(self).parent_path() / L"version_probe.exe";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The command line holds the quoted path; CreateProcessW may write into that buffer, hence the
  // non-const data().
  std::wstring command = L"\"" + probe + L"\"";
  if (!::CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "version_probe.exe did not start";
    // 0 matches no row of the table, so a probe that did not start also fails the comparison.
    return 0;
  }
  // Waits up to 60 seconds; the exit code is the version word the probe reported.
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

// Each Wine setting with the version word the probe must report; bit 0x800 is expected set in the
// first two rows and clear in the win7 row.
TEST(Win32PlatformFactsTest, VersionBit0x800OnlyUnder410And490) {
  struct Row {
    const wchar_t* setting;
    uint32_t version;
  };
  for (const Row& row : {Row{L"win98", 0xC0000A04}, Row{L"winme", 0xC0005A04},
                         Row{L"win7", 0x1DB10106}}) {
    // The trace shows the setting in narrow text, converted through std::filesystem::path.
    SCOPED_TRACE(std::filesystem::path(row.setting).string());
    const uint32_t version = ProbeVersion(row.setting);
    EXPECT_EQ(version, row.version);
    EXPECT_EQ((version & 0x800) != 0, row.version != 0x1DB10106);
  }
}

// A shortcut read back through the interfaces the system offers.
struct LinkFacts {
  // Each field as the shell link interface returns it, in ANSI text.
  std::string path, arguments, working_folder;
};

// Needs COM started on this thread. Creates the ANSI shell link object, loads the file through
// IPersistFile with a wide path, and reads path, arguments and working folder; any failure is
// reported and leaves the fields empty.
LinkFacts ReadLink(const std::string& link_path) {
  LinkFacts facts;
  IShellLinkA* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
    ADD_FAILURE() << "no shell link";
    return facts;
  }
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (file != nullptr && SUCCEEDED(file->Load(Wide(link_path).c_str(), 0))) {
    char text[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the path as stored, without expanding environment strings.
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    facts.path = text;
    // Cleared between calls so a call that writes nothing does not leave the previous field's text
    // behind.
    text[0] = '\0';
    link->GetArguments(text, MAX_PATH);
    facts.arguments = text;
    text[0] = '\0';
    link->GetWorkingDirectory(text, MAX_PATH);
    facts.working_folder = text;
  } else {
    ADD_FAILURE() << "shortcut did not load: " << link_path;
  }
  // Both interfaces are released, the persist one only if QueryInterface gave it.
  if (file != nullptr) file->Release();
  link->Release();
  return facts;
}

// Starts COM on this thread for its lifetime; it must be declared before any shell link work in
// the test.
class ComForTest {
 public:
  ComForTest() { ::CoInitialize(nullptr); }
  ~ComForTest() { ::CoUninitialize(); }
  ComForTest(const ComForTest&) = delete;
  ComForTest& operator=(const ComForTest&) = delete;
};

TEST(Win32ShellLinksTest, ShortcutReadsBackThroughIShellLinkA) {
  ComForTest com;
  testing_support::TempDir temp;
  // Destination folder with its trailing backslash, in the form the working folder is expected
  // back.
  const std::string dest = temp.Native() + "\\";
  std::filesystem::create_directories(temp.path() / "Darvex");
  const std::string targets[] = {dest + "Darvex.exe",
                                 // Beyond ASCII: 1251 in, 1251 back (the
                                 // prefix's ANSI code page).
                                 dest + Utf8ToCp1251("Прочти.txt")};
  int n = 0;
  for (const std::string& target : targets) {
    // Each target exists as a one-byte file before its shortcut is made.
    std::ofstream(std::filesystem::path(Wide(target))) << "x";
    // Shortcuts go to Darvex\0.lnk and Darvex\1.lnk.
    const std::string link = dest + "Darvex\\" + std::to_string(n++) + ".lnk";
    SystemShellLinks().CreateShortcut(target, "", link, dest);
    const std::vector<uint8_t> bytes = FileBytes(link);
    // The written file must hold at least 4 bytes and start with 0x4C.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0x4C);
    const LinkFacts facts = ReadLink(link);
    // The target comes back unchanged, 1251 bytes included, with empty arguments and the
    // destination as working folder.
    EXPECT_EQ(facts.path, target);
    EXPECT_EQ(facts.arguments, "");
    EXPECT_EQ(facts.working_folder, dest);
  }
  // Without its group folder the shortcut is simply not written.
  SystemShellLinks().CreateShortcut(targets[0], "", dest + "None\\x.lnk", dest);
  // CreateShortcut does not create the missing folder, and by returning normally it shows it does
  // not throw either.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "None"));
}

}  // namespace
}  // namespace platform
