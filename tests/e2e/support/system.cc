/*
 * Reads and writes what a program leaves behind through plain Win32 calls. Registry values come
 * back as raw bytes with their type, and strings are written as UTF-16 with their NUL. Shortcuts
 * load through the shell's COM link object, and files and folders are read, compared, listed and
 * removed. ComScope, ScratchFolder, LockedFile and WindowsVersionSetting each make a change in the
 * constructor and undo it in the destructor. RegistryString sits on ReadRegistryValue, so the
 * Programs folder and the version setting share one read path.
 */
#include "e2e/support/system.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "e2e/support/driver.h"

namespace e2e {

namespace {

// Accepts only REG_SZ and REG_EXPAND_SZ, returning an expand string unexpanded; a missing value,
// another type or an empty string all give an empty result.
std::wstring RegistryString(HKEY root, const std::wstring& key,
                            const std::wstring& name) {
  const auto value = ReadRegistryValue(root, key, name);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) {
    return {};
  }
  // The byte count is halved rounding down, so an odd trailing byte is dropped: 7 bytes give 3
  // characters from 6 copied bytes.
  std::wstring text(value->bytes.size() / 2, L'\0');
  std::copy(value->bytes.begin(),
            value->bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * 2),
            reinterpret_cast<uint8_t*>(text.data()));
  // Cuts at the first NUL, so the stored terminator never ends up in the result: "ab" stored as 6
  // bytes copies 3 characters and keeps 2.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// COM for the calling thread while the object lives. Multithreaded: it makes
// no hidden window, so the thread can still change its desktop.
class ComScope {
 public:
  // CoUninitialize is called only after a successful CoInitializeEx; S_FALSE, for a thread already
  // in the multithreaded apartment, counts as success and is balanced too.
  ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p != nullptr) p->Release();
  }
};

}  // namespace

// Asks for the size with no buffer first, then fills a buffer of that size; the second resize
// keeps the count actually returned. Any failure, of either query, gives nullopt.
std::optional<RegistryValue> ReadRegistryValue(HKEY root,
                                               const std::wstring& key,
                                               const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  RegistryValue value;
  DWORD size = 0;
  LONG status = RegQueryValueExW(handle, name.c_str(), nullptr, &value.type,
                                 nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.bytes.resize(size);
    status = RegQueryValueExW(handle, name.c_str(), nullptr, &value.type,
                              value.bytes.data(), &size);
    value.bytes.resize(size);
  }
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// Low byte first, ending with a two-byte NUL: L"A" gives 41 00 00 00, the same bytes
// ReadRegistryValue returns for that REG_SZ, so the two can be compared directly.
std::vector<uint8_t> RegSzBytes(const std::wstring& text) {
  std::vector<uint8_t> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// For REG_SZ "A" this gives "type 1, 4 bytes: 41 00 00 00"; hex holds the space, two digits and
// the NUL.
std::string ToString(const std::optional<RegistryValue>& value) {
  if (!value) return "no value";
  std::string text = "type " + std::to_string(value->type) + ", " +
                     std::to_string(value->bytes.size()) + " bytes:";
  for (uint8_t byte : value->bytes) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02X", byte);
    text += hex;
  }
  return text;
}

// RegDeleteTreeW empties the key but leaves it in place; RegDeleteKeyW then removes the empty key.
// Both results are ignored, so a missing key is no error.
void DeleteRegistryTree(HKEY root, const std::wstring& key) {
  RegDeleteTreeW(root, key.c_str());
  RegDeleteKeyW(root, key.c_str());
}

// RegCreateKeyExW opens the key or creates it; the size passed includes the terminating NUL from
// RegSzBytes.
bool WriteRegistryString(HKEY root, const std::wstring& key,
                         const std::wstring& name, const std::wstring& text) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = RegSzBytes(text);
  const bool ok =
      RegSetValueExW(handle, name.c_str(), 0, REG_SZ, bytes.data(),
                     static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

std::optional<Shortcut> ReadShortcut(const std::wstring& path) {
  if (!FileExists(path)) return std::nullopt;
  ComScope com;
  // Declared after com, so the interfaces are released before COM is uninitialized.
  ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IShellLinkA,
                              reinterpret_cast<void**>(&link.p)))) {
    return std::nullopt;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link.p->QueryInterface(IID_IPersistFile,
                                    reinterpret_cast<void**>(&file.p))) ||
      FAILED(file.p->Load(path.c_str(), STGM_READ))) {
    return std::nullopt;
  }
  Shortcut shortcut;
  char text[MAX_PATH * 2] = {};
  // Raw path: the target as stored, not resolved against what exists now.
  link.p->GetPath(text, sizeof(text), nullptr, SLGP_RAWPATH);
  shortcut.target = text;
  // Each buffer is cleared first, so a getter that writes nothing leaves an empty field instead of
  // the previous text.
  text[0] = '\0';
  link.p->GetArguments(text, sizeof(text));
  shortcut.arguments = text;
  text[0] = '\0';
  link.p->GetWorkingDirectory(text, sizeof(text));
  shortcut.working_dir = text;
  return shortcut;
}

// Sharing read, write and delete lets a file still open in the program under test be read. An
// empty file gives an empty vector, not nullopt, and a read error mid-file returns the bytes read
// so far.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  CloseHandle(file);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path,
                    const std::vector<uint8_t>& bytes) {
  // No sharing, and CREATE_ALWAYS empties an existing file; ok only when one WriteFile wrote every
  // byte.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string CompareFiles(const std::wstring& expected,
                         const std::wstring& found) {
  const auto want = ReadFileBytes(expected);
  const auto got = ReadFileBytes(found);
  if (!want) return "the expected file " + Utf8(expected) + " is missing";
  if (!got) return Utf8(found) + " is missing";
  if (*want == *got) return {};
  // The offset is counted from the start of the expected file: when 8 identical bytes are found
  // against 10 expected, it is 8.
  const auto mismatch =
      std::mismatch(want->begin(), want->end(), got->begin(), got->end());
  return Utf8(found) + " differs from " + Utf8(expected) + ": " +
         std::to_string(got->size()) + " bytes against " +
         std::to_string(want->size()) + ", first difference at offset " +
         std::to_string(mismatch.first - want->begin());
}

// The date goes to the upper 16 bits and the time to the lower ones.
std::optional<uint32_t> DosDateTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  FILETIME local{};
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time)) {
    return std::nullopt;
  }
  return (uint32_t{date} << 16) | time;
}

// A missing folder gives no names. The sort compares character codes, so "B" comes before "a".
std::vector<std::wstring> FolderEntries(const std::wstring& path) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Trailing backslashes are trimmed but a drive root like "C:\" (3 characters) is kept, so "C:\x\"
// becomes "C:\x" before names are appended. Read-only files get their attribute cleared so
// DeleteFileW can remove them. Subfolders go first, so RemoveDirectoryW sees an empty folder;
// every failure is ignored.
void RemoveTree(const std::wstring& path) {
  std::wstring folder = path;
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  for (const auto& name : FolderEntries(folder)) {
    const std::wstring full = folder + L"\\" + name;
    if (FolderExists(full)) {
      RemoveTree(full);
    } else {
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(full.c_str());
    }
  }
  RemoveDirectoryW(folder.c_str());
}

// Leftovers of an earlier run are removed first; a failed CreateDirectoryW goes unnoticed here.
ScratchFolder::ScratchFolder(const std::wstring& path) : path_(path) {
  RemoveTree(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

// OPEN_ALWAYS creates the file when absent; on failure the handle is INVALID_HANDLE_VALUE, which
// ok() reports.
LockedFile::LockedFile(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                          nullptr, OPEN_ALWAYS, 0, nullptr)) {}

LockedFile::~LockedFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// A failed call leaves the zeroed buffer, so the result is empty.
std::wstring WindowsFolder() {
  wchar_t path[MAX_PATH] = {};
  GetWindowsDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring FontsFolder() { return WindowsFolder() + L"\\Fonts"; }

// Empty when the Programs value is missing or not a string.
std::wstring ProgramsFolder() {
  return RegistryString(
      HKEY_CURRENT_USER,
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      L"Programs");
}

// SHGetFolderPathW returns S_FALSE for a folder that does not exist yet; only S_OK counts here, so
// that also gives an empty string.
std::wstring CommonProgramsFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  if (::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr,
                         SHGFP_TYPE_CURRENT, folder) != S_OK) {
    return std::wstring();
  }
  return folder;
}

WindowsVersionSetting::WindowsVersionSetting(const std::wstring& program_name,
                                             const std::wstring& version)
    : key_(L"Software\\Wine\\AppDefaults\\" + program_name) {
  // previous_ is set whenever a Version value exists; one that is not a string is remembered as
  // empty.
  if (ReadRegistryValue(HKEY_CURRENT_USER, key_, L"Version")) {
    previous_ = RegistryString(HKEY_CURRENT_USER, key_, L"Version");
  }
  WriteRegistryString(HKEY_CURRENT_USER, key_, L"Version", version);
}

WindowsVersionSetting::~WindowsVersionSetting() {
  if (previous_) {
    WriteRegistryString(HKEY_CURRENT_USER, key_, L"Version", *previous_);
  } else {
    // With no earlier value the whole AppDefaults key for the program is deleted, along with
    // anything else stored under it.
    DeleteRegistryTree(HKEY_CURRENT_USER, key_);
  }
}

// "[+0.125] started" becomes "started". Only lines starting "[+" and holding "] " are cut. A final
// CRLF adds no empty line, a last line without one is kept, and a lone LF stays inside its line.
std::vector<std::string> LogLines(const std::wstring& path) {
  const auto bytes = ReadFileBytes(path);
  std::vector<std::string> lines;
  if (!bytes) return lines;
  const std::string text(bytes->begin(), bytes->end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const size_t cut = line.find("] ");
    if (line.rfind("[+", 0) == 0 && cut != std::string::npos) {
      line.erase(0, cut + 2);
    }
    lines.push_back(line);
    // After the last line, end equals the size, so start passes it and the loop ends.
    start = end + 2;
  }
  return lines;
}

std::string LogText(const std::wstring& path) {
  std::string text;
  for (const auto& line : LogLines(path)) text += line + "\n";
  return text;
}

}  // namespace e2e
