#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform_facts.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell_links.h"
#include "platform/user_interface.h"

namespace testing_support {

// The calls the fakes below saw, one line each, in order. Paths in it have
// the trace's root replaced by "~" so expected traces read short.
class Trace {
 public:
  explicit Trace(std::string root = "") : root_(std::move(root)) {}
  void Add(const std::string& line);
  std::string Short(const std::string& path) const;
  // Whether the path lies under the root (every path does when it is empty).
  bool Inside(const std::string& path) const;
  std::vector<std::string> lines;

 private:
  std::string root_;
};

// A file system that notes every call that makes, opens, copies or deletes
// something, then passes it on. Calls that would make or change something
// outside the trace's root are noted and refused, so a test never writes
// beyond its own folder (a group folder at the drive's root, say).
class TracingFileSystem : public platform::ForwardingFileSystem {
 public:
  TracingFileSystem(platform::FileSystem& inner, Trace& trace)
      : ForwardingFileSystem(inner), trace_(trace) {}
  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override;
  std::unique_ptr<platform::File> Create(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  bool CreateFolder(const std::string& path) override;
  bool ForceFolders(const std::string& path) override;

 private:
  Trace& trace_;
};

// A user interface that notes each message box (its first line) and passes
// it on.
class TracingUserInterface : public platform::ForwardingUserInterface {
 public:
  TracingUserInterface(platform::UserInterface& inner, Trace& trace)
      : ForwardingUserInterface(inner), trace_(trace) {}
  platform::MessageResult MessageBox(const std::string& text,
                                     const std::string& caption,
                                     platform::MessageButtons buttons) override;

 private:
  Trace& trace_;
};

// Resources held in memory; names and types match without regard to case.
class FakeResources : public platform::Resources {
 public:
  explicit FakeResources(Trace* trace = nullptr) : trace_(trace) {}
  void Add(const std::string& name, const std::string& type,
           std::vector<uint8_t> bytes);
  void Clear() { items_.clear(); }
  std::span<const uint8_t> Find(const std::string& name,
                                const std::string& type) override;

 private:
  Trace* trace_;
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> items_;
};

// The registry in memory, with the faults a real one shows: creating a key
// can fail a number of times (no rights), and writes can be refused.
class FakeRegistry : public platform::MemoryRegistry {
 public:
  explicit FakeRegistry(Trace* trace = nullptr) : trace_(trace) {}
  int create_failures = 0;  // the next this many CreateKey calls fail
  bool refuse_writes = false;

  std::unique_ptr<platform::RegistryKey> CreateKey(
      platform::RegistryRoot root, const std::string& path) override;
  std::unique_ptr<platform::RegistryKey> OpenKey(
      platform::RegistryRoot root, const std::string& path) override;

 protected:
  bool AcceptWrite(const std::string& key, const std::string& name) override;
  void NoteQuery(const std::string& key, const std::string& name) override;
  void NoteOpen(const std::string& key, const std::string& path) override;

 private:
  Trace* trace_;
};

// A settable version and folders.
class FakePlatformFacts : public platform::PlatformFacts {
 public:
  explicit FakePlatformFacts(Trace* trace = nullptr) : trace_(trace) {}
  uint32_t version = 0x1DB10106;  // 6.1, as Windows 7 reports it
  std::string windows_folder = "C:\\WINDOWS";
  std::string system_folder = "C:\\WINDOWS\\SYSTEM32";
  std::string common_programs_folder;  // none, unless a test gives one
  platform::LocalDate today = {2024, 3, 7};

  uint32_t Version() override;
  std::string WindowsFolder() override;
  std::string SystemFolder() override;
  std::string CommonProgramsFolder() override;
  platform::LocalDate Today() override { return today; }

 private:
  Trace* trace_;
};

// Notes each shortcut asked for and, given a file system, writes a small file
// where the shortcut goes (silently missing when that fails, as the shell's
// Save). Can be made to fail as a missing shell-link class or interface.
class FakeShellLinks : public platform::ShellLinks {
 public:
  struct Shortcut {
    std::string target, arguments, link_path, working_folder;
    bool operator==(const Shortcut&) const = default;
  };
  FakeShellLinks(Trace* trace = nullptr, platform::FileSystem* files = nullptr)
      : trace_(trace), files_(files) {}
  bool class_available = true;
  bool interfaces_available = true;
  std::vector<Shortcut> shortcuts;

  bool CreateShortcut(const std::string& target, const std::string& arguments,
                      const std::string& link_path,
                      const std::string& working_folder) override;

 private:
  Trace* trace_;
  platform::FileSystem* files_;
};

}  // namespace testing_support
