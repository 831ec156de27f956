#pragma once

// The steps after the registry value: system files, the program group and
// the clean-up. Parts of the install sequence, apart for their size. Each
// notes in the journal what it made.

#include <string>

#include "install/install_journal.h"
#include "install/install_services.h"
#include "install/product_profile.h"

namespace install {

// The version bit that only 4.10 and 4.90 set among the platforms the
// program runs on (bit 3 of the minor version).
inline constexpr uint32_t kSystemFilesVersionBit = 0x800;

// Only where the version has that bit: copies the profile's system files from
// the destination folder into the fonts and system folders, each failure
// shown in a message captioned `caption` that waits for OK. Raises nothing.
void PlaceSystemFiles(const InstallServices& services, InstallJournal& journal,
                      const ProductProfile& profile,
                      const std::string& dest_dir, const std::string& caption);

// Makes the product's group with the program and read-me shortcuts: on
// Windows NT in the Programs folder every user shares, on Windows 9x in the
// user's own. Where there is no such folder a message captioned `caption`
// says so and no group is made. A "Programs" value that is not a string
// raises ERegistryException; a shell-link object that cannot be made raises
// too.
void CreateProgramGroup(const InstallServices& services,
                        InstallJournal& journal, const ProductProfile& profile,
                        const std::string& dest_dir,
                        const std::string& caption);

// Deletes the staging and archive files, whatever the version: the archive
// is the payload in the clear. Raises nothing.
void RemoveTemporaryFiles(const InstallServices& services,
                          const std::string& dest_dir);

}  // namespace install
