/*
 * Removes an install by its record. Uninstall runs one Remover. It deletes the recorded files
 * inside the product folder, notes system files but keeps them, and deletes shortcuts and a
 * created program group. Then come registry values still holding what the record says, keys
 * longest first, the uninstaller and the record, and last the folders deepest first. Whatever
 * could not be removed, plus whatever a person left in a kept folder, gathers in a de-duplicated
 * list that Run returns. LoadRecordOf refuses a record naming another product or folder; the
 * remaining functions build dialog texts.
 */
#include "install/uninstall.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/cp1251_literal.h"

namespace install {
namespace {

using platform::literals::operator""_cp1251;

// Turns a _cp1251 literal's view into a std::string so the texts can be joined with +.
std::string Str(std::string_view text) { return std::string(text); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Maps 'a' to 'z' onto 'A' to 'Z', bytes 0xE0 to 0xFF down by 32 and 0xB8 to 0xA8; every other
// byte stays, so SameName treats each such pair as equal.
char Fold(char c) {
  const auto u = static_cast<uint8_t>(c);
  if ((u >= 'a' && u <= 'z') || u >= 0xE0) return static_cast<char>(u - 32);
  if (u == 0xB8) return static_cast<char>(0xA8);
  return c;
}

// Sizes are compared first, so the three-iterator std::equal never reads past the end of b.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return Fold(x) == Fold(y); });
}

// An empty path stays empty rather than becoming a lone backslash.
std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

// A recorded name must stay inside the product folder: a record that passed
// its checks still names nothing above or beside it (no root, no drive, no
// "..").
bool InsideFolder(const std::string& name) {
  if (name.empty() || name.front() == '\\' || name.front() == '/' ||
      name.find(':') != std::string::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string RootName(platform::RegistryRoot root) {
  return root == platform::RegistryRoot::kCurrentUser ? "HKEY_CURRENT_USER"
                                                      : "HKEY_LOCAL_MACHINE";
}

// A value's data as the record keeps it: a string up to its NUL, a number in
// decimal digits.
std::optional<std::string> RecordedForm(const platform::RegistryValue& value) {
  if (value.type == platform::kRegString ||
      value.type == platform::kRegExpandString) {
    // Cuts at the first NUL, so stored terminators do not make "abc" differ from the recorded
    // "abc"; when find returns npos the whole string is kept.
    return value.data.substr(0, value.data.find('\0'));
  }
  // Little-endian: bytes 01 00 00 00 give 1, recorded as "1". Any other type, or a DWORD of
  // another size, has no recorded form and therefore is never deleted.
  if (value.type == platform::kRegDword && value.data.size() == 4) {
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i) {
      number = (number << 8) | static_cast<uint8_t>(value.data[i]);
    }
    return std::to_string(number);
  }
  return std::nullopt;
}

class Remover {
 public:
  // dir_ ends with a backslash unless the recorded folder is empty, so recorded relative names
  // append to it directly.
  Remover(const InstallRecord& record, const UninstallServices& services)
      : record_(record), s_(services), dir_(WithBackslash(record.dest_dir)) {}

  std::vector<std::string> Run() {
    for (const RecordedFile& file : record_.files) {
      // A name that escapes the folder is noted and skipped, never deleted.
      if (!InsideFolder(file.name)) {
        s_.report.Note("not removed " + Quoted(file.name) +
                       ": the record names it outside the product folder");
        continue;
      }
      RemoveFile(dir_ + file.name, false);
    }
    for (const std::string& path : record_.system_files) {
      s_.report.Note("kept the system file " + Quoted(path) +
                     ": other programs share it");
    }
    // Shortcut paths are used as recorded, neither joined to dir_ nor checked with InsideFolder.
    for (const std::string& link : record_.shortcuts) RemoveFile(link, false);
    if (record_.group_created && !record_.group_folder.empty()) {
      RemoveFolder(record_.group_folder, "the program group ");
    }
    // Values before keys: RemoveKeys keeps a key that still holds values, so the values this
    // install wrote must go first.
    RemoveValues();
    RemoveKeys();
    // The uninstaller goes through remove_uninstaller when one is set. The record is deleted after
    // it, so if anything before throws, the record is still on disk.
    RemoveFile(dir_ + kUninstallerFileName, true);
    RemoveFile(dir_ + kRecordFileName, false);
    // Checked first so that a missing .new file adds no "already gone" note.
    if (s_.files.GetAttributes(dir_ + kRecordFileName + ".new") != -1) {
      RemoveFile(dir_ + kRecordFileName + ".new", false);
    }

    // Deepest first, so that a folder's own subfolders are gone before it.
    std::vector<std::string> folders;
    for (const std::string& name : record_.folders) {
      if (InsideFolder(name)) folders.push_back(dir_ + name);
    }
    // A subfolder's path is longer than its parent's, so longer-first puts children before
    // parents; dir_ is appended after sorting, so the product folder is tried last.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) {
                return a.size() > b.size();
              });
    if (record_.folder_created) folders.push_back(dir_);
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
      // A folder that stays is revisited by CollectLeft; Left's de-duplication stops a file from
      // being listed twice when both it and its parent folder stay.
      if (!RemoveFolder(folder, "the folder ")) kept.push_back(folder);
    }
    // What keeps a folder the install made: files a person put there, or
    // files of ours that stayed (already listed).
    for (const std::string& folder : kept) CollectLeft(folder, 0);
    return left_;
  }

 private:
  // Adds a path unless one equal under SameName is already listed.
  void Left(const std::string& path) {
    if (std::none_of(left_.begin(), left_.end(),
                     [&](const std::string& p) { return SameName(p, path); })) {
      left_.push_back(path);
    }
  }

  void RemoveFile(const std::string& path, bool uninstaller) {
    const int32_t attributes = s_.files.GetAttributes(path);
    if (attributes == -1) {
      s_.report.Note("already gone: " + Quoted(path));
      return;
    }
    // Windows refuses to delete a read-only file.
    if ((attributes & platform::kAttrReadOnly) != 0) {
      // Clears only the read-only bit and keeps the other attributes.
      s_.files.SetAttributes(
          path, static_cast<uint32_t>(attributes) & ~platform::kAttrReadOnly);
    }
    for (;;) {
      const bool removed = uninstaller && s_.remove_uninstaller
                               ? s_.remove_uninstaller(path)
                               : s_.files.DeleteFile(path);
      // A file that no longer exists after a failed delete still counts as deleted.
      if (removed || s_.files.GetAttributes(path) == -1) {
        s_.report.FileDeleted(path, true);
        return;
      }
      // Retry repeats the delete; any other answer, including a silent Cancel, ends the loop and
      // lists the file as left.
      if (s_.ui.MessageBox(FileInUse(record_.product, path),
                           UninstallCaption(record_.product),
                           platform::MessageButtons::kRetryCancel) !=
          platform::MessageResult::kRetry) {
        break;
      }
    }
    s_.report.FileDeleted(path, false);
    Left(path);
  }

  // True when the folder is gone; one with something in it stays.
  bool RemoveFolder(const std::string& path, const std::string& what) {
    // A folder that is already gone counts as removed, and so does one whose removal failed but
    // which no longer exists afterwards.
    if (!s_.files.FolderExists(path)) return true;
    if (s_.files.RemoveFolder(path)) {
      s_.report.Note("removed " + what + Quoted(path));
      return true;
    }
    if (s_.files.FolderExists(path)) {
      s_.report.Note("kept " + what + Quoted(path) + ": it is not empty");
      return false;
    }
    return true;
  }

  void RemoveValues() {
    for (const RecordedValue& v : record_.values) {
      const std::string name = RootName(v.root) + "\\" + v.key + "\\" + v.name;
      std::unique_ptr<platform::RegistryKey> key =
          s_.registry.OpenKey(v.root, v.key);
      const std::optional<platform::RegistryValue> value =
          key ? key->QueryValue(v.name) : std::nullopt;
      if (!value) {
        s_.report.Note("already gone: the registry value " + name);
        continue;
      }
      const std::optional<std::string> data = RecordedForm(*value);
      // A value whose type has no recorded form also lands here and is kept.
      if (!data || *data != v.data) {
        // Another install (of this product elsewhere, or another product)
        // wrote it since: it is that install's now.
        s_.report.Note("kept the registry value " + name +
                       ": it no longer holds what this install wrote");
        continue;
      }
      // key is not null here, because value could only come from it.
      if (key->DeleteValue(v.name)) {
        s_.report.Note("deleted the registry value " + name);
      } else {
        // A failed value delete is reported as a failed FileDeleted so that the log counts it as a
        // problem.
        s_.report.FileDeleted(name, false);
        Left(name);
      }
    }
  }

  void RemoveKeys() {
    // A sorted copy leaves the record untouched; stable_sort keeps recorded order among equal
    // lengths. Example: Software\A\B (longer) is tried before Software\A.
    std::vector<RecordedKey> keys = record_.keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const RecordedKey& a, const RecordedKey& b) {
                       return a.key.size() > b.key.size();
                     });
    for (const RecordedKey& k : keys) {
      const std::string name = RootName(k.root) + "\\" + k.key;
      // OpenKey only tests whether the key exists; the returned handle is dropped at once.
      if (!s_.registry.OpenKey(k.root, k.key)) {
        s_.report.Note("already gone: the registry key " + name);
      } else if (s_.registry.DeleteKey(k.root, k.key)) {
        s_.report.Note("deleted the registry key " + name);
      } else {
        s_.report.Note("kept the registry key " + name +
                       ": it holds values or keys of others");
      }
    }
  }

  // False when the folder holds nothing: an empty subfolder is named
  // itself.
  bool CollectLeft(const std::string& folder, int depth) {
    // Stops below depth 16 or past 10000 listed paths; returning true then makes the caller treat
    // the folder as not empty, so it is not listed as an empty folder.
    if (depth > 16 || left_.size() > 10000) return true;
    const std::string base = WithBackslash(folder);
    bool found = false;
    for (const std::string& name : s_.files.ListFolder(base)) {
      const std::string path = base + name;
      // Marked for removal at the next restart by the program (it runs).
      if (SameName(path, dir_ + kUninstallerFileName)) continue;
      found = true;
      if (!s_.files.FolderExists(path)) {
        Left(path);
      } else if (!CollectLeft(path, depth + 1)) {
        Left(WithBackslash(path));
      }
    }
    return found;
  }

  const InstallRecord& record_;
  const UninstallServices& s_;
  const std::string dir_;
  std::vector<std::string> left_;
};

}  // namespace

std::string UninstallCaption(const std::string& product) {
  return Str("Удаление "_cp1251) + product;
}

std::string UninstallQuestion(const std::string& product) {
  return Str("Вы действительно хотите удалить "_cp1251) + product +
         Str(" и все его компоненты?"_cp1251);
}

std::string UninstallRefused(const std::string& product) {
  return Str("Сведения об установке "_cp1251) + product +
         Str(" не найдены или повреждены. Удаление невозможно."_cp1251);
}

std::string FileInUse(const std::string& product, const std::string& path) {
  return Str("Файл "_cp1251) + path + Str(" используется. Закройте "_cp1251) +
         product + Str(" и нажмите «Повтор»."_cp1251);
}

std::string UninstallDone(const std::string& product) {
  return Str("Программа "_cp1251) + product +
         Str(" удалена с вашего компьютера."_cp1251);
}

std::string UninstallLeft(const std::string& product,
                          const std::vector<std::string>& left) {
  std::string text =
      Str("Программа "_cp1251) + product +
      Str(" удалена, но некоторые файлы не удалось удалить:"_cp1251);
  // Example: 25 paths show the first 20, then the count 5; lines are joined with a bare carriage
  // return.
  const std::size_t shown = std::min(left.size(), kLeftShown);
  for (std::size_t i = 0; i < shown; ++i) text += "\r" + left[i];
  if (left.size() > shown) {
    text += Str("\r... и ещё "_cp1251) + std::to_string(left.size() - shown);
  }
  return text + Str("\rУдалите их вручную."_cp1251);
}

InstallRecord LoadRecordOf(platform::FileSystem& files,
                           const std::string& dest_dir,
                           const std::string& product) {
  InstallRecord record = ReadRecord(files, WithBackslash(dest_dir));
  if (record.product != product) {
    throw ERecordDamaged("install record: of " + Quoted(record.product) +
                         ", not " + Quoted(product));
  }
  // A record carried over from another folder names that folder's files.
  if (!SameName(WithBackslash(record.dest_dir), WithBackslash(dest_dir))) {
    throw ERecordDamaged("install record: made for " + Quoted(record.dest_dir) +
                         ", found in " + Quoted(dest_dir));
  }
  return record;
}

std::vector<std::string> Uninstall(const InstallRecord& record,
                                   const UninstallServices& services) {
  // A new Remover per call, so the list of what stayed starts empty each time.
  return Remover(record, services).Run();
}

}  // namespace install
