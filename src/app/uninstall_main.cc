// The uninstaller's entry: Uninstall.exe in the product folder, written there
// by the setup program at the end of an install.
//
// A running program cannot delete its own file, and on Windows a process
// whose current folder is the product folder keeps that folder from being
// removed. So the work is done by a copy:
//
// 1. The process Windows starts (from the Apps & Features entry, a deployment
//    tool or by hand) makes a fresh folder under the temporary folder, named
//    by its process id and a counter (made here, so nobody else's folder or
//    link is written through), copies its own file there and starts the copy
//    with the switches it was given (a relative /LOG= name made full) and
//    /D=<product folder>. It then leaves the product folder as its current
//    folder and waits for the copy, and returns the copy's exit code:
//    deployment tools read the exit code of the process they started.
// 2. The copy (it recognises itself by running from such a folder) asks the
//    question, removes what the record lists and shows the closing box. The
//    original's file is still mapped by the waiting original, which Windows
//    lets be renamed but not deleted: the copy moves it into its own temporary
//    folder, and the product folder can then be removed. Before it ends, the
//    copy marks its folder, its own file and the moved original for deletion
//    at the next restart (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT): no
//    running program can remove its own file sooner.
// 3. When the original cannot be moved (the temporary folder on another
//    drive), it is marked for deletion at the next restart in place, and so
//    is the product folder. When no copy can be made or started at all, the
//    original does the work itself the same way.
//
// Both processes end once the work is done; the original ends after the
// copy, with the copy's exit code.

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/program_entry.h"
#include "app/uninstall_run.h"
#include "install/install_record.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_safety.h"

namespace {

constexpr char kCopyFolderPrefix[] = "Uninstall-";

std::wstring Wide(const std::string& text) {
  const std::u16string utf16 = platform::Cp1251ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.find_last_of('\\') + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, Wide(a).c_str(),
                          -1, Wide(b).c_str(), -1) == CSTR_EQUAL;
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length =
      ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return app::To1251(full);
}

// The record names the folder in its long form; a program started through
// a short (8.3) name gets that name from the system.
std::string LongPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD needed = ::GetLongPathNameW(wide.c_str(), nullptr, 0);
  if (needed == 0) return path;
  std::wstring long_path(needed, L'\0');
  const DWORD length =
      ::GetLongPathNameW(wide.c_str(), long_path.data(), needed);
  if (length == 0 || length >= needed) return path;
  long_path.resize(length);
  return app::To1251(long_path);
}

struct Handle {
  HANDLE handle = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : handle(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle != nullptr) ::CloseHandle(handle);
  }
};

// The temporary folder's "Uninstall-<pid>-<n>\", made by this call; empty
// when none could be made.
std::string MakeCopyFolder(platform::FileSystem& files) {
  const std::string temp = files.TempFolder();
  if (temp.empty()) return std::string();
  const std::string base =
      temp + kCopyFolderPrefix + std::to_string(::GetCurrentProcessId()) + "-";
  // The copy runs elevated from this folder, and Windows looks for a
  // program's DLLs in its own folder first: only administrators and the
  // system may write into it (a protected list, none inherited from the
  // user's temporary folder, which the same user's unelevated programs may
  // write).
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &raw,
          nullptr)) {
    return std::string();
  }
  struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
  };
  const std::unique_ptr<void, LocalFreer> descriptor(raw);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
  std::string made;
  for (int n = 0; n < 100 && made.empty(); ++n) {
    const std::string folder = base + std::to_string(n);
    // CreateDirectory fails on anything already there, so the folder used
    // is one this process made.
    if (::CreateDirectoryW(Wide(folder).c_str(), &attributes)) {
      made = folder + "\\";
    }
  }
  return made;
}

bool IsCopy(platform::FileSystem& files, const std::string& own_folder) {
  const std::string temp = files.TempFolder();
  const std::string prefix = temp + kCopyFolderPrefix;
  return !temp.empty() && own_folder.size() > prefix.size() &&
         SameText(own_folder.substr(0, prefix.size()), prefix);
}

// Best effort: a refusal (no rights to the restart list) leaves the file
// in the temporary folder, where nothing depends on it.
void RemoveAtRestart(const std::string& path) {
  ::MoveFileExW(Wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// Step 1: the copy's exit code, or nothing when no copy could be started.
std::optional<DWORD> RunCopy(platform::FileSystem& files,
                             const std::string& self,
                             const app::CommandLine& command_line,
                             const std::string& dest_dir) {
  const std::string folder = MakeCopyFolder(files);
  if (folder.empty()) return std::nullopt;
  const std::string copy = folder + install::kUninstallerFileName;
  if (!files.CopyFile(self, copy)) {
    files.RemoveFolder(folder);
    return std::nullopt;
  }
  std::string arguments = "\"" + copy + "\"";
  if (command_line.silent) arguments += " /S";
  if (!command_line.log_file.empty()) {
    arguments += " /LOG=\"" + command_line.log_file + "\"";
  }
  arguments += " /D=" + dest_dir;
  std::wstring wide_arguments = Wide(arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const std::wstring wide_folder = Wide(folder);
  if (!::CreateProcessW(Wide(copy).c_str(), wide_arguments.data(), nullptr,
                        nullptr, FALSE, 0, nullptr, wide_folder.c_str(),
                        &startup, &process)) {
    files.DeleteFile(copy);
    files.RemoveFolder(folder);
    return std::nullopt;
  }
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  // Out of the product folder, so that it can be removed while this waits
  // (best effort: a refusal keeps only the folder until this process ends).
  ::SetCurrentDirectoryW(wide_folder.c_str());
  DWORD exit_code =
      static_cast<DWORD>(app::UninstallExit::kRemovedWithLeftovers);
  if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.hProcess, &exit_code)) {
    exit_code = static_cast<DWORD>(app::UninstallExit::kRemovedWithLeftovers);
  }
  return exit_code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before anything can load a DLL: the uninstaller runs elevated, and the
  // copy from a temporary folder.
  platform::HardenDllSearch();
  const std::string product = PRODUCT_NAME;
  platform::FileSystem& files = platform::SystemFileSystem();
  const std::string self = LongPath(app::To1251(app::ModulePath()));
  const std::string own_folder = FolderOf(self);
  const std::string arguments(
      app::ArgumentsOf(app::To1251(::GetCommandLineW())));
  app::CommandLine command_line = app::ParseCommandLine(arguments);
  // Named in full before anything leaves the current folder.
  if (!command_line.log_file.empty()) {
    command_line.log_file = FullPath(command_line.log_file);
  }
  const std::string dest_dir =
      command_line.dest_dir.empty() ? own_folder : command_line.dest_dir;
  const bool is_copy = IsCopy(files, own_folder);
  // The product's setup program shares the lock. The started process holds
  // it for the copy, which waits inside it.
  std::optional<platform::SingleInstance> instance;
  if (!is_copy) instance.emplace(product);
  const bool another_running = instance && instance->AnotherIsRunning();

  if (!is_copy && !another_running && command_line.ok() && !command_line.help) {
    if (std::optional<DWORD> code =
            RunCopy(files, self, command_line, dest_dir)) {
      return static_cast<int>(*code);
    }
  }

  // The copy, or an original that could not start one: out of the product
  // folder, which a current folder would keep.
  const std::string temp = files.TempFolder();
  if (!temp.empty()) ::SetCurrentDirectoryW(Wide(temp).c_str());
  const std::string moved_original =
      is_copy ? own_folder + "Original-" + install::kUninstallerFileName
              : std::string();
  std::unique_ptr<install::InstallLog> log;
  bool removed_at_restart = false;
  auto remove_uninstaller = [&](const std::string& path) {
    if (files.DeleteFile(path)) return true;
    if (!moved_original.empty() && files.MoveReplace(path, moved_original)) {
      if (log) {
        log->Note("moved the running uninstaller \"" + path + "\" to \"" +
                  moved_original + "\", removed at the next restart");
      }
      return true;
    }
    // Still mapped, and no folder of ours on its drive.
    RemoveAtRestart(path);
    removed_at_restart = true;
    if (log) {
      log->Note("the running uninstaller \"" + path +
                "\" is removed at the next restart");
    }
    return true;
  };

  app::UninstallRequest request{product, arguments, command_line, dest_dir,
                                another_running};
  app::UninstallSystem system{files, platform::SystemRegistry(),
                              platform::SystemUserInterface(),
                              install::SteadyClock(), remove_uninstaller};
  const app::UninstallExit code = app::RunUninstall(request, system, log);

  if (removed_at_restart) RemoveAtRestart(dest_dir);
  if (is_copy) {
    if (files.GetAttributes(moved_original) != -1) {
      RemoveAtRestart(moved_original);
    }
    RemoveAtRestart(self);
    RemoveAtRestart(own_folder);
  }
  return static_cast<int>(code);
}
