// The file services on Windows, through the wide-character API. Paths arrive
// in code page 1251 and are converted to UTF-16 at each call, so they behave
// the same whatever the system's ANSI code page is.

#include <windows.h>

#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"

namespace platform {
namespace {

std::wstring Wide(const std::string& path) {
  const std::u16string utf16 = Cp1251ToUtf16(path);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(const wchar_t* text) {
  return Utf16ToCp1251(
      std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// Windows refuses to write to, create over or copy onto a read-only file.
// Asked first, so that the refusal holds where the system would not make it
// (Wine running as root opens such files for writing).
bool IsReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
             FILE_ATTRIBUTE_READONLY;
}

// Gives the open file `file` the name `path`, replacing whatever has that
// name (a link itself: a rename never follows one). By the handle, which was
// opened with DELETE access, so the file needs no delete sharing: nobody else
// may rename it or rename over it while it is open. False when the system
// refuses.
using SetFileInformationByHandleFunction =
    BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

SetFileInformationByHandleFunction SetInformationByHandle() {
  return win32::ProcAddress<SetFileInformationByHandleFunction>(
      ::GetModuleHandleW(L"kernel32.dll"), "SetFileInformationByHandle");
}

bool RenameOver(HANDLE file, const std::wstring& path) {
  const auto set_information = SetInformationByHandle();
  if (set_information == nullptr) return false;
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::wstring full(needed, L'\0');
  const DWORD length =
      ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return false;
  full.resize(length);
  // The name in the system's own form, which the rename takes on every
  // version (later ones would also convert a DOS path).
  const std::wstring name = full.rfind(L"\\\\", 0) == 0
                                ? L"\\??\\UNC\\" + full.substr(2)
                                : L"\\??\\" + full;
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) +
                                    name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
  return set_information(file, FileRenameInfo, info,
                         static_cast<DWORD>(buffer.size())) != 0;
}

// A file made new under `path`, open for reading and writing; while it is
// open others may read it but neither write, delete nor rename it. An
// existing name is not opened: a file, or a link or junction someone planted
// there, which CREATE_ALWAYS would follow and write through. A new file is
// made beside it under a name nobody has and renamed over it, which replaces
// a link itself. (Wine cannot tell a link to a file from the file, and
// follows it when it deletes or opens the name, but not when a rename lands
// on it.)
HANDLE CreateReplacing(const std::wstring& path) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = ::CreateFileW(path.c_str(), kAccess, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
    return INVALID_HANDLE_VALUE;
  }
  const std::size_t cut = path.find_last_of(L"\\/");
  const std::wstring folder =
      cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
  // Before Vista there is no renaming by handle: the new file then shares
  // deletion while it is open, so that it can be renamed by its name.
  const bool by_handle = SetInformationByHandle() != nullptr;
  const DWORD share =
      by_handle ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE;
  const DWORD seed = ::GetCurrentProcessId() ^ ::GetTickCount();
  for (DWORD attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[32];
    std::swprintf(name, 32, L"~%08lx.new",
                  static_cast<unsigned long>(seed * 2654435761u + attempt));
    const std::wstring temporary = folder + name;
    handle = ::CreateFileW(temporary.c_str(), kAccess | DELETE, share, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD taken = ::GetLastError();
      if (taken == ERROR_FILE_EXISTS || taken == ERROR_ALREADY_EXISTS) {
        continue;
      }
      return INVALID_HANDLE_VALUE;
    }
    if (by_handle ? RenameOver(handle, path)
                  : ::MoveFileExW(temporary.c_str(), path.c_str(),
                                  MOVEFILE_REPLACE_EXISTING) != 0) {
      return handle;
    }
    // The name is a folder, or a file in use or read-only (or the system
    // renames no open file): nothing made.
    ::CloseHandle(handle);
    ::DeleteFileW(temporary.c_str());
    return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    // NTFS keeps an explicitly set time through later writes of the same
    // handle; Wine does not, so the stamp is set again before closing.
    if (stamp_set_ && written_since_stamp_) {
      ::SetFileTime(handle_, nullptr, nullptr, &stamp_);
    }
    ::CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::size_t Read(void* dest, std::size_t count) override {
    auto* out = static_cast<char*>(dest);
    std::size_t done = 0;
    while (done < count) {
      const DWORD chunk = static_cast<DWORD>(
          count - done > 0x40000000 ? 0x40000000 : count - done);
      DWORD got = 0;
      if (!::ReadFile(handle_, out + done, chunk, &got, nullptr) || got == 0) {
        break;
      }
      done += got;
    }
    return done;
  }

  std::size_t Write(const void* src, std::size_t count) override {
    const auto* in = static_cast<const char*>(src);
    std::size_t done = 0;
    while (done < count) {
      const DWORD chunk = static_cast<DWORD>(
          count - done > 0x40000000 ? 0x40000000 : count - done);
      DWORD put = 0;
      if (!::WriteFile(handle_, in + done, chunk, &put, nullptr) || put == 0) {
        break;
      }
      done += put;
    }
    if (done > 0) written_since_stamp_ = true;
    return done;
  }

  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                         : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                          : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!::SetFilePointerEx(handle_, distance, &result, method)) {
      throw EStreamError("Stream seek error");
    }
    return result.QuadPart;
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) {
      throw EStreamError("Stream size error");
    }
    return size.QuadPart;
  }

  // Years outside the DOS range give its first or last second.
  uint32_t GetDosStamp() override {
    FILETIME utc;
    FILETIME local;
    if (!::GetFileTime(handle_, nullptr, nullptr, &utc) ||
        !::FileTimeToLocalFileTime(&utc, &local)) {
      return 0;
    }
    WORD date = 0;
    WORD time = 0;
    if (::FileTimeToDosDateTime(&local, &date, &time)) {
      return static_cast<uint32_t>(date) << 16 | time;
    }
    SYSTEMTIME st;
    if (!::FileTimeToSystemTime(&local, &st)) return 0;
    std::tm tm = {};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    return internal::TmToDosStamp(tm);
  }

  // An invalid stamp changes nothing.
  void SetDosStamp(uint32_t stamp) override {
    FILETIME local;
    FILETIME utc;
    if (::DosDateTimeToFileTime(static_cast<WORD>(stamp >> 16),
                                static_cast<WORD>(stamp & 0xFFFF), &local) &&
        ::LocalFileTimeToFileTime(&local, &utc) &&
        ::SetFileTime(handle_, nullptr, nullptr, &utc)) {
      stamp_ = utc;
      stamp_set_ = true;
      written_since_stamp_ = false;
    }
  }

 private:
  HANDLE handle_;
  FILETIME stamp_ = {};
  bool stamp_set_ = false;
  bool written_since_stamp_ = false;
};

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    if (mode == OpenMode::kCreate) return Create(path);
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    switch (mode) {
      case OpenMode::kReadShared:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
      case OpenMode::kReadDenyWrite:
        share = FILE_SHARE_READ;
        break;
      case OpenMode::kReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        share = FILE_SHARE_READ;
        break;
      case OpenMode::kCreate:
        break;
    }
    const std::wstring wide = Wide(path);
    const HANDLE handle =
        (access & GENERIC_WRITE) != 0 && IsReadOnlyFile(wide)
            ? INVALID_HANDLE_VALUE
            : ::CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      throw EFOpenError("Cannot open file " + path);
    }
    return std::make_unique<Win32File>(handle);
  }

  std::unique_ptr<File> Create(const std::string& path) override {
    const std::wstring wide = Wide(path);
    const HANDLE handle =
        IsReadOnlyFile(wide) ? INVALID_HANDLE_VALUE : CreateReplacing(wide);
    if (handle == INVALID_HANDLE_VALUE) {
      throw EFCreateError("Cannot create file " + path);
    }
    return std::make_unique<Win32File>(handle);
  }

  bool DeleteFile(const std::string& path) override {
    return ::DeleteFileW(Wide(path).c_str()) != 0;
  }

  bool CopyFile(const std::string& from, const std::string& to) override {
    const std::wstring target = Wide(to);
    if (IsReadOnlyFile(target)) return false;
    return ::CopyFileW(Wide(from).c_str(), target.c_str(), FALSE) != 0;
  }

  // Only the DOS bits: read-only, hidden, system, directory, archive.
  int32_t GetAttributes(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<int32_t>(attributes &
                                (kAttrReadOnly | kAttrHidden | kAttrSystem |
                                 kAttrDirectory | kAttrArchive));
  }

  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    DWORD value =
        attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(Wide(path).c_str(), value) != 0;
  }

  bool IsLink(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  bool FolderExists(const std::string& path) override {
    const int32_t attributes = GetAttributes(path);
    return attributes != -1 && (attributes & kAttrDirectory) != 0;
  }

  bool CreateFolder(const std::string& path) override {
    return ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
  }

  bool ForceFolders(const std::string& path) override {
    return internal::ForceFolders(*this, path);
  }

  std::string CurrentFolder() override {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::string();
    std::wstring buffer(needed, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0 || length >= needed) return std::string();
    buffer.resize(length);
    return Narrow(buffer.c_str());
  }

  DriveType GetDriveType(const std::string& root) override {
    switch (::GetDriveTypeW(Wide(root).c_str())) {
      case DRIVE_REMOVABLE:
        return DriveType::kRemovable;
      case DRIVE_FIXED:
        return DriveType::kFixed;
      case DRIVE_REMOTE:
        return DriveType::kRemote;
      case DRIVE_CDROM:
        return DriveType::kCdRom;
      case DRIVE_RAMDISK:
        return DriveType::kRamDisk;
      default:
        return DriveType::kUnknown;
    }
  }

  // Empty when the drive has no label or cannot be asked. A label with a
  // character outside 1251 throws, as all text entering the program does.
  std::string VolumeLabel(const std::string& root) override {
    wchar_t label[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(Wide(root).c_str(), label, MAX_PATH + 1,
                                 nullptr, nullptr, nullptr, nullptr, 0)) {
      return std::string();
    }
    return Narrow(label);
  }

  bool MoveReplace(const std::string& from, const std::string& to) override {
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           0;
  }

  bool RemoveFolder(const std::string& path) override {
    return ::RemoveDirectoryW(Wide(path).c_str()) != 0;
  }

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::string pattern = path;
    if (!pattern.empty() && pattern.back() != '\\') pattern += '\\';
    WIN32_FIND_DATAW found = {};
    const HANDLE search = ::FindFirstFileW(Wide(pattern + "*").c_str(), &found);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..")
        names.push_back(Narrow(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
  }

  std::string TempFolder() override {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return std::string();
    return Narrow(buffer);
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

}  // namespace platform
