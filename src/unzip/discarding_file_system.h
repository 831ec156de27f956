#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace unzip {

// The files for testing an archive: the archive and its parts are read from
// the inner file system; everything an extraction would write (output files,
// folders, attributes, stamps, deletions) goes nowhere, so only the entries'
// CRC-32 checks are left of it.
class DiscardingFileSystem : public platform::ForwardingFileSystem {
 public:
  explicit DiscardingFileSystem(platform::FileSystem& inner)
      : ForwardingFileSystem(inner) {}

  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override;
  std::unique_ptr<platform::File> Create(const std::string& path) override;
  bool DeleteFile(const std::string&) override { return true; }
  bool CopyFile(const std::string&, const std::string&) override {
    return false;
  }
  bool SetAttributes(const std::string&, uint32_t) override { return true; }
  bool SetPermissions(const std::string&, uint32_t) override { return true; }
  bool FolderExists(const std::string&) override { return true; }
  bool CreateFolder(const std::string&) override { return true; }
  bool ForceFolders(const std::string&) override { return true; }
};

}  // namespace unzip
