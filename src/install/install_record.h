#pragma once

// What one install of a product created, kept in the product folder so that
// the uninstaller removes exactly that and nothing else. The same items,
// gathered while an install runs, are what a failed install takes back.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace install {

// Names in the product folder (the destination folder, ending in a
// backslash).
inline constexpr char kRecordFileName[] = "Uninstall.dat";
inline constexpr char kUninstallerFileName[] = "Uninstall.exe";

// A file this install wrote, by its path relative to the product folder.
struct RecordedFile {
  std::string name;
  uint64_t size = 0;
  uint32_t crc32 = 0;
  bool operator==(const RecordedFile&) const = default;
};

// A registry value this install wrote, with the text it wrote: a value whose
// data has changed since (another product wrote its own folder there) is not
// this install's to remove.
struct RecordedValue {
  platform::RegistryRoot root = platform::RegistryRoot::kLocalMachine;
  std::string key;  // from the root, without a leading backslash
  std::string name;
  std::string data;
  bool operator==(const RecordedValue&) const = default;
};

// A registry key this install created (it did not exist before). Removed
// only when nothing is left in it.
struct RecordedKey {
  platform::RegistryRoot root = platform::RegistryRoot::kLocalMachine;
  std::string key;
  bool operator==(const RecordedKey&) const = default;
};

// Every text is code page 1251, as everywhere in the program.
struct InstallRecord {
  std::string product;   // "Darvex"
  std::string version;   // "1.0.0"
  std::string dest_dir;  // the product folder, ending in a backslash
  bool folder_created = false;
  std::vector<RecordedFile> files;
  // Folders inside the product folder this install made, relative to it.
  std::vector<std::string> folders;
  // Shared files placed in system folders (full paths): never removed.
  std::vector<std::string> system_files;
  std::vector<RecordedValue> values;
  std::vector<RecordedKey> keys;
  // The Start-menu group (full path) and whether this install made it.
  std::string group_folder;
  bool group_created = false;
  std::vector<std::string> shortcuts;  // full paths
  bool operator==(const InstallRecord&) const = default;
};

// A record that is missing, cut short, altered or not a record at all.
class ERecordDamaged : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// The record's bytes: versioned and checked, so that any change to them is
// found by DecodeRecord.
std::vector<uint8_t> EncodeRecord(const InstallRecord& record);
// Throws ERecordDamaged.
InstallRecord DecodeRecord(std::span<const uint8_t> bytes);

// An install into a folder that already holds a record: what either made,
// once. Whether the folder and the group were made is the older record's
// word (the later install found them there).
InstallRecord MergeRecords(const InstallRecord& older,
                           const InstallRecord& newer);

// Written under a temporary name and moved over the old record, so that a
// crash leaves the old record or the new one, never a torn one. Throws the
// platform's stream errors.
void WriteRecord(platform::FileSystem& files, const std::string& dest_dir,
                 const InstallRecord& record);
// Throws ERecordDamaged when there is no record or it does not decode.
InstallRecord ReadRecord(platform::FileSystem& files,
                         const std::string& dest_dir);

}  // namespace install
