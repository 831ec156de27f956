/*
 * Describes the product's Apps & Features entry, a key named after the product under kUninstallKey
 * in the local-machine hive. AppsEntryValues builds the list of values once. AddAppsEntryTo notes
 * that list, and the key levels it would create, in the install record. WriteAppsEntry writes the
 * same list through the journal. Feeding the same list to both keeps the record and the written
 * values alike. InstalledFolder reads the entry's InstallLocation back as a folder path.
 */
#include "install/apps_entry.h"

#include <cstdio>
#include <memory>

#include "platform/errors.h"

namespace install {
namespace {

using platform::RegistryRoot;

// The key path is kUninstallKey, a backslash, then the product name, so each product gets its own
// subkey.
std::string EntryKey(const ProductProfile& profile) {
  return std::string(kUninstallKey) + "\\" + profile.name;
}

// Fields in order: the value name, whether it is a number, the text, then the number. Text values
// leave the number at 0.
AppsEntryValue Text(const char* name, std::string text) {
  return {name, false, std::move(text), 0};
}

AppsEntryValue Number(const char* name, uint32_t number) {
  return {name, true, std::string(), number};
}

}  // namespace

std::vector<AppsEntryValue> AppsEntryValues(const ProductProfile& profile,
                                            const std::string& dest_dir,
                                            uint32_t size_kib,
                                            const platform::LocalDate& today) {
  // The path is quoted because dest_dir may hold spaces. The quiet form appends /S to the same
  // quoted path.
  const std::string uninstaller = "\"" + dest_dir + kUninstallerFileName + "\"";
  // Each part is cut to its width (4, 2 and 2 digits) by the modulo, so the eight-digit YYYYMMDD
  // text fits the 16-byte buffer.
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", today.year % 10000,
                today.month % 100, today.day % 100);
  return {
      Text("DisplayName", profile.name),
      Text("DisplayVersion", profile.version),
      Text("Publisher", profile.publisher),
      Text("InstallLocation", dest_dir),
      Text("DisplayIcon", dest_dir + profile.name + ".exe,0"),
      Text("UninstallString", uninstaller),
      Text("QuietUninstallString", uninstaller + " /S"),
      Number("EstimatedSize", size_kib),
      Text("InstallDate", date),
      // The uninstaller is all there is: no change or repair to offer.
      Number("NoModify", 1),
      Number("NoRepair", 1),
  };
}

void AddAppsEntryTo(InstallRecord& record, const InstallServices& services,
                    const ProductProfile& profile,
                    const std::vector<AppsEntryValue>& values) {
  const std::string key = EntryKey(profile);
  // Only the levels of the key path that do not exist yet are recorded as this install's keys.
  for (const std::string& level :
       MissingKeys(services.registry, RegistryRoot::kLocalMachine, key)) {
    record.keys.push_back({RegistryRoot::kLocalMachine, level});
  }
  for (const AppsEntryValue& value : values) {
    // The record stores every value as text, so numbers go in as their decimal digits, e.g. 1
    // becomes "1".
    record.values.push_back(
        {RegistryRoot::kLocalMachine, key, value.name,
         value.is_number ? std::to_string(value.number) : value.text});
  }
}

void WriteAppsEntry(const InstallServices& services, InstallJournal& journal,
                    const ProductProfile& profile,
                    const std::vector<AppsEntryValue>& values) {
  const std::string key = EntryKey(profile);
  // Creating the key through the journal notes it; a null result means the key could not be opened
  // or created, and nothing is written.
  const std::unique_ptr<platform::RegistryKey> opened =
      CreateNotedKey(services, journal, RegistryRoot::kLocalMachine, key);
  if (!opened) {
    throw platform::ERegistryException("Failed to create key " + key);
  }
  for (const AppsEntryValue& value : values) {
    // Each value goes through the setter for its type, DWORD or string. The first failure throws
    // with the value's name, and the values set before it stay set.
    const bool stored =
        value.is_number
            ? SetNotedDword(journal, *opened, RegistryRoot::kLocalMachine, key,
                            value.name, value.number)
            : SetNotedString(journal, *opened, RegistryRoot::kLocalMachine, key,
                             value.name, value.text);
    if (!stored) {
      throw platform::ERegistryException("Failed to set data for '" +
                                         value.name + "'");
    }
  }
  services.Report().Note("wrote the Apps & Features entry " +
                         KeyName(RegistryRoot::kLocalMachine, key));
}

// Gives nullopt when the key is absent, InstallLocation is missing or empty, or the value has
// another type.
std::optional<std::string> InstalledFolder(platform::Registry& registry,
                                           const ProductProfile& profile) {
  const std::unique_ptr<platform::RegistryKey> key =
      registry.OpenKey(RegistryRoot::kLocalMachine, EntryKey(profile));
  if (!key) return std::nullopt;
  std::optional<std::string> folder;
  try {
    folder = platform::ReadString(*key, "InstallLocation");
  } catch (const platform::ERegistryException&) {
    // A value of another type names no folder.
    return std::nullopt;
  }
  if (!folder || folder->empty()) return std::nullopt;
  // A folder without a trailing backslash gets one, e.g. "C:\Prog" becomes "C:\Prog\", matching
  // dest_dir, which ends in a backslash.
  if (folder->back() != '\\') *folder += '\\';
  return folder;
}

}  // namespace install
