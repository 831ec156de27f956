#include "mksetup/zip_check.h"

#include <algorithm>
#include <memory>

#include "mksetup/errors.h"
#include "mksetup/install_names.h"
#include "platform/user_interface.h"
#include "unzip/zip_reader.h"

namespace mksetup {
namespace {

// Takes every byte and keeps none: the check decodes each entry and only its
// CRC-32 matters.
class DiscardFile : public platform::File {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t count) override {
    position_ += static_cast<int64_t>(count);
    size_ = std::max(size_, position_);
    return count;
  }
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
    const int64_t base = origin == platform::SeekOrigin::kBegin     ? 0
                         : origin == platform::SeekOrigin::kCurrent ? position_
                                                                    : size_;
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }
  int64_t Size() override { return size_; }
  uint32_t GetDosStamp() override { return 0; }
  void SetDosStamp(uint32_t) override {}

 private:
  int64_t position_ = 0;
  int64_t size_ = 0;
};

// Reads the archive from the real files; whatever the extraction writes goes
// nowhere.
class DiscardingFileSystem : public platform::ForwardingFileSystem {
 public:
  explicit DiscardingFileSystem(platform::FileSystem& inner)
      : ForwardingFileSystem(inner) {}
  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override {
    if (mode == platform::OpenMode::kCreate ||
        mode == platform::OpenMode::kReadWrite) {
      return std::make_unique<DiscardFile>();
    }
    return inner_.Open(path, mode);
  }
  std::unique_ptr<platform::File> Create(const std::string&) override {
    return std::make_unique<DiscardFile>();
  }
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

// Nobody to ask: a disk prompt or a dialog is cancelled.
class NoUserInterface : public platform::UserInterface {
 public:
  platform::MessageResult MessageBox(const std::string&, const std::string&,
                                     platform::MessageButtons) override {
    return platform::MessageResult::kCancel;
  }
  std::optional<std::string> OpenFileDialog(const std::string&,
                                            const std::string&,
                                            const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> FolderDialog(const std::string&) override {
    return std::nullopt;
  }
  void SetCursor(platform::Cursor) override {}
  void ProcessMessages() override {}
};

}  // namespace

std::vector<std::string> CheckReadyZip(platform::FileSystem& fs,
                                       const std::string& zip_path,
                                       install::FolderMode mode) {
  const auto fail = [&](const std::string& why) -> void {
    throw EBadInput(zip_path + ": " + why);
  };
  DiscardingFileSystem discard(fs);
  NoUserInterface ui;
  unzip::ZipReader reader(discard, ui);
  std::string fault;
  reader.OnInCompleteZip = [](unzip::IncompleteZipMode& incomplete) {
    incomplete = unzip::IncompleteZipMode::izAssumeBad;
  };
  reader.OnBadCRC = [&](uint32_t, uint32_t, int index) {
    if (!fault.empty()) return;
    const unzip::ZipHeaderInfo& e = reader.Entry(index);
    const uint16_t method = e.compression_method;
    fault = e.Directory() + e.FileName() + ": " +
            (method == 7 || method > 8
                 ? "compression method " + std::to_string(method) +
                       " is not one the setup program reads"
                 : std::string("CRC-32 wrong (damaged entry)"));
  };
  reader.OnSkippingFile = [&](unzip::SkipReason, const std::string& name, int) {
    if (fault.empty()) fault = name + ": could not be decoded";
  };
  std::vector<std::string> paths;
  try {
    reader.SetZipName(zip_path);
    reader.ReadZip();
    if (reader.Rebuilt()) fail("damaged: its directory cannot be read");
    if (reader.PartCount() != 1) fail("one part of several; join them first");
    for (int i = 0; i < reader.Count(); ++i) {
      const unzip::ZipHeaderInfo& e = reader.Entry(i);
      // A folder entry makes nothing: folders come from the files' paths.
      if (e.FileName().empty()) continue;
      const std::string path = e.Directory() + e.FileName();
      if (e.Encrypted()) {
        fail(path + ": encrypted; the setup program has no password");
      }
      paths.push_back(path);
    }
    reader.SetDoAll(true);
    reader.SetOverwriteMode(unzip::UZOverwriteMode::Always);
    reader.SetRecreateDirs(mode == install::FolderMode::kKeep);
    reader.SetDestDir("check");
    const int good = reader.UnZip();
    if (!fault.empty()) fail(fault);
    if (good != static_cast<int>(paths.size())) {
      fail(std::to_string(paths.size() - good) + " of " +
           std::to_string(paths.size()) + " entries do not decode");
    }
  } catch (const EBadInput&) {
    throw;
  } catch (const std::exception& e) {
    fail(e.what());
  }
  if (paths.empty()) fail("holds no file");
  CheckInstallNames(paths, mode, zip_path);
  return paths;
}

}  // namespace mksetup
