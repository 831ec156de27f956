#pragma once

#include <string>

namespace unzip {

// The reader's user-visible texts, by their numbers in the program's string
// table. Some are stored with a leading control character and are used as
// stored.
enum StringId : int {
  kSOpenZipFile = 176,        // "Open a Zip File"
  kSZipFilter = 177,          // the open-file dialog's filter
  kSCanceledDestDir = 178,    // "User canceled Set Desination Directory"
  kSIndexOutOfRange = 179,    // "Index %d is out of range"
  kSIncompleteZip = 182,      // "Incomplete Zip File"
  kSBadZipFile = 183,         // "Not a valid zip file!"
  kSInsertDisk = 184,         // "Please insert disk "
  kSOfMultiDiskSet = 185,     // " of the multi-disk set."
  kSCanceledZipName = 186,    // "User canceled setting zip file name."
  kSSeekError = 190,          // "\nSeek error"
  kSInvalidSeekOrigin = 191,  // "\x18Invalid seek origin (%d)"
  kSPutbackOverflow = 192,    // "\x10Putback overflow"
  kSReplaceExisting = 195,    // "Replace existing file "
  kSFileExistsAlert = 196,    // "File Exists Alert"
  kSUnknownMethod = 197,      // "Unknown Compression Method"
  kSZipError = 198,           // "Zip Error"
};

// The text stored under `id`; empty for a number the table does not hold.
const std::string& LoadStr(int id);

// The text under `id` with its one "%d" replaced by `value`.
std::string FormatStr(int id, int value);

}  // namespace unzip
