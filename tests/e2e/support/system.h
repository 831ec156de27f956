#pragma once

// What a program under test leaves behind, read back the way Windows code
// sees it: registry values, shortcuts, files and folders; and the settings a
// scenario runs under (the Windows version Wine reports to a program).

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> bytes;  // as stored; a REG_SZ in UTF-16 with its NUL
};
// nullopt when the key or the value does not exist.
std::optional<RegistryValue> ReadRegistryValue(HKEY root,
                                               const std::wstring& key,
                                               const std::wstring& name);
// A string value's bytes as the system stores one written with its
// terminating NUL: UTF-16, NUL included.
std::vector<uint8_t> RegSzBytes(const std::wstring& text);
std::string ToString(const std::optional<RegistryValue>& value);
// Removes a key with everything below it (no error when missing).
void DeleteRegistryTree(HKEY root, const std::wstring& key);
bool WriteRegistryString(HKEY root, const std::wstring& key,
                         const std::wstring& name, const std::wstring& text);

// A shortcut read back through IShellLinkA, as the program wrote it through
// the same interface: ANSI (code page 1251) texts.
struct Shortcut {
  std::string target;
  std::string arguments;
  std::string working_dir;
};
std::optional<Shortcut> ReadShortcut(const std::wstring& path);

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::wstring& path);

// A program log's lines without their time ("[+0.125] "), as written (UTF-8);
// none when the file is missing.
std::vector<std::string> LogLines(const std::wstring& path);
// The same lines, each ended by "\n".
std::string LogText(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path,
                    const std::vector<uint8_t>& bytes);
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// Empty when the two files hold the same bytes; otherwise what differs
// (missing file, sizes, first differing offset), for a failure message.
std::string CompareFiles(const std::wstring& expected,
                         const std::wstring& found);
// The file's last-write time as the archive's DOS date and time would give
// it (local time, 2-second steps).
std::optional<uint32_t> DosDateTime(const std::wstring& path);
// Removes a folder with everything in it (no error when missing).
void RemoveTree(const std::wstring& path);
// The names in a folder (files and folders, without "." and ".."), sorted.
std::vector<std::wstring> FolderEntries(const std::wstring& path);
// A folder made empty for a test and removed with everything in it when the
// object goes away. (Wine's folder dialog cannot preselect a folder inside
// the user's profile, where temporary folders live: scenarios that browse
// use folders like this one at the drive's root.)
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& path);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// A file kept open without sharing while the object lives, so no other
// program can open, replace or delete it.
class LockedFile {
 public:
  explicit LockedFile(const std::wstring& path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The folders the program places files in, as the running system names them.
std::wstring WindowsFolder();
std::wstring SystemFolder();
std::wstring FontsFolder();
// The current user's Start-menu Programs folder from the Shell Folders key,
// where the program makes its group.
std::wstring ProgramsFolder();
// Every user's Start-menu Programs folder, as the shell names it
// (SHGetFolderPathW, CSIDL_COMMON_PROGRAMS): where the program makes its
// group on Windows NT.
std::wstring CommonProgramsFolder();

// The Windows version Wine reports to programs of one file name
// (HKCU\Software\Wine\AppDefaults\<name>\Version: "win98", "winme", "win7"),
// while the object lives; the earlier setting comes back afterwards. Every
// scenario sets the version it needs, so a setting left by a crashed run
// cannot leak into the next.
class WindowsVersionSetting {
 public:
  WindowsVersionSetting(const std::wstring& program_name,
                        const std::wstring& version);
  ~WindowsVersionSetting();
  WindowsVersionSetting(const WindowsVersionSetting&) = delete;
  WindowsVersionSetting& operator=(const WindowsVersionSetting&) = delete;

 private:
  std::wstring key_;
  std::optional<std::wstring> previous_;
};

}  // namespace e2e
