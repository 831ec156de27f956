#pragma once

// The values a generic setup program reads about its product at start, kept
// as a resource of the program (type "CUSTOM", name "PRODUCT"). The build
// tool writes them; the setup program decodes them and trusts nothing it has
// not checked: a damaged or foreign resource is refused with a message.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "install/payload.h"
#include "install/product_profile.h"
#include "platform/errors.h"

namespace install {

// Raised for product values that cannot be used: damaged bytes, another
// format version, or values that break the rules below.
class EBadProductValues : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// Whether the payload's folders are recreated in the destination folder
// (kKeep) or every file lands in the destination folder itself (kFlat).
enum class FolderMode : uint8_t { kFlat = 0, kKeep = 1 };

// Texts are code page 1251.
struct ProductValues {
  std::string name;     // "Darvex": captions, texts, Start-menu group
  std::string version;  // "1.0.0": one to four numbers of 0 to 65535
  std::string maker;    // "Quelmorin": the key Software\<maker>, copyright
  std::string default_dest_dir;      // "C:\Program Files\Darvex\"
  std::vector<std::string> licence;  // one entry per line
  std::vector<SystemFile> system_files;
  FolderMode folders = FolderMode::kFlat;
  PayloadKey key{};
};

// SystemFile (product_profile.h) has no comparison of its own.
bool operator==(const ProductValues& a, const ProductValues& b);

// The format version this code writes and reads; a stub reads exactly one.
inline constexpr uint16_t kProductValuesVersion = 1;

// Throws EBadProductValues naming the first rule broken: an empty name,
// version or maker; a version that is not one to four numbers of 0 to 65535;
// a default folder that is not "X:\..." ending in a backslash; a name, maker
// or file name holding a character a file name or registry key cannot hold
// (control characters, \ / : * ? " < > |); a system file named twice.
void CheckProductValues(const ProductValues& values);

// The version as the four numbers of a version resource, missing ones 0.
std::array<uint16_t, 4> VersionNumbers(const std::string& version);

// Checks, then encodes. Layout (integers little-endian): "PRVL", u16 format
// version, u16 flags (bit 0: keep folders; no other bit is defined), the
// 8-byte key, the strings name, version, maker and default folder, u32
// licence line count and the lines, u32 system file count and for each a
// u8 folder (0 fonts, 1 system), its name and message, and last the CRC-32
// of every byte before it. A string is a u32 length and its bytes.
std::vector<uint8_t> EncodeProductValues(const ProductValues& values);

// Decodes and checks; throws EBadProductValues for anything else than what
// EncodeProductValues makes, whatever the bytes.
ProductValues DecodeProductValues(std::span<const uint8_t> bytes);

}  // namespace install
