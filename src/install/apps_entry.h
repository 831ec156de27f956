#pragma once

// The product's entry in the system's list of installed programs (Apps &
// Features, Programs and Features, Add/Remove Programs): what package
// managers and the person find the product and its uninstaller by.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "install/install_journal.h"
#include "install/install_record.h"
#include "install/install_services.h"
#include "install/product_profile.h"

namespace install {

// Under HKEY_LOCAL_MACHINE, followed by "\<product name>". A 32-bit program
// asks for no other view: on 64-bit systems Windows keeps it under
// WOW6432Node, where the list looks for 32-bit programs.
inline constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// One value of the entry: a string (REG_SZ) or a number (REG_DWORD).
struct AppsEntryValue {
  std::string name;
  bool is_number = false;
  std::string text;
  uint32_t number = 0;
};

// Every value of the entry, in the order written. `size_kib` is the
// installed files' size in KiB; `today` gives InstallDate.
std::vector<AppsEntryValue> AppsEntryValues(const ProductProfile& profile,
                                            const std::string& dest_dir,
                                            uint32_t size_kib,
                                            const platform::LocalDate& today);

// The entry's key and values as the record lists them: the levels of the
// key that are missing now (the install is about to make them).
void AddAppsEntryTo(InstallRecord& record, const InstallServices& services,
                    const ProductProfile& profile,
                    const std::vector<AppsEntryValue>& values);

// Writes the entry, noting each value in the journal. Throws
// ERegistryException when the key cannot be made or a value not stored.
void WriteAppsEntry(const InstallServices& services, InstallJournal& journal,
                    const ProductProfile& profile,
                    const std::vector<AppsEntryValue>& values);

// The folder the product is installed in, from its entry (ending in a
// backslash); nothing when it is not installed or the entry names none.
std::optional<std::string> InstalledFolder(platform::Registry& registry,
                                           const ProductProfile& profile);

}  // namespace install
