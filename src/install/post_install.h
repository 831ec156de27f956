#pragma once

// The steps after the registry value: system files and clean-up, then the
// program group. Parts of the install sequence, apart for their size.

#include <string>

#include "install/install_services.h"
#include "install/product_profile.h"

namespace install {

// The version bit that only 4.10 and 4.90 set among the platforms the
// program runs on (bit 3 of the minor version).
inline constexpr uint32_t kSystemFilesVersionBit = 0x800;

// Only where the version has that bit: copies the profile's system files from
// the destination folder into the fonts and system folders, each failure
// shown in a message captioned `caption` that waits for OK, then deletes the
// archive and staging files. Raises nothing.
void PlaceSystemFiles(const InstallServices& services,
                      const ProductProfile& profile,
                      const std::string& dest_dir, const std::string& caption);

// Makes the product's group in the user's Programs folder with the program
// and read-me shortcuts. A "Programs" value that is not a string raises
// ERegistryException; a shell-link object that cannot be made raises too.
void CreateProgramGroup(const InstallServices& services,
                        const ProductProfile& profile,
                        const std::string& dest_dir);

}  // namespace install
