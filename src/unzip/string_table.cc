/*
 * Maps the reader's string numbers to their texts through one table built on first use, and hands
 * each text out by reference or with a number filled in; the texts are returned exactly as stored.
 */
#include "unzip/string_table.h"

#include <map>
#include <string>

namespace unzip {
namespace {

// A function-local static is built once, on the first call, and lives to program exit, so the
// references LoadStr returns stay valid.
const std::map<int, std::string>& Table() {
  static const std::map<int, std::string> table = {
      {kSOpenZipFile, "Open a Zip File"},
      {kSZipFilter,
       "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files "
       "(*.JAR)|*.jar|All Files (*.*)|*.*"},
      {kSCanceledDestDir, "User canceled Set Desination Directory"},
      {kSIndexOutOfRange, "Index %d is out of range"},
      {kSIncompleteZip, "Incomplete Zip File"},
      {kSBadZipFile, "Not a valid zip file!"},
      {kSInsertDisk, "Please insert disk "},
      {kSOfMultiDiskSet, " of the multi-disk set."},
      {kSCanceledZipName, "User canceled setting zip file name."},
      {kSSeekError, "\nSeek error"},
      {kSInvalidSeekOrigin, "\x18Invalid seek origin (%d)"},
      {kSPutbackOverflow, "\x10Putback overflow"},
      {kSReplaceExisting, "Replace existing file "},
      {kSFileExistsAlert, "File Exists Alert"},
      {kSUnknownMethod, "Unknown Compression Method"},
      {kSZipError, "Zip Error"},
  };
  return table;
}

}  // namespace

const std::string& LoadStr(int id) {
  // A number missing from the table gets a reference to this static empty string, never a dangling
  // one.
  static const std::string empty;
  const auto& table = Table();
  auto it = table.find(id);
  return it == table.end() ? empty : it->second;
}

// Only the first "%d" is replaced, and text without one comes back unchanged;
// FormatStr(kSIndexOutOfRange, 7) gives "Index 7 is out of range", and an unknown id gives "".
std::string FormatStr(int id, int value) {
  std::string text = LoadStr(id);
  const auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

}  // namespace unzip
