#pragma once

#include <string>
#include <vector>

namespace install {

// Where a system file of the product goes.
enum class SystemFolder { kFonts, kSystem };

// A shared file placed into a system folder after extraction, with the
// message shown when its copy fails (code page 1251).
struct SystemFile {
  std::string name;  // in the destination folder and in the target folder
  SystemFolder folder;
  std::string failure_message;
};

// The constants that tell the builds apart. Texts are code page 1251.
struct ProductProfile {
  std::string name;              // "Darvex"
  std::string default_dest_dir;  // "C:\Program Files\Darvex\"
  std::string maker_key;         // "\Software\Quelmorin"
  std::string version;           // "1.0.0", as the version resource gives it
  std::string publisher;         // "Quelmorin"
  std::vector<SystemFile> system_files;
};

// The profile this build was configured with.
const ProductProfile& BuildProfile();

}  // namespace install
