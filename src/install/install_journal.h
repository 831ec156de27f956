#pragma once

// What the install runs of one setup program have done, as a list of work
// items, each able to take itself back. The same list gives the record an
// install leaves for the uninstaller and the rollback of an install the
// person gave up on. The sequence notes each item as it is done; a run that
// fails keeps its items, so that "Yes" again goes on from them (a file one
// run made is still that run's to remove when the next one finds it).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/install_record.h"
#include "install/install_services.h"
#include "platform/registry.h"

namespace install {

class InstallJournal {
 public:
  // One thing done, and how to take it back.
  class Item {
   public:
    virtual ~Item() = default;
    // Best effort: what cannot be taken back stays, and the report says so.
    virtual void Undo(const InstallServices& services) = 0;
    virtual void AddTo(InstallRecord& record) const = 0;
  };

  InstallJournal();
  ~InstallJournal();
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  bool empty() const { return items_.empty(); }
  // The product folder of the runs noted so far (empty before the first).
  const std::string& dest_dir() const { return dest_dir_; }
  void Begin(const std::string& dest_dir) { dest_dir_ = dest_dir; }

  // The product folder, made by this install.
  void FolderCreated(const std::string& folder);
  // Before a file is written: whether one was there already. A path noted
  // before keeps its first answer.
  void FileWriting(const std::string& path, bool existed);
  // A file written whole; `listed` false keeps it out of the record's files
  // (the uninstaller and the record, which the uninstaller removes by name).
  void FileWritten(const std::string& path, uint64_t size, uint32_t crc32,
                   bool listed = true);
  // A file that never outlives the install (the staging and archive files).
  void TemporaryFile(const std::string& path);
  // A shared file placed into a system folder: never taken back.
  void SystemFilePlaced(const std::string& path);
  // A registry key made by this install (it was missing before).
  void KeyCreated(platform::RegistryRoot root, const std::string& key);
  // A value written, with what it held before (nothing: it was missing),
  // and the text the record keeps of its new data.
  void ValueWritten(platform::RegistryRoot root, const std::string& key,
                    const std::string& name,
                    const std::optional<platform::RegistryValue>& previous,
                    const std::string& data);
  void GroupFolder(const std::string& folder, bool created);
  void ShortcutWritten(const std::string& path, bool existed);

  // What the install created, for the uninstaller.
  InstallRecord Record(const std::string& product,
                       const std::string& version) const;

  // Takes every item back, the last done first, telling the report each
  // step; the journal is empty afterwards.
  void RollBack(const InstallServices& services);

 private:
  class FileItem;
  std::vector<std::unique_ptr<Item>> items_;
  // The file items by path, each path once.
  std::map<std::string, FileItem*> files_;
  std::string dest_dir_;
};

// A key as the report names it: "HKEY_LOCAL_MACHINE\Software\Quelmorin".
std::string KeyName(platform::RegistryRoot root, const std::string& key);

// The levels of `key` that are missing, from the top: the ones creating it
// would make.
std::vector<std::string> MissingKeys(platform::Registry& registry,
                                     platform::RegistryRoot root,
                                     const std::string& key);

// Opens (making, when missing) a key, noting in the journal every level this
// made. Nothing when it cannot be opened.
std::unique_ptr<platform::RegistryKey> CreateNotedKey(
    const InstallServices& services, InstallJournal& journal,
    platform::RegistryRoot root, const std::string& key);

// A value written through `opened` (the key `key` of `root`), noted with what
// it held before; false when it was not stored. A number's text in the
// record is its decimal digits.
bool SetNotedString(InstallJournal& journal, platform::RegistryKey& opened,
                    platform::RegistryRoot root, const std::string& key,
                    const std::string& name, const std::string& text);
bool SetNotedDword(InstallJournal& journal, platform::RegistryKey& opened,
                   platform::RegistryRoot root, const std::string& key,
                   const std::string& name, uint32_t number);

}  // namespace install
