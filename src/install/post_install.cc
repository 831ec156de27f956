#include "install/post_install.h"

#include <memory>
#include <optional>
#include <string>

#include "install/payload.h"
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

// The user's Programs folder of the Start menu; empty when the keys or the
// value are missing.
std::string ProgramsFolder(platform::RegistryKey* explorer) {
  if (explorer == nullptr) return std::string();
  const std::unique_ptr<platform::RegistryKey> shell_folders =
      explorer->OpenKey(kShellFoldersKey);
  if (!shell_folders) return std::string();
  return platform::ReadString(*shell_folders, kProgramsValue)
      .value_or(std::string());
}

}  // namespace

void PlaceSystemFiles(const InstallServices& services,
                      const ProductProfile& profile,
                      const std::string& dest_dir, const std::string& caption) {
  if ((services.facts.Version() & kSystemFilesVersionBit) == 0) return;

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
    const bool copied =
        !folder.empty() && services.files.CopyFile(dest_dir + file.name,
                                                   folder + "\\" + file.name);
    if (!copied) {
      services.ui.MessageBox(file.failure_message, caption,
                             platform::MessageButtons::kOk);
    }
  }
  services.files.DeleteFile(dest_dir + kArchiveFileName);
  services.files.DeleteFile(dest_dir + kStagingFileName);
}

void CreateProgramGroup(const InstallServices& services,
                        const ProductProfile& profile,
                        const std::string& dest_dir) {
  std::string group;
  {
    // Opened, or made, with full access; a failure leaves none open and is
    // not reported.
    const std::unique_ptr<platform::RegistryKey> explorer =
        services.registry.CreateKey(platform::RegistryRoot::kCurrentUser,
                                    kExplorerKey);
    group = ProgramsFolder(explorer.get()) + "\\" + profile.name;
    // One level; an existing group is reused.
    services.files.CreateFolder(group);
  }
  services.shell_links.CreateShortcut(dest_dir + profile.name + ".exe", "",
                                      group + "\\" + profile.name + ".lnk",
                                      dest_dir);
  services.shell_links.CreateShortcut(dest_dir + kReadmeFile, "",
                                      group + kReadmeLink, dest_dir);
}

}  // namespace install
