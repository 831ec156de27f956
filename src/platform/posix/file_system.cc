// The file services on POSIX systems. Paths arrive in code page 1251 with
// either separator; they reach the system as UTF-8 with "/" separators.
// Windows semantics that callers rely on are kept where POSIX differs:
// - the DOS read-only bit is the absence of every write permission bit, and it
//   is honoured even for root: a write-open, a create over, a copy onto or a
//   delete of a read-only file fails, as on Windows;
// - a regular file reports the archive bit, a folder the directory bit; the
//   hidden and system bits are not kept;
// - a last-write stamp set through an open file stays when the file is
//   written afterwards through the same handle (as NTFS keeps an explicitly
//   set time), so it is applied again when the file is closed;
// - sharing modes have no equivalent and are not enforced.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::string NativePath(const std::string& path) {
  std::string utf8 = Cp1251ToUtf8(path);
  for (char& c : utf8) {
    if (c == '\\') c = '/';
  }
  return utf8;
}

bool IsReadOnlyMode(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// True when the path names an existing regular file without write bits.
bool IsReadOnlyFile(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         IsReadOnlyMode(st.st_mode);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (stamp_set_ && written_since_stamp_) ApplyStamp();
    ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t Read(void* dest, std::size_t count) override {
    auto* out = static_cast<char*>(dest);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd_, out + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  std::size_t Write(const void* src, std::size_t count) override {
    const auto* in = static_cast<const char*>(src);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_, in + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done > 0) written_since_stamp_ = true;
    return done;
  }

  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                       : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                        : SEEK_END;
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result < 0) throw EStreamError("Stream seek error");
    return result;
  }

  int64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw EStreamError("Stream size error");
    return st.st_size;
  }

  uint32_t GetDosStamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    const time_t t = st.st_mtim.tv_sec;
    std::tm tm;
    if (::localtime_r(&t, &tm) == nullptr) return 0;
    return internal::TmToDosStamp(tm);
  }

  // An invalid stamp (month 13, say) changes nothing, as on Windows.
  void SetDosStamp(uint32_t stamp) override {
    // mktime looks at the time-zone file on every call, while the entries of
    // one archive mostly share a few stamps: the last one is remembered.
    static thread_local uint32_t last_stamp = 0;
    static thread_local time_t last_time = static_cast<time_t>(-1);
    time_t t = last_time;
    if (stamp != last_stamp || t == static_cast<time_t>(-1)) {
      std::tm tm;
      if (!internal::DosStampToTm(stamp, tm)) return;
      t = std::mktime(&tm);
      if (t == static_cast<time_t>(-1)) return;
      last_stamp = stamp;
      last_time = t;
    }
    stamp_time_ = t;
    stamp_set_ = true;
    written_since_stamp_ = false;
    ApplyStamp();
  }

 private:
  void ApplyStamp() {
    // futimens is utimensat on the open descriptor; the access time stays.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = stamp_time_;
    times[1].tv_nsec = 0;
    ::futimens(fd_, times);
    written_since_stamp_ = false;
  }

  int fd_;
  bool stamp_set_ = false;
  bool written_since_stamp_ = false;
  time_t stamp_time_ = 0;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    if (mode == OpenMode::kCreate) return Create(path);
    const std::string native = NativePath(path);
    const bool write = mode == OpenMode::kReadWrite;
    if (write && IsReadOnlyFile(native)) {
      throw EFOpenError("Cannot open file " + path);
    }
    const int fd = OpenRetrying(native.c_str(), write ? O_RDWR : O_RDONLY);
    if (fd < 0) throw EFOpenError("Cannot open file " + path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw EFOpenError("Cannot open file " + path);
    }
    return std::make_unique<PosixFile>(fd);
  }

  std::unique_ptr<File> Create(const std::string& path) override {
    const std::string native = NativePath(path);
    // A name not yet taken is created at once; only an existing file needs
    // the read-only test before it is truncated.
    int fd = OpenRetrying(native.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
      if (IsReadOnlyFile(native)) {
        throw EFCreateError("Cannot create file " + path);
      }
      // A symbolic link of that name is replaced, never written through: it
      // goes (unlink removes the link itself) and the file is made new.
      struct stat st;
      if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (::unlink(native.c_str()) == 0) {
          fd = OpenRetrying(native.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        }
      } else {
        // O_NOFOLLOW: a link put in its place meanwhile fails the create.
        fd = OpenRetrying(native.c_str(),
                          O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
      }
    }
    if (fd < 0) throw EFCreateError("Cannot create file " + path);
    return std::make_unique<PosixFile>(fd);
  }

  bool DeleteFile(const std::string& path) override {
    const std::string native = NativePath(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) return false;
    return ::unlink(native.c_str()) == 0;
  }

  bool CopyFile(const std::string& from, const std::string& to) override {
    const std::string source_path = NativePath(from);
    const std::string target_path = NativePath(to);
    const int in = OpenRetrying(source_path.c_str(), O_RDONLY);
    if (in < 0) return false;
    struct stat source;
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode) ||
        IsReadOnlyFile(target_path)) {
      ::close(in);
      return false;
    }
    // Not truncated yet: first make sure the target is not the source itself.
    const int out = OpenRetrying(target_path.c_str(), O_WRONLY | O_CREAT,
                                 source.st_mode & 07777);
    if (out < 0) {
      ::close(in);
      return false;
    }
    struct stat target;
    bool ok =
        ::fstat(out, &target) == 0 && S_ISREG(target.st_mode) &&
        !(target.st_dev == source.st_dev && target.st_ino == source.st_ino) &&
        ::ftruncate(out, 0) == 0;
    char buffer[65536];
    while (ok) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      for (ssize_t written = 0; ok && written < n;) {
        const ssize_t w = ::write(out, buffer + written,
                                  static_cast<std::size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
          ok = false;
        else
          written += w;
      }
    }
    if (ok) {
      // Windows copies the attributes and the last-write time along.
      ::fchmod(out, source.st_mode & 07777);
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = source.st_mtim;
      ::futimens(out, times);
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    return ok;
  }

  int32_t GetAttributes(const std::string& path) override {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return -1;
    int32_t attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (IsReadOnlyMode(st.st_mode)) attributes |= kAttrReadOnly;
    return attributes;
  }

  // Only the read-only bit has a POSIX form: clearing it gives the owner
  // write permission back.
  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    const std::string native = NativePath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
      mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else if (IsReadOnlyMode(mode)) {
      mode |= S_IWUSR;
    }
    return ::chmod(native.c_str(), mode) == 0;
  }

  bool SetPermissions(const std::string& path, uint32_t mode) override {
    return ::chmod(NativePath(path).c_str(),
                   static_cast<mode_t>(mode & 0777)) == 0;
  }

  bool IsLink(const std::string& path) override {
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool FolderExists(const std::string& path) override {
    const int32_t attributes = GetAttributes(path);
    return attributes != -1 && (attributes & kAttrDirectory) != 0;
  }

  bool CreateFolder(const std::string& path) override {
    return ::mkdir(NativePath(path).c_str(), 0777) == 0;
  }

  bool ForceFolders(const std::string& path) override {
    return internal::ForceFolders(*this, path);
  }

  std::string CurrentFolder() override {
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return std::string();
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return Utf8ToCp1251(buffer);
  }

  DriveType GetDriveType(const std::string&) override {
    return DriveType::kFixed;
  }
  std::string VolumeLabel(const std::string&) override { return std::string(); }

  // rename() replaces the target in one step; the folder is synced so that
  // the new name is on the disk before this returns, as write-through asks.
  bool MoveReplace(const std::string& from, const std::string& to) override {
    const std::string target = NativePath(to);
    if (::rename(NativePath(from).c_str(), target.c_str()) != 0) return false;
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    return true;
  }

  bool RemoveFolder(const std::string& path) override {
    return ::rmdir(NativePath(path).c_str()) == 0;
  }

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(NativePath(path).c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // A name that is not 1251 text is still named, byte for byte: leaving
      // it out would call a folder empty that is not.
      try {
        names.push_back(Utf8ToCp1251(name));
      } catch (const Exception&) {
        names.push_back(name);
      }
    }
    ::closedir(dir);
    return names;
  }

  std::string TempFolder() override {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    if (folder.back() != '/') folder += '/';
    return Utf8ToCp1251(folder);
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace platform
