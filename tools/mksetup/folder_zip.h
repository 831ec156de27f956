#pragma once

// A product folder zipped the same way every time: the same files with the
// same times give the same bytes, on any machine and in any time zone.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder_tree.h"

namespace mksetup {

// The DOS date and time (date in the high half) of a moment given in
// seconds since 1970 UTC, read as UTC so the archive does not depend on the
// machine's time zone; outside 1980 to 2107 it is the nearest end.
uint32_t DosStampOf(int64_t utc_seconds);

struct ZipSummary {
  int files = 0;
  int64_t bytes_in = 0;   // the files' bytes
  int64_t bytes_out = 0;  // the archive's size
};

// Writes every file of `files` into a new archive at `zip_path`: entries
// sorted by their path's bytes, the path stored with "/" in the OEM code page
// (as the setup program's reader expects), each file's own time as its
// stamp, no folder entries, no extra fields, the archive attribute only;
// every non-empty file deflated at level 9. Throws EBadInput for a file that
// cannot be read or an archive too large for the zip format without its
// 64-bit extension, platform::Exception when the archive cannot be written.
ZipSummary ZipFolder(platform::FileSystem& fs,
                     std::vector<platform::FolderTreeFile> files,
                     const std::string& zip_path);

}  // namespace mksetup
