// The install services on POSIX systems, which have no resources in program
// files, no registry and no Start menu. Equivalents with the same results:
// resources come from files when a tool maps them, the registry is held in
// memory for the process, the platform reports version 10.0 (so nothing is
// placed in system folders, which do not exist here), and a shortcut is a
// small text file naming its target, arguments and working folder.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class NoResources : public Resources {
 public:
  std::span<const uint8_t> Find(const std::string& name,
                                const std::string&) override {
    throw EResNotFound("Resource " + name + " not found");
  }
};

// One read-only mapping of a whole file, kept until the service goes.
class Mapping {
 public:
  Mapping(void* address, std::size_t size) : address_(address), size_(size) {}
  ~Mapping() {
    if (size_ > 0) ::munmap(address_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  std::span<const uint8_t> Bytes() const {
    return {static_cast<const uint8_t*>(address_), size_};
  }

 private:
  void* address_;
  std::size_t size_;
};

class MappedResources : public Resources {
 public:
  explicit MappedResources(std::vector<ResourceFile> files) {
    for (ResourceFile& file : files) {
      paths_[{UpperAscii(file.name), UpperAscii(file.type)}] =
          std::move(file.path);
    }
  }

  std::span<const uint8_t> Find(const std::string& name,
                                const std::string& type) override {
    const std::pair<std::string, std::string> id{UpperAscii(name),
                                                 UpperAscii(type)};
    const auto mapped = mappings_.find(id);
    if (mapped != mappings_.end()) return mapped->second->Bytes();
    const auto path = paths_.find(id);
    if (path == paths_.end()) NotFound(name);
    std::string native = Cp1251ToUtf8(path->second);
    for (char& c : native) {
      if (c == '\\') c = '/';
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) NotFound(name);
    struct stat st;
    void* address = nullptr;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::size_t size = ok ? static_cast<std::size_t>(st.st_size) : 0;
    if (ok && size > 0) {
      address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (!ok || address == MAP_FAILED) NotFound(name);
    auto& mapping = mappings_[id];
    mapping = std::make_unique<Mapping>(address, size);
    return mapping->Bytes();
  }

 private:
  [[noreturn]] static void NotFound(const std::string& name) {
    throw EResNotFound("Resource " + name + " not found");
  }

  std::map<std::pair<std::string, std::string>, std::string> paths_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Mapping>>
      mappings_;
};

class PosixPlatformFacts : public PlatformFacts {
 public:
  uint32_t Version() override { return 0x0000000A; }
  std::string WindowsFolder() override { return std::string(); }
  std::string SystemFolder() override { return std::string(); }
  std::string CommonProgramsFolder() override { return std::string(); }
  LocalDate Today() override {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
};

class TextShellLinks : public ShellLinks {
 public:
  bool CreateShortcut(const std::string& target, const std::string& arguments,
                      const std::string& link_path,
                      const std::string& working_folder) override {
    const std::string text = "[Shortcut]\nTarget=" + target +
                             "\nArguments=" + arguments +
                             "\nWorkingDirectory=" + working_folder + "\n";
    try {
      auto file = SystemFileSystem().Create(link_path);
      return file->Write(text.data(), text.size()) == text.size();
    } catch (const EStreamError&) {
      // As with the shell's Save: a shortcut that cannot be written is
      // missing, and nobody is told.
      return false;
    }
  }
};

}  // namespace

std::unique_ptr<Resources> MapResourceFiles(std::vector<ResourceFile> files) {
  return std::make_unique<MappedResources>(std::move(files));
}

Resources& SystemResources() {
  static NoResources resources;
  return resources;
}

Registry& SystemRegistry() {
  static MemoryRegistry registry;
  return registry;
}

PlatformFacts& SystemPlatformFacts() {
  static PosixPlatformFacts facts;
  return facts;
}

ShellLinks& SystemShellLinks() {
  static TextShellLinks links;
  return links;
}

}  // namespace platform
