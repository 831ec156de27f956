/*
 * A test file system that forwards every call to the real platform one, except that files opened
 * or created at chosen paths get a write budget and chosen drive roots report a set type and
 * label. write_limits_ maps a path to its budget; drives_ maps a root to a pair of type and label.
 * The budget lives in each wrapper, so every Open or Create of a limited path starts with the full
 * budget again.
 */
#include "fakes/fake_file_system.h"

#include <algorithm>

#include "platform/platform.h"

namespace testing_support {
namespace {

// A file whose writes stop after a budget of bytes, as on a full disk.
class ShortWriteFile : public platform::File {
 public:
  // Takes ownership of the wrapped file; budget_ counts the bytes still allowed across all writes
  // on this handle.
  ShortWriteFile(std::unique_ptr<platform::File> file, std::size_t budget)
      : file_(std::move(file)), budget_(budget) {}
  std::size_t Read(void* dest, std::size_t count) override {
    return file_->Read(dest, count);
  }
  std::size_t Write(const void* src, std::size_t count) override {
    // Example: budget 10, two writes of 6: the first passes 6 and leaves 4, the second passes only
    // 4, and every later write returns 0 without reaching the inner file, the short count a full
    // disk gives.
    const std::size_t allowed = std::min(count, budget_);
    const std::size_t written = allowed > 0 ? file_->Write(src, allowed) : 0;
    // Subtracts what the inner file actually wrote, so a short inner write keeps the rest of the
    // budget.
    budget_ -= written;
    return written;
  }
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
    return file_->Seek(offset, origin);
  }
  int64_t Size() override { return file_->Size(); }
  uint32_t GetDosStamp() override { return file_->GetDosStamp(); }
  void SetDosStamp(uint32_t stamp) override { file_->SetDosStamp(stamp); }

 private:
  std::unique_ptr<platform::File> file_;
  std::size_t budget_;
};

}  // namespace

FakeFileSystem::FakeFileSystem() : system_(platform::SystemFileSystem()) {}

std::unique_ptr<platform::File> FakeFileSystem::Limit(
    const std::string& path, std::unique_ptr<platform::File> file) {
  // Paths match as exact strings, so another spelling of the same file gets no limit.
  const auto limit = write_limits_.find(path);
  if (limit == write_limits_.end()) return file;
  return std::make_unique<ShortWriteFile>(std::move(file), limit->second);
}

std::unique_ptr<platform::File> FakeFileSystem::Open(const std::string& path,
                                                     platform::OpenMode mode) {
  return Limit(path, system_.Open(path, mode));
}
std::unique_ptr<platform::File> FakeFileSystem::Create(
    const std::string& path) {
  return Limit(path, system_.Create(path));
}
bool FakeFileSystem::DeleteFile(const std::string& path) {
  return system_.DeleteFile(path);
}
bool FakeFileSystem::CopyFile(const std::string& from, const std::string& to) {
  return system_.CopyFile(from, to);
}
int32_t FakeFileSystem::GetAttributes(const std::string& path) {
  return system_.GetAttributes(path);
}
bool FakeFileSystem::SetAttributes(const std::string& path,
                                   uint32_t attributes) {
  return system_.SetAttributes(path, attributes);
}
bool FakeFileSystem::SetPermissions(const std::string& path, uint32_t mode) {
  return system_.SetPermissions(path, mode);
}
bool FakeFileSystem::IsLink(const std::string& path) {
  return system_.IsLink(path);
}
bool FakeFileSystem::FolderExists(const std::string& path) {
  return system_.FolderExists(path);
}
bool FakeFileSystem::CreateFolder(const std::string& path) {
  return system_.CreateFolder(path);
}
bool FakeFileSystem::ForceFolders(const std::string& path) {
  return system_.ForceFolders(path);
}
std::string FakeFileSystem::CurrentFolder() { return system_.CurrentFolder(); }

// A root listed in drives_ answers from its stored pair; VolumeLabel below reads the label from
// the same entry.
platform::DriveType FakeFileSystem::GetDriveType(const std::string& root) {
  const auto drive = drives_.find(root);
  return drive != drives_.end() ? drive->second.first
                                : system_.GetDriveType(root);
}
std::string FakeFileSystem::VolumeLabel(const std::string& root) {
  const auto drive = drives_.find(root);
  return drive != drives_.end() ? drive->second.second
                                : system_.VolumeLabel(root);
}

}  // namespace testing_support
