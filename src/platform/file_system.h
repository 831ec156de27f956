#pragma once

#ifdef _WIN32
// <windows.h> renames some of this layer's names by macro (DeleteFile,
// CopyFile, GetDriveType). Taken in here first, it renames them the same way in
// every translation unit, so the headers may be included in any order with it.
#include <windows.h>
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Open modes as the callers name them; the numeric values are the ones the
// callers pass around, so they stay fixed.
enum class OpenMode : uint16_t {
  kReadShared = 0x0000,     // read, compatibility sharing
  kReadDenyWrite = 0x0020,  // read, others may read but not write
  kReadWrite = 0x0002,      // read and write, others may read
  kCreate = 0xFFFF,         // create, or truncate an existing file, for writing
};

enum class SeekOrigin : int { kBegin = 0, kCurrent = 1, kEnd = 2 };

// DOS attribute bits.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

enum class DriveType {
  kUnknown,
  kRemovable,
  kFixed,
  kRemote,
  kCdRom,
  kRamDisk
};

// An open file. Paths and names everywhere in this layer are code page 1251.
class File {
 public:
  virtual ~File() = default;
  // Returns the bytes delivered; fewer than asked only at the end of the file
  // (or on a read error).
  virtual std::size_t Read(void* dest, std::size_t count) = 0;
  // Returns the bytes written; fewer than asked means the write failed (a full
  // disk, for example).
  virtual std::size_t Write(const void* src, std::size_t count) = 0;
  // Returns the new position; throws EStreamError when the system refuses.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  // Last-write stamp in DOS form (time in the low 16 bits, date in the high),
  // local time.
  virtual uint32_t GetDosStamp() = 0;
  virtual void SetDosStamp(uint32_t stamp) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Throws EFOpenError "Cannot open file <path>" when the file cannot be
  // opened. kCreate throws EFCreateError "Cannot create file <path>" instead.
  virtual std::unique_ptr<File> Open(const std::string& path,
                                     OpenMode mode) = 0;
  // Creates or truncates; throws EFCreateError "Cannot create file <path>".
  virtual std::unique_ptr<File> Create(const std::string& path) = 0;

  // False when nothing was deleted.
  virtual bool DeleteFile(const std::string& path) = 0;
  // Replaces an existing target; false means nothing was copied.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;

  // DOS attribute bits, or -1 when the path does not exist.
  virtual int32_t GetAttributes(const std::string& path) = 0;
  virtual bool SetAttributes(const std::string& path, uint32_t attributes) = 0;
  // The permission bits of a POSIX file mode (0777 at most: never set-user-id,
  // set-group-id or sticky). False where the system has no such modes, as on
  // Windows, or when the path does not exist.
  virtual bool SetPermissions(const std::string& path, uint32_t mode) {
    (void)path;
    (void)mode;
    return false;
  }

  // The name itself is a symbolic link or a junction (not followed). False
  // where the system cannot tell: Wine shows a link to a file as the file.
  virtual bool IsLink(const std::string& path) {
    (void)path;
    return false;
  }

  // Attribute 16 set: the path names an existing folder.
  virtual bool FolderExists(const std::string& path) = 0;
  // One folder level; false when it could not be made (it exists already, or
  // its parent is missing).
  virtual bool CreateFolder(const std::string& path) = 0;
  // Every missing level; true when the folder exists afterwards.
  virtual bool ForceFolders(const std::string& path) = 0;
  virtual std::string CurrentFolder() = 0;

  // Drive facts for a root such as "A:\"; on systems without drive letters
  // every path is on a fixed drive with an empty label.
  virtual DriveType GetDriveType(const std::string& root) = 0;
  virtual std::string VolumeLabel(const std::string& root) = 0;

  // Removal and replacement (the install record and the uninstaller). The
  // defaults answer as a system without these services would.
  // Renames `from` to `to`, replacing an existing `to` in one step, written
  // through to the disk before it returns; false when nothing was moved.
  virtual bool MoveReplace(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return false;
  }
  // Removes a folder only when it is empty; false when it stays.
  virtual bool RemoveFolder(const std::string& path) {
    (void)path;
    return false;
  }
  // The names (not paths) of a folder's files and subfolders, "." and ".."
  // left out; empty when the folder is missing or empty.
  virtual std::vector<std::string> ListFolder(const std::string& path) {
    (void)path;
    return {};
  }
  // The user's temporary folder, ending in a backslash (a slash on POSIX);
  // empty when none can be had.
  virtual std::string TempFolder() { return std::string(); }
};

// A file system that passes every call on to another: the base of one that
// watches or limits some calls and leaves the others as they are.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    return inner_.Open(path, mode);
  }
  std::unique_ptr<File> Create(const std::string& path) override {
    return inner_.Create(path);
  }
  bool DeleteFile(const std::string& path) override {
    return inner_.DeleteFile(path);
  }
  bool CopyFile(const std::string& from, const std::string& to) override {
    return inner_.CopyFile(from, to);
  }
  int32_t GetAttributes(const std::string& path) override {
    return inner_.GetAttributes(path);
  }
  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  bool SetPermissions(const std::string& path, uint32_t mode) override {
    return inner_.SetPermissions(path, mode);
  }
  bool IsLink(const std::string& path) override { return inner_.IsLink(path); }
  bool FolderExists(const std::string& path) override {
    return inner_.FolderExists(path);
  }
  bool CreateFolder(const std::string& path) override {
    return inner_.CreateFolder(path);
  }
  bool ForceFolders(const std::string& path) override {
    return inner_.ForceFolders(path);
  }
  std::string CurrentFolder() override { return inner_.CurrentFolder(); }
  DriveType GetDriveType(const std::string& root) override {
    return inner_.GetDriveType(root);
  }
  std::string VolumeLabel(const std::string& root) override {
    return inner_.VolumeLabel(root);
  }
  bool MoveReplace(const std::string& from, const std::string& to) override {
    return inner_.MoveReplace(from, to);
  }
  bool RemoveFolder(const std::string& path) override {
    return inner_.RemoveFolder(path);
  }
  std::vector<std::string> ListFolder(const std::string& path) override {
    return inner_.ListFolder(path);
  }
  std::string TempFolder() override { return inner_.TempFolder(); }

 protected:
  FileSystem& inner_;
};

}  // namespace platform
