/*
 * Test doubles for the platform services. Tracing wrappers add one line per file-system or
 * message-box call to a shared Trace and then pass the call to an inner object. In-memory fakes
 * for resources, registry, platform facts and shell links record into an optional Trace pointer.
 * Paths are shortened with Trace::Short, so a path under the root reads as "~" plus the rest.
 * Before any call that creates or changes something, the tracing file system checks Trace::Inside
 * and refuses paths outside the root. Because every fake appends to the same Trace in call order,
 * a test can compare one ordered list.
 */
#include "fakes/fake_services.h"

#include <initializer_list>
#include <string_view>

#include "platform/errors.h"

namespace testing_support {
namespace {

// Only ASCII a to z are folded, byte by byte, and bytes above 127 stay as they are, so case-blind
// matching in FakeResources holds only for ASCII letters.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Appended piece by piece: mingw's g++ 12 at -O3 warns falsely (-Wrestrict)
// about a literal added to a string.
std::string Line(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (const std::string_view part : parts) line.append(part);
  return line;
}

// Lets fakes built with the null default Trace run without recording anything.
void Note(Trace* trace, const std::string& line) {
  if (trace != nullptr) trace->Add(line);
}

// Every root other than kLocalMachine is written as HKCU.
const char* RootName(platform::RegistryRoot root) {
  return root == platform::RegistryRoot::kLocalMachine ? "HKLM" : "HKCU";
}

}  // namespace

void Trace::Add(const std::string& line) { lines.push_back(line); }

std::string Trace::Short(const std::string& path) const {
  // The root is matched as a character prefix, so with root "C:\T" the path "C:\T\a.txt" becomes
  // "~\a.txt".
  if (!root_.empty() && path.compare(0, root_.size(), root_) == 0) {
    return Line({"~", std::string_view(path).substr(root_.size())});
  }
  return path;
}

bool Trace::Inside(const std::string& path) const {
  // An empty root accepts every path, so a Trace built without a root turns off all refusals in
  // TracingFileSystem.
  return root_.empty() || path.compare(0, root_.size(), root_) == 0;
}

std::unique_ptr<platform::File> TracingFileSystem::Open(
    const std::string& path, platform::OpenMode mode) {
  // The line is recorded before the check, so a refused call still appears in the trace.
  trace_.Add(Line({"Open ", trace_.Short(path)}));
  // Only kCreate opens are bounded by the root, and opens in other modes pass through. The error
  // text carries the full path, not the shortened one.
  if (mode == platform::OpenMode::kCreate && !trace_.Inside(path)) {
    throw platform::EFCreateError(Line({"Cannot create file ", path}));
  }
  return inner_.Open(path, mode);
}
std::unique_ptr<platform::File> TracingFileSystem::Create(
    const std::string& path) {
  trace_.Add(Line({"Create ", trace_.Short(path)}));
  if (!trace_.Inside(path)) {
    throw platform::EFCreateError(Line({"Cannot create file ", path}));
  }
  return inner_.Create(path);
}
bool TracingFileSystem::DeleteFile(const std::string& path) {
  trace_.Add(Line({"DeleteFile ", trace_.Short(path)}));
  // Outside the root this returns false without calling the inner object, whereas Open and Create
  // throw. The same pattern follows in CreateFolder and ForceFolders.
  return trace_.Inside(path) && inner_.DeleteFile(path);
}
bool TracingFileSystem::CopyFile(const std::string& from,
                                 const std::string& to) {
  trace_.Add(Line({"CopyFile ", trace_.Short(from), " ", trace_.Short(to)}));
  // Only the destination must lie inside the root, so copying in from elsewhere, such as a
  // fixture, is allowed.
  return trace_.Inside(to) && inner_.CopyFile(from, to);
}
bool TracingFileSystem::CreateFolder(const std::string& path) {
  trace_.Add(Line({"CreateFolder ", trace_.Short(path)}));
  return trace_.Inside(path) && inner_.CreateFolder(path);
}
bool TracingFileSystem::ForceFolders(const std::string& path) {
  trace_.Add(Line({"ForceFolders ", trace_.Short(path)}));
  return trace_.Inside(path) && inner_.ForceFolders(path);
}

platform::MessageResult TracingUserInterface::MessageBox(
    const std::string& text, const std::string& caption,
    platform::MessageButtons buttons) {
  // The text is kept up to the first carriage return. With none, find gives npos and substr keeps
  // the whole text.
  trace_.Add(
      Line({"MessageBox ", std::string_view(text).substr(0, text.find('\r'))}));
  return inner_.MessageBox(text, caption, buttons);
}

void FakeResources::Add(const std::string& name, const std::string& type,
                        std::vector<uint8_t> bytes) {
  // Keys are upper-cased, so a later Add of the same name and type in any case replaces the
  // earlier bytes.
  items_[{Upper(name), Upper(type)}] = std::move(bytes);
}

std::span<const uint8_t> FakeResources::Find(const std::string& name,
                                             const std::string& type) {
  Note(trace_, Line({"FindResource ", name, " ", type}));
  const auto item = items_.find({Upper(name), Upper(type)});
  if (item == items_.end()) {
    throw platform::EResNotFound(Line({"Resource ", name, " not found"}));
  }
  // The span points into the stored vector, so it stays valid only until Add replaces this item or
  // Clear runs.
  return item->second;
}

std::unique_ptr<platform::RegistryKey> FakeRegistry::CreateKey(
    platform::RegistryRoot root, const std::string& path) {
  Note(trace_, Line({"RegCreateKey ", RootName(root), " ", path}));
  // Each failing call uses up one count. With create_failures set to 2, the first two calls return
  // null and the third reaches MemoryRegistry, and all three are traced.
  if (create_failures > 0) {
    --create_failures;
    return nullptr;
  }
  return MemoryRegistry::CreateKey(root, path);
}

std::unique_ptr<platform::RegistryKey> FakeRegistry::OpenKey(
    platform::RegistryRoot root, const std::string& path) {
  Note(trace_, Line({"RegOpenKey ", RootName(root), " ", path}));
  return MemoryRegistry::OpenKey(root, path);
}

bool FakeRegistry::AcceptWrite(const std::string& key,
                               const std::string& name) {
  Note(trace_, Line({"RegSetValue ", key, " ", name}));
  // Every write is traced, and while refuse_writes is set each one is answered false.
  return !refuse_writes;
}

void FakeRegistry::NoteQuery(const std::string& key, const std::string& name) {
  Note(trace_, Line({"RegQueryValue ", key, " ", name}));
}

void FakeRegistry::NoteOpen(const std::string& key, const std::string& path) {
  Note(trace_, Line({"RegOpenKey ", key, " ", path}));
}

uint32_t FakePlatformFacts::Version() {
  // Each getter records the name of the matching system call, then returns the field as the test
  // set it.
  Note(trace_, "GetVersion");
  return version;
}
std::string FakePlatformFacts::WindowsFolder() {
  Note(trace_, "GetWindowsDirectory");
  return windows_folder;
}
std::string FakePlatformFacts::SystemFolder() {
  Note(trace_, "GetSystemDirectory");
  return system_folder;
}
std::string FakePlatformFacts::CommonProgramsFolder() {
  Note(trace_, "SHGetFolderPath CSIDL_COMMON_PROGRAMS");
  return common_programs_folder;
}

bool FakeShellLinks::CreateShortcut(const std::string& target,
                                    const std::string& arguments,
                                    const std::string& link_path,
                                    const std::string& working_folder) {
  // Trace::Short needs an object, so without a Trace the full path is shown.
  const std::string shown =
      trace_ != nullptr ? trace_->Short(link_path) : link_path;
  Note(trace_, Line({"CreateShortcut ", shown}));
  // The class is checked before the interface, so with both flags false EOleSysError is thrown.
  // Either failure comes after the trace line but before the shortcut is recorded.
  if (!class_available) {
    // What CoCreateInstance meets when the class is not registered.
    throw platform::EOleSysError("Class not registered",
                                 static_cast<int32_t>(0x80040154));
  }
  if (!interfaces_available) {
    throw platform::EIntfCastError("Interface not supported");
  }
  // Recorded before the file is written, so shortcuts lists it even when the write fails.
  shortcuts.push_back({target, arguments, link_path, working_folder});
  if (files_ == nullptr) return true;
  // Target and working folder, each followed by a newline; the arguments are not written.
  const std::string text = Line({target, "\n", working_folder, "\n"});
  try {
    // Success needs the whole text written, so a short write, as FakeFileSystem::FailWritesAfter
    // produces, gives false.
    return files_->Create(link_path)->Write(text.data(), text.size()) ==
           text.size();
  } catch (const platform::EStreamError&) {
    return false;
  }
}

}  // namespace testing_support
