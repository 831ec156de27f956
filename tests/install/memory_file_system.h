/*
 * A platform::FileSystem kept as a map from path to bytes, where tests stage faults by filling the
 * public sets and limits before a call and inspect files afterwards. Open and Create hand out
 * MemoryFile handles that hold only a reference back to the system and a path. Every read or write
 * therefore goes straight to the map entry and sees changes made through other handles. Paths are
 * compared as exact strings, folders exist only when listed, and most folder and attribute calls
 * return fixed answers.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace testing_support {

// Files held in memory, with the faults a disk can show: a file that will not
// open, one that cannot be created, a read or a write that stops part-way.
class MemoryFileSystem : public platform::FileSystem {
 public:
  using Bytes = std::vector<uint8_t>;

  // Keys are exact path strings, so "a.zip" and "A.ZIP" are different files.
  std::map<std::string, Bytes> files;
  // Checked only on non-create opens; a kCreate open of a listed path still succeeds.
  std::set<std::string> unopenable;
  std::set<std::string> uncreatable;
  // Per path: total bytes reads deliver before they come back short.
  std::map<std::string, std::size_t> read_limit;
  // Per path: total bytes writes accept before they come back short.
  std::map<std::string, std::size_t> write_limit;
  // Largest single read or write asked of any file: the streaming check.
  std::size_t largest_transfer = 0;
  // Folders, by their paths without a trailing backslash: only those listed
  // exist (the install tests need none). Removed only when nothing in `files`
  // or `folders` lies inside.
  std::set<std::string> folders;
  // Files a delete does not remove (held open by a running program).
  std::set<std::string> in_use;

  // kCreate goes through Create and truncates the file; any other mode needs a file that exists
  // and is not unopenable.
  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override {
    if (mode == platform::OpenMode::kCreate) return Create(path);
    if (files.count(path) == 0 || unopenable.count(path) != 0) {
      throw platform::EFOpenError("Cannot open file " + path);
    }
    return std::make_unique<MemoryFile>(*this, path);
  }
  std::unique_ptr<platform::File> Create(const std::string& path) override {
    if (uncreatable.count(path) != 0) {
      throw platform::EFCreateError("Cannot create file " + path);
    }
    // Empties an existing file or adds an empty one, so a write that later stops short leaves a
    // partial file behind.
    files[path].clear();
    return std::make_unique<MemoryFile>(*this, path);
  }
  // Returns false for a file held in use or one that is absent.
  bool DeleteFile(const std::string& path) override {
    if (in_use.count(path) != 0) return false;
    return files.erase(path) != 0;
  }
  bool CopyFile(const std::string& from, const std::string& to) override {
    if (files.count(from) == 0) return false;
    // Copies the bytes and overwrites any existing destination.
    files[to] = files[from];
    return true;
  }
  int32_t GetAttributes(const std::string& path) override {
    // Listed files report the archive attribute; anything else, a listed folder included, reports
    // -1.
    return files.count(path) != 0 ? int32_t{platform::kAttrArchive} : -1;
  }
  bool SetAttributes(const std::string&, uint32_t) override { return false; }
  bool FolderExists(const std::string& path) override {
    return folders.count(Trimmed(path)) != 0;
  }
  bool CreateFolder(const std::string&) override { return false; }
  bool ForceFolders(const std::string&) override { return false; }
  std::string CurrentFolder() override { return "C:\\"; }
  platform::DriveType GetDriveType(const std::string&) override {
    return platform::DriveType::kFixed;
  }
  std::string VolumeLabel(const std::string&) override { return ""; }
  bool MoveReplace(const std::string& from, const std::string& to) override {
    // Fails when the target is held in use; the source's in_use entry is not checked.
    if (files.count(from) == 0 || in_use.count(to) != 0) return false;
    Bytes moved = std::move(files[from]);
    files.erase(from);
    files[to] = std::move(moved);
    return true;
  }
  bool RemoveFolder(const std::string& path) override {
    const std::string folder = Trimmed(path);
    // A folder is removed only when it is listed and has no direct children among files or
    // folders.
    if (folders.count(folder) == 0 || !ListFolder(folder).empty()) return false;
    folders.erase(folder);
    return true;
  }
  std::vector<std::string> ListFolder(const std::string& path) override {
    // Lists direct children only. With path "C:\\A", the entries "C:\\A\\b.zip" and "C:\\A\\sub"
    // give "b.zip" and "sub", but "C:\\A\\sub\\c.zip" is skipped.
    const std::string prefix = Trimmed(path) + "\\";
    std::vector<std::string> names;
    auto add = [&](const std::string& item) {
      if (item.size() > prefix.size() &&
          item.compare(0, prefix.size(), prefix) == 0 &&
          item.find('\\', prefix.size()) == std::string::npos) {
        names.push_back(item.substr(prefix.size()));
      }
    };
    for (const auto& [name, bytes] : files) add(name);
    for (const std::string& folder : folders) add(folder);
    return names;
  }
  std::string TempFolder() override { return "C:\\TEMP\\"; }

 private:
  // Drops at most one trailing backslash.
  static std::string Trimmed(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
  }

  class MemoryFile : public platform::File {
   public:
    MemoryFile(MemoryFileSystem& fs, std::string path)
        : fs_(fs), path_(std::move(path)) {}
    // A read returns the bytes left after pos_, capped by count and then by read_limit minus what
    // this handle has already delivered. With a limit of 9000, reads of 8192 give 8192, then 808,
    // then 0.
    std::size_t Read(void* dest, std::size_t count) override {
      fs_.largest_transfer = std::max(fs_.largest_transfer, count);
      Bytes& data = fs_.files[path_];
      std::size_t n =
          std::min(count, data.size() - std::min(pos_, data.size()));
      auto limit = fs_.read_limit.find(path_);
      if (limit != fs_.read_limit.end()) {
        n = std::min(n, limit->second - std::min(limit->second, delivered_));
      }
      if (n > 0) std::memcpy(dest, data.data() + pos_, n);
      pos_ += n;
      delivered_ += n;
      return n;
    }
    // A write is capped the same way by write_limit. It grows the file, zero-filling any gap
    // before pos_, and returns the accepted count, which may be short.
    std::size_t Write(const void* src, std::size_t count) override {
      fs_.largest_transfer = std::max(fs_.largest_transfer, count);
      std::size_t n = count;
      auto limit = fs_.write_limit.find(path_);
      if (limit != fs_.write_limit.end()) {
        n = std::min(n, limit->second - std::min(limit->second, accepted_));
      }
      Bytes& data = fs_.files[path_];
      if (data.size() < pos_ + n) data.resize(pos_ + n);
      if (n > 0) std::memcpy(data.data() + pos_, src, n);
      pos_ += n;
      accepted_ += n;
      return n;
    }
    // kEnd is measured from the file's current size in the map.
    int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
      const int64_t base = origin == platform::SeekOrigin::kBegin ? 0
                           : origin == platform::SeekOrigin::kCurrent
                               ? static_cast<int64_t>(pos_)
                               : Size();
      pos_ = static_cast<std::size_t>(base + offset);
      return static_cast<int64_t>(pos_);
    }
    int64_t Size() override {
      return static_cast<int64_t>(fs_.files[path_].size());
    }
    // Stamps always read as 0, and setting one is ignored.
    uint32_t GetDosStamp() override { return 0; }
    void SetDosStamp(uint32_t) override {}

   private:
    MemoryFileSystem& fs_;
    std::string path_;
    std::size_t pos_ = 0;
    // The counters belong to each handle, so every new open starts the limits from zero again.
    std::size_t delivered_ = 0;
    std::size_t accepted_ = 0;
  };
};

}  // namespace testing_support
