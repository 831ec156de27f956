#pragma once

// Taking an installed product away again, by its install record: exactly
// what the install created, and nothing a person or another product put
// there since.

#include <functional>
#include <string>
#include <vector>

#include "install/install_record.h"
#include "install/install_report.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/user_interface.h"

namespace install {

// The uninstaller's texts, code page 1251, with the product's name put in.
std::string UninstallCaption(const std::string& product);
std::string UninstallQuestion(const std::string& product);
std::string UninstallRefused(const std::string& product);
std::string FileInUse(const std::string& product, const std::string& path);
std::string UninstallDone(const std::string& product);
// At most kLeftShown paths, then how many more.
std::string UninstallLeft(const std::string& product,
                          const std::vector<std::string>& left);
inline constexpr std::size_t kLeftShown = 20;

struct UninstallServices {
  platform::FileSystem& files;
  platform::Registry& registry;
  // Asks Retry/Cancel for a file in use (a silent run answers Cancel).
  platform::UserInterface& ui;
  // Each step; what stays against the uninstall's purpose is a failed
  // FileDeleted, which the log counts as a problem.
  InstallReport& report;
  // Removes the uninstaller's own file, which a running program cannot
  // simply delete (the program's entry knows how); empty: a plain delete.
  std::function<bool(const std::string& path)> remove_uninstaller;
};

// The record in `dest_dir` when it is whole and names `product`; throws
// ERecordDamaged otherwise (nothing may be removed on a guess).
InstallRecord LoadRecordOf(platform::FileSystem& files,
                           const std::string& dest_dir,
                           const std::string& product);

// Removes what `record` lists; returns the full paths of what stayed and
// should not have (a file in use, one that could not be deleted, a file a
// person added inside a folder the install made), for the closing box.
std::vector<std::string> Uninstall(const InstallRecord& record,
                                   const UninstallServices& services);

}  // namespace install
