/*
 * Implements the journal as an ordered list of polymorphic items, one kind for each thing the
 * install does: folders, files, temporary and system files, registry keys and values, program
 * groups and shortcuts. Each noting method appends an item. A file path, key, value or shortcut
 * already noted keeps its first item, and a value's item takes the newest data. Record asks every
 * item to add itself to an install record. RollBack undoes the items newest first and then empties
 * the list. The free functions at the end pair registry writes with notes, so a key or value is
 * noted only after the write succeeded.
 */
#include "install/install_journal.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/errors.h"

namespace install {
namespace {

using platform::RegistryRoot;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Keys are kept as the record keeps them: from the root, no leading
// backslash.
std::string Bare(const std::string& key) {
  // find_first_not_of gives npos for an empty or all-backslash key. Clamping it with min yields an
  // empty result instead of letting substr throw. For example, "\Software\X" becomes "Software\X".
  return key.substr(std::min(key.find_first_not_of('\\'), key.size()));
}

// A read-only file (the archive may store the attribute) is deleted after
// the attribute is cleared.
bool Delete(platform::FileSystem& files, const std::string& path) {
  // The plain delete is tried first. The read-only bit is cleared and the delete retried only when
  // the file's attributes can be read and include that bit.
  if (files.DeleteFile(path)) return true;
  const int32_t attributes = files.GetAttributes(path);
  if (attributes == -1 || (attributes & platform::kAttrReadOnly) == 0) {
    return false;
  }
  // The other attribute bits are kept. If SetAttributes fails, the second delete is not attempted.
  return files.SetAttributes(path, static_cast<uint32_t>(attributes) &
                                       ~platform::kAttrReadOnly) &&
         files.DeleteFile(path);
}

// A folder made by the install: the product folder, or the program group when `group` is true.
class FolderItem : public InstallJournal::Item {
 public:
  FolderItem(std::string path, bool group)
      : path_(std::move(path)), group_(group) {}
  void Undo(const InstallServices& services) override {
    const std::string what =
        (group_ ? "the program group " : "the folder ") + Quoted(path_);
    // A failed removal goes to the report as a note, not as a problem.
    services.Report().Note(services.files.RemoveFolder(path_)
                               ? "removed " + what
                               : "did not remove " + what +
                                     ": it is not empty, or it is gone");
  }
  // Only a group writes its path into the record. The product folder's path reaches the record as
  // dest_dir, which Record sets.
  void AddTo(InstallRecord& record) const override {
    if (group_) {
      record.group_folder = path_;
      record.group_created = true;
    } else {
      record.folder_created = true;
    }
  }

 private:
  std::string path_;
  bool group_;
};

// A group that was there before: the record names it, nothing to take back.
class FoundGroupItem : public InstallJournal::Item {
 public:
  explicit FoundGroupItem(std::string path) : path_(std::move(path)) {}
  void Undo(const InstallServices&) override {}
  void AddTo(InstallRecord& record) const override {
    record.group_folder = path_;
  }

 private:
  std::string path_;
};

class TemporaryFileItem : public InstallJournal::Item {
 public:
  explicit TemporaryFileItem(std::string path) : path_(std::move(path)) {}
  // GetAttributes returning -1 is taken to mean the file no longer exists, so nothing is reported.
  void Undo(const InstallServices& services) override {
    // Normally gone already: the install removes it on its way out.
    if (services.files.GetAttributes(path_) == -1) return;
    services.Report().FileDeleted(path_, Delete(services.files, path_));
  }
  // Temporary files leave no trace in the record.
  void AddTo(InstallRecord&) const override {}

 private:
  std::string path_;
};

class SystemFileItem : public InstallJournal::Item {
 public:
  explicit SystemFileItem(std::string path) : path_(std::move(path)) {}
  // Undo never touches a system file. It only writes a note, yet the record still lists the file.
  void Undo(const InstallServices& services) override {
    services.Report().Note("left the system file " + Quoted(path_) +
                           " in place: it is shared with other programs");
  }
  void AddTo(InstallRecord& record) const override {
    record.system_files.push_back(path_);
  }

 private:
  std::string path_;
};

class KeyItem : public InstallJournal::Item {
 public:
  KeyItem(RegistryRoot root, std::string key)
      : root_(root), key_(std::move(key)) {}
  // Keys are noted top-down, so a rollback, which runs newest first, reaches a child key before
  // its parent. The parent can then be empty when its turn comes.
  void Undo(const InstallServices& services) override {
    const std::string name = KeyName(root_, key_);
    services.Report().Note(services.registry.DeleteKey(root_, key_)
                               ? "deleted the registry key " + name
                               : "did not delete the registry key " + name +
                                     ": it is not empty, or it is gone");
  }
  void AddTo(InstallRecord& record) const override {
    record.keys.push_back({root_, key_});
  }
  bool Is(RegistryRoot root, const std::string& key) const {
    return root == root_ && key == key_;
  }

 private:
  RegistryRoot root_;
  std::string key_;
};

// An empty `previous_` means the value did not exist before, so undo deletes it. Otherwise undo
// writes the old data back.
class ValueItem : public InstallJournal::Item {
 public:
  ValueItem(RegistryRoot root, std::string key, std::string name,
            std::optional<platform::RegistryValue> previous, std::string data)
      : root_(root),
        key_(std::move(key)),
        name_(std::move(name)),
        previous_(std::move(previous)),
        data_(std::move(data)) {}

  void Undo(const InstallServices& services) override {
    const std::string what =
        "the registry value " + KeyName(root_, key_) + "\\" + name_;
    const std::unique_ptr<platform::RegistryKey> key =
        services.registry.OpenKey(root_, key_);
    bool done = false;
    if (!previous_) {
      done = key && key->DeleteValue(name_);
      services.Report().Note((done ? "deleted " : "could not delete ") + what);
      return;
    }
    // Only string and DWORD old values are restored, and a DWORD only when it holds exactly four
    // bytes. Any other case leaves `done` false, and the report says the value could not be
    // restored.
    if (key && (previous_->type == platform::kRegString ||
                previous_->type == platform::kRegExpandString)) {
      // The old string's bytes are cut at the first NUL, which drops the stored terminator and
      // anything after it.
      done = key->SetString(
          name_, previous_->data.substr(0, previous_->data.find('\0')));
    } else if (key && previous_->type == platform::kRegDword &&
               previous_->data.size() == 4) {
      uint32_t number = 0;
      // The bytes are read little-endian, highest index first. Bytes 01 02 00 00 give 0x201, which
      // is 513.
      for (int i = 3; i >= 0; --i) {
        number = (number << 8) |
                 static_cast<uint8_t>(previous_->data[static_cast<size_t>(i)]);
      }
      done = key->SetDword(name_, number);
    }
    services.Report().Note((done ? "restored " : "could not restore ") + what +
                           " to what it held before");
  }
  void AddTo(InstallRecord& record) const override {
    record.values.push_back({root_, key_, name_, data_});
  }
  bool Is(RegistryRoot root, const std::string& key,
          const std::string& name) const {
    return root == root_ && key == key_ && name == name_;
  }
  // Only the new data changes. `previous_` keeps what the value held before its first write, so a
  // rollback returns to the state before the install.
  void Rewritten(std::string data) { data_ = std::move(data); }

 private:
  RegistryRoot root_;
  std::string key_;
  std::string name_;
  std::optional<platform::RegistryValue> previous_;
  std::string data_;
};

class ShortcutItem : public InstallJournal::Item {
 public:
  ShortcutItem(std::string path, bool existed)
      : path_(std::move(path)), existed_(existed) {}
  void Undo(const InstallServices& services) override {
    if (existed_) {
      services.Report().Note("kept the shortcut " + Quoted(path_) +
                             ": it was there before this install");
      return;
    }
    services.Report().FileDeleted(path_, Delete(services.files, path_));
  }
  // A shortcut that existed before is kept on undo but is still listed in the record.
  void AddTo(InstallRecord& record) const override {
    record.shortcuts.push_back(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool existed_;
};

}  // namespace

// `written_` marks a file finished. `listed_` false keeps a finished file out of the record's
// files.
class InstallJournal::FileItem : public InstallJournal::Item {
 public:
  FileItem(std::string path, std::string name, bool existed)
      : path_(std::move(path)), name_(std::move(name)), existed_(existed) {}

  // A file that existed before is never deleted on undo. It only gets a note when this install
  // overwrote it.
  void Undo(const InstallServices& services) override {
    if (!existed_) {
      // A file this install began and never finished may be gone already.
      if (!written_ && services.files.GetAttributes(path_) == -1) return;
      services.Report().FileDeleted(path_, Delete(services.files, path_));
    } else if (written_) {
      services.Report().Note("kept " + Quoted(path_) +
                             ": it was there before this install and stays "
                             "replaced");
    }
  }
  void AddTo(InstallRecord& record) const override {
    if (written_ && listed_) record.files.push_back({name_, size_, crc32_});
  }

  void Written(uint64_t size, uint32_t crc32, bool listed) {
    written_ = true;
    size_ = size;
    crc32_ = crc32;
    listed_ = listed;
  }

 private:
  std::string path_;
  std::string name_;  // relative to the product folder
  bool existed_;
  bool written_ = false;
  bool listed_ = true;
  uint64_t size_ = 0;
  uint32_t crc32_ = 0;
};

InstallJournal::InstallJournal() = default;
InstallJournal::~InstallJournal() = default;

void InstallJournal::FolderCreated(const std::string& folder) {
  items_.push_back(std::make_unique<FolderItem>(folder, false));
}

// A path noted before keeps its item, so `existed` stays what the first call said, even across
// later runs.
void InstallJournal::FileWriting(const std::string& path, bool existed) {
  if (files_.count(path) != 0) return;
  // This is a plain, case-sensitive byte prefix test. With dest_dir "C:\App\", the path
  // "C:\App\bin\a.dll" is recorded as "bin\a.dll", and a path outside the folder is recorded in
  // full.
  const bool inside = path.compare(0, dest_dir_.size(), dest_dir_) == 0;
  auto item = std::make_unique<FileItem>(
      path, inside ? path.substr(dest_dir_.size()) : path, existed);
  files_[path] = item.get();
  items_.push_back(std::move(item));
}

void InstallJournal::FileWritten(const std::string& path, uint64_t size,
                                 uint32_t crc32, bool listed) {
  // Not announced before: taken as new.
  FileWriting(path, false);
  // FileWriting either found the path or just added it, so this lookup always hits an item.
  files_[path]->Written(size, crc32, listed);
}

void InstallJournal::TemporaryFile(const std::string& path) {
  items_.push_back(std::make_unique<TemporaryFileItem>(path));
}

void InstallJournal::SystemFilePlaced(const std::string& path) {
  items_.push_back(std::make_unique<SystemFileItem>(path));
}

void InstallJournal::KeyCreated(RegistryRoot root, const std::string& key) {
  const std::string bare = Bare(key);
  // Each call scans every item. A duplicate root and bare key is dropped, and the first item keeps
  // its place in the undo order.
  for (const auto& item : items_) {
    const auto* known = dynamic_cast<const KeyItem*>(item.get());
    if (known != nullptr && known->Is(root, bare)) return;
  }
  items_.push_back(std::make_unique<KeyItem>(root, bare));
}

void InstallJournal::ValueWritten(
    RegistryRoot root, const std::string& key, const std::string& name,
    const std::optional<platform::RegistryValue>& previous,
    const std::string& data) {
  const std::string bare = Bare(key);
  for (const auto& item : items_) {
    auto* known = dynamic_cast<ValueItem*>(item.get());
    if (known != nullptr && known->Is(root, bare, name)) {
      known->Rewritten(data);
      return;
    }
  }
  items_.push_back(
      std::make_unique<ValueItem>(root, bare, name, previous, data));
}

// There is no duplicate check here: each call adds a new item.
void InstallJournal::GroupFolder(const std::string& folder, bool created) {
  if (created) {
    items_.push_back(std::make_unique<FolderItem>(folder, true));
  } else {
    items_.push_back(std::make_unique<FoundGroupItem>(folder));
  }
}

// A repeated path keeps the `existed` answer of its first call.
void InstallJournal::ShortcutWritten(const std::string& path, bool existed) {
  for (const auto& item : items_) {
    const auto* known = dynamic_cast<const ShortcutItem*>(item.get());
    if (known != nullptr && known->path() == path) return;
  }
  items_.push_back(std::make_unique<ShortcutItem>(path, existed));
}

InstallRecord InstallJournal::Record(const std::string& product,
                                     const std::string& version) const {
  InstallRecord record;
  record.product = product;
  record.version = version;
  // dest_dir comes from the latest Begin, and the items fill in the rest in the order they were
  // done.
  record.dest_dir = dest_dir_;
  for (const auto& item : items_) item->AddTo(record);
  return record;
}

void InstallJournal::RollBack(const InstallServices& services) {
  // An empty journal writes nothing to the report.
  if (items_.empty()) return;
  InstallReport& report = services.Report();
  report.Note("taking back what this install did in \"" + dest_dir_ + "\"");
  for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
    (*item)->Undo(services);
  }
  // `files_` points into the items, so it is cleared together with them.
  items_.clear();
  files_.clear();
  report.Note("taken back");
}

std::string KeyName(RegistryRoot root, const std::string& key) {
  // Any root other than local machine is printed as HKEY_CURRENT_USER.
  return std::string(root == RegistryRoot::kLocalMachine
                         ? "HKEY_LOCAL_MACHINE\\"
                         : "HKEY_CURRENT_USER\\") +
         Bare(key);
}

std::vector<std::string> MissingKeys(platform::Registry& registry,
                                     RegistryRoot root,
                                     const std::string& key) {
  // Asked from the top: the first missing level and every one below it.
  const std::string bare = Bare(key);
  std::vector<std::string> missing;
  // `end` walks the backslashes, and on the last pass npos makes substr take the whole key. Once
  // one level is missing, deeper levels are added without opening them. For "Software\Q\App" with
  // only "Software" present, the result is "Software\Q" and then "Software\Q\App".
  for (std::size_t end = bare.find('\\');; end = bare.find('\\', end + 1)) {
    const std::string level = bare.substr(0, end);
    if (!missing.empty() || !registry.OpenKey(root, level)) {
      missing.push_back(level);
    }
    if (end == std::string::npos) break;
  }
  return missing;
}

std::unique_ptr<platform::RegistryKey> CreateNotedKey(
    const InstallServices& services, InstallJournal& journal, RegistryRoot root,
    const std::string& key) {
  // The missing levels are found before CreateKey, because afterwards they all exist. If CreateKey
  // fails, nothing is noted.
  const std::vector<std::string> missing =
      MissingKeys(services.registry, root, key);
  std::unique_ptr<platform::RegistryKey> opened =
      services.registry.CreateKey(root, key);
  if (opened) {
    for (const std::string& level : missing) journal.KeyCreated(root, level);
  }
  return opened;
}

bool SetNotedString(InstallJournal& journal, platform::RegistryKey& opened,
                    RegistryRoot root, const std::string& key,
                    const std::string& name, const std::string& text) {
  // The old value is read before the write so a rollback can restore it. A failed write is not
  // noted.
  const std::optional<platform::RegistryValue> previous =
      opened.QueryValue(name);
  if (!opened.SetString(name, text)) return false;
  journal.ValueWritten(root, key, name, previous, text);
  return true;
}

bool SetNotedDword(InstallJournal& journal, platform::RegistryKey& opened,
                   RegistryRoot root, const std::string& key,
                   const std::string& name, uint32_t number) {
  const std::optional<platform::RegistryValue> previous =
      opened.QueryValue(name);
  if (!opened.SetDword(name, number)) return false;
  // The record keeps the number as decimal text, so 513 is stored as "513".
  journal.ValueWritten(root, key, name, previous, std::to_string(number));
  return true;
}

}  // namespace install
