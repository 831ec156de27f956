#pragma once

// The names the setup program will write: each file of the payload lands in
// the destination folder under its name (flat) or its path (keep), through
// Windows' file services, next to the setup program's own staging files.

#include <string>
#include <vector>

#include "install/product_values.h"

namespace mksetup {

// The name a payload file is written under: `path` is the file's path in
// the archive, code page 1251, components joined by "\".
std::string InstalledName(const std::string& path, install::FolderMode mode);

// Checks every path (code page 1251, components joined by "\") as the setup
// program will meet it. Throws EBadInput "<source>: <name>: <why>" for a
// name Windows will not write (a reserved device name such as CON or LPT1,
// "." or "..", a character it refuses, a trailing dot or space, over 255
// characters), a name the zip's OEM code page cannot hold, a name of the
// setup program's own staging files, and two files that would land on the
// same name (Windows does not tell letter case apart).
void CheckInstallNames(const std::vector<std::string>& paths,
                       install::FolderMode mode, const std::string& source);

// Code page 1251 to the OEM code page 866 that zip names are stored in; a
// character 866 does not have throws platform::Exception.
std::string AnsiToOem(const std::string& text);

}  // namespace mksetup
