#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

// The system's file services, with two things a test can arrange:
// - a full disk: FailWritesAfter(path, n) makes every file later opened or
//   created under exactly that path (the string as the caller passes it)
//   accept n bytes in all and then write short (0 bytes once n are used);
// - drive facts: SetDrive(root, type, label) makes GetDriveType and
//   VolumeLabel answer so for exactly that root (for example "A:\"); other
//   roots get the system's answers.
// Everything else goes straight to platform::SystemFileSystem().
class FakeFileSystem : public platform::FileSystem {
 public:
  FakeFileSystem();

  void FailWritesAfter(const std::string& path, std::size_t bytes) {
    write_limits_[path] = bytes;
  }
  void SetDrive(const std::string& root, platform::DriveType type,
                const std::string& label) {
    drives_[root] = {type, label};
  }

  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override;
  std::unique_ptr<platform::File> Create(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  int32_t GetAttributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool SetPermissions(const std::string& path, uint32_t mode) override;
  bool IsLink(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool ForceFolders(const std::string& path) override;
  std::string CurrentFolder() override;
  platform::DriveType GetDriveType(const std::string& root) override;
  std::string VolumeLabel(const std::string& root) override;
  bool MoveReplace(const std::string& from, const std::string& to) override {
    return system_.MoveReplace(from, to);
  }
  bool RemoveFolder(const std::string& path) override {
    return system_.RemoveFolder(path);
  }
  std::vector<std::string> ListFolder(const std::string& path) override {
    return system_.ListFolder(path);
  }
  std::string TempFolder() override { return system_.TempFolder(); }

 private:
  std::unique_ptr<platform::File> Limit(const std::string& path,
                                        std::unique_ptr<platform::File> file);

  platform::FileSystem& system_;
  std::map<std::string, std::size_t> write_limits_;
  std::map<std::string, std::pair<platform::DriveType, std::string>> drives_;
};

}  // namespace testing_support
