#include "install/post_install.h"

#include <memory>
#include <optional>
#include <string>

#include "install/payload.h"
#include "platform/cp1251_literal.h"
#include "platform/errors.h"
#include "platform/registry.h"

namespace install {
namespace {

constexpr char kExplorerKey[] =
    "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
constexpr char kShellFoldersKey[] = "Shell Folders";
constexpr char kProgramsValue[] = "Programs";
constexpr char kReadmeFile[] = "Readme.txt";
constexpr char kReadmeLink[] = "\\Readme.lnk";

// The platform bit GetVersion sets on Windows 9x and Me only.
constexpr uint32_t kWin9xBit = 0x80000000;

// The user's Programs folder of the Start menu; empty when the keys or the
// value are missing.
std::string UserProgramsFolder(platform::RegistryKey* explorer) {
  if (explorer == nullptr) return std::string();
  const std::unique_ptr<platform::RegistryKey> shell_folders =
      explorer->OpenKey(kShellFoldersKey);
  if (!shell_folders) return std::string();
  return platform::ReadString(*shell_folders, kProgramsValue)
      .value_or(std::string());
}

// Where the group goes; empty when there is no such folder.
std::string ProgramsFolder(const InstallServices& services) {
  // The setup program runs elevated on NT: the user's own folder would be
  // the administrator's, whose shortcuts the person who logs on never sees.
  if ((services.facts.Version() & kWin9xBit) == 0) {
    return services.facts.CommonProgramsFolder();
  }
  // Opened, or made, with full access; a failure leaves none open and is
  // not reported.
  const std::unique_ptr<platform::RegistryKey> explorer =
      services.registry.CreateKey(platform::RegistryRoot::kCurrentUser,
                                  kExplorerKey);
  return UserProgramsFolder(explorer.get());
}

std::string NoProgramsFolderMessage(const std::string& product) {
  using platform::literals::operator""_cp1251;
  return std::string(
             "Программа не нашла папку «Программы»\r"
             "меню «Пуск», поэтому ярлыки "_cp1251) +
         product + std::string("\rне созданы."_cp1251);
}

}  // namespace

void PlaceSystemFiles(const InstallServices& services, InstallJournal& journal,
                      const ProductProfile& profile,
                      const std::string& dest_dir, const std::string& caption) {
  InstallReport& report = services.Report();
  if ((services.facts.Version() & kSystemFilesVersionBit) == 0) {
    report.Note(
        "no system files placed: this Windows version does not take them");
    return;
  }

  // Each folder is asked for when the first file bound for it comes, so the
  // second product never asks for the system folder.
  std::optional<std::string> windows_folder;
  std::optional<std::string> system_folder;
  for (const SystemFile& file : profile.system_files) {
    std::string folder;
    if (file.folder == SystemFolder::kFonts) {
      if (!windows_folder) windows_folder = services.facts.WindowsFolder();
      // The folders come without a trailing backslash.
      if (!windows_folder->empty()) folder = *windows_folder + "\\FONTS";
    } else {
      if (!system_folder) system_folder = services.facts.SystemFolder();
      folder = *system_folder;
    }
    // A folder the system would not tell is no place to copy to: without it
    // the target would land at the root of the current drive.
    const std::string target = folder + "\\" + file.name;
    const bool copied = !folder.empty() &&
                        services.files.CopyFile(dest_dir + file.name, target);
    report.SystemFileCopied(dest_dir + file.name, target, copied);
    if (copied) {
      journal.SystemFilePlaced(target);
    } else {
      services.ui.MessageBox(file.failure_message, caption,
                             platform::MessageButtons::kOk);
    }
  }
}

void CreateProgramGroup(const InstallServices& services,
                        InstallJournal& journal, const ProductProfile& profile,
                        const std::string& dest_dir,
                        const std::string& caption) {
  const std::string programs = ProgramsFolder(services);
  if (programs.empty()) {
    // A group at the root of the drive, where the folder would have been
    // named, is no place anybody looks for one.
    services.Report().Note(
        "no Programs folder of the Start menu: no program group made");
    services.ui.MessageBox(NoProgramsFolderMessage(profile.name), caption,
                           platform::MessageButtons::kOk);
    return;
  }
  const std::string group = programs + "\\" + profile.name;
  // One level; an existing group is reused.
  const bool made = services.files.CreateFolder(group);
  services.Report().GroupFolderCreated(group, made);
  if (made || services.files.FolderExists(group)) {
    journal.GroupFolder(group, made);
  }
  // Whether a shortcut was written matters to nobody but the log.
  const auto shortcut = [&](const std::string& target,
                            const std::string& link) {
    const bool existed = services.files.GetAttributes(link) != -1;
    const bool written =
        services.shell_links.CreateShortcut(target, "", link, dest_dir);
    services.Report().ShortcutWritten(link, target, written);
    if (written) journal.ShortcutWritten(link, existed);
  };
  shortcut(dest_dir + profile.name + ".exe",
           group + "\\" + profile.name + ".lnk");
  shortcut(dest_dir + kReadmeFile, group + kReadmeLink);
}

void RemoveTemporaryFiles(const InstallServices& services,
                          const std::string& dest_dir) {
  for (const char* name : {kArchiveFileName, kStagingFileName}) {
    const std::string path = dest_dir + name;
    // A failed run may have stopped before making them.
    if (services.files.GetAttributes(path) == -1) continue;
    services.Report().FileDeleted(path, services.files.DeleteFile(path));
  }
}

}  // namespace install
