#pragma once

// Helpers shared by the Win32 and POSIX implementations; not for callers.

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/file_system.h"
#include "platform/user_interface.h"

namespace platform::internal {

// Every missing level of a folder path, then true when it exists; both
// separators are accepted. Built on the file system's own CreateFolder and
// FolderExists.
bool ForceFolders(FileSystem& fs, const std::string& path);

// A DOS stamp (time in the low 16 bits, date in the high) as broken-down local
// time, or false when a field is out of range (month 13, 30 February...).
bool DosStampToTm(uint32_t stamp, std::tm& tm);
// Local broken-down time as a DOS stamp; years before 1980 give 1 January
// 1980, years after 2107 the last second of 2107.
uint32_t TmToDosStamp(const std::tm& tm);

// The user interface a UserInterfaceOverride put in place, or null.
UserInterface* OverridingUserInterface();

}  // namespace platform::internal
