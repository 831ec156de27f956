#pragma once

#include <string>
#include <vector>

#include "install/product_values.h"
#include "platform/file_system.h"

namespace mksetup {

// Checks a ready archive the way the setup program will read it, with the
// same reader: a directory read as stored (not rebuilt), one part, no
// encrypted entry, every entry decoded with its method and its CRC-32 right,
// and every name one the setup program can write (CheckInstallNames).
// Returns the entries' paths (code page 1251, "\" separators). Throws
// EBadInput "<zip>: ..." naming the first fault.
std::vector<std::string> CheckReadyZip(platform::FileSystem& fs,
                                       const std::string& zip_path,
                                       install::FolderMode mode);

}  // namespace mksetup
