// zipx t [-q] ARCHIVE: decodes every entry and checks its CRC-32; nothing is
// written anywhere.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "extract_command.h"
#include "platform/file_system.h"
#include "unzip/zip_reader.h"
#include "zipx/progress.h"
#include "zipx/report.h"
#include "zipx/volume_set.h"

namespace zipx {
namespace {

// A file that takes every byte and keeps none.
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

// The system's files for reading the archive and its parts; everything the
// extraction would write (output files, folders, attributes, stamps,
// deletions) goes nowhere.
class TestFileSystem : public platform::ForwardingFileSystem {
 public:
  explicit TestFileSystem(platform::FileSystem& system)
      : ForwardingFileSystem(system) {}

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

int TestCommand(const std::vector<std::string>& args, ToolContext& context) {
  std::vector<std::string> operands;
  unzip::NameCodePage code_page = unzip::NameCodePage::kOem866;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operands.empty() && (a == "-q" || a == "--quiet")) {
      context.quiet = true;
    } else if (operands.empty() && a == "-O" && i + 1 < args.size()) {
      const auto page = ParseCodePageOption(args[++i], "zipx t", context);
      if (!page) return kExitUsage;
      code_page = *page;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 1 || operands[0].empty() || operands[0][0] == '-') {
    PrintText(context.err, "usage: zipx t [-q] [-O CODEPAGE] ARCHIVE\n");
    return kExitUsage;
  }
  const std::string& archive = operands[0];
  ProgressLine progress(
      context.ui, context.err,
      context.quiet ? std::nullopt : context.progress_columns);
  try {
    TestFileSystem discard(context.files);
    VolumeSetFileSystem files(discard, archive);
    unzip::ZipReader reader(files, progress);
    RunReport report(reader, files, archive, context, progress, "zipx t");
    try {
      reader.SetZipName(archive);
      reader.SetNameCodePage(code_page);
      UsePartFiles(reader, files, archive);
      reader.SetDoAll(true);
      // Nothing reaches the disk, so no existing file is ever in the way.
      reader.SetOverwriteMode(unzip::UZOverwriteMode::Always);
      reader.UnZip();
      return report.Finish("OK");
    } catch (const std::exception& e) {
      return report.Fail(e);
    }
  } catch (const std::exception& e) {
    // The volume set could not be put together.
    PrintText(context.err, std::string("zipx t: ") + e.what() + "\n");
    return kExitArchiveUnreadable;
  }
}

const RegisterCommand kRegistered("t", "[-q] [-O CODEPAGE] ARCHIVE",
                                  TestCommand);

}  // namespace
}  // namespace zipx
