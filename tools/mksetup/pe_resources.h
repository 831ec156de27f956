#pragma once

// Our own writer of a 32-bit Windows program's resources. No library fits:
// the one packaged for Debian that writes PE resources is large, lags its
// upstream by years and would be one more thing for the Windows build of
// this tool to carry, while what is needed is small: read the resource tree
// of a program our own build made, change a few entries, lay the tree out
// again as the program's last section, and mend the headers that describe
// it. Portable code: the same bytes come out on Linux and on Windows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mksetup {

// A resource type or name: a number, or a name. Names are stored in upper
// case, as resource compilers store them and as FindResource looks them up.
struct ResourceId {
  uint16_t number = 0;
  std::u16string name;  // empty: the number is the id

  static ResourceId Number(uint16_t n);
  static ResourceId Name(std::string_view ascii);
  bool operator==(const ResourceId&) const = default;
  // The order of a resource directory: names (by their UTF-16 units) before
  // numbers (ascending).
  bool operator<(const ResourceId& other) const;
  std::string Text() const;  // for messages: the name, or "#<number>"
};

// Numbers of the standard types.
inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kRtBitmap = 2;
inline constexpr uint16_t kRtGroupIcon = 14;
inline constexpr uint16_t kRtVersion = 16;
inline constexpr uint16_t kLanguageRussian = 0x0419;

struct Resource {
  ResourceId type;
  ResourceId name;
  uint16_t language = 0;
  uint32_t code_page = 0;
  std::vector<uint8_t> data;
};

// A 32-bit Windows program (PE32, x86) held in memory with its resources.
class PeImage {
 public:
  // Throws EBadInput "<file>: ..." for anything but a well-formed PE32 x86
  // program (a DLL, a 64-bit program, a damaged header or resource tree, a
  // signature that is not at the end, data after the last section).
  PeImage(std::vector<uint8_t> bytes, std::string file);

  const std::vector<Resource>& resources() const { return resources_; }
  // The first resource of that type and name in any language, or nullptr.
  const Resource* Find(const ResourceId& type, const ResourceId& name) const;
  // Drops every language of that type and name.
  void Remove(const ResourceId& type, const ResourceId& name);
  // Adds, or replaces the one of the same type, name and language.
  void Put(Resource resource);
  bool signed_image() const { return security_size_ != 0; }

  // The program with its resource tree rebuilt as its last section (a new
  // section when the old one is not last; the old one, renamed .oldrsrc,
  // then keeps its addresses with its bytes zeroed), without a signature or
  // COFF symbols and
  // with its header checksum recomputed. Throws EBadInput when the result would
  // not be a program Windows loads (over 2 GB, or no room for another section
  // header).
  std::vector<uint8_t> Write() const;

 private:
  struct Section {
    std::size_t header;  // offset of its 40-byte header in the file
    uint32_t virtual_size;
    uint32_t virtual_address;
    uint32_t raw_size;
    uint32_t raw_pointer;
  };
  [[noreturn]] void Fail(const std::string& why) const;
  uint32_t U32(std::size_t at) const;
  uint16_t U16(std::size_t at) const;
  // The file offset of `size` bytes at `rva`, inside one section's raw data.
  std::size_t FileOffset(uint32_t rva, uint32_t size) const;
  void ReadResources(uint32_t rva, uint32_t size);

  std::vector<uint8_t> bytes_;
  std::string file_;
  std::size_t optional_ = 0;  // offset of the optional header
  std::size_t sections_table_ = 0;
  uint32_t file_alignment_ = 0;
  uint32_t section_alignment_ = 0;
  uint32_t size_of_headers_ = 0;
  uint32_t security_size_ = 0;
  bool symbols_dropped_ = false;
  std::size_t image_end_ = 0;  // end of the last section's raw data
  std::vector<Section> sections_;
  int resource_section_ = -1;  // the section the resource tree is in
  std::vector<Resource> resources_;
};

// The checksum of the optional header: the file's 16-bit words summed with
// their carries folded in, the checksum field counted as 0, plus the length.
uint32_t PeChecksum(std::span<const uint8_t> image, std::size_t checksum_at);

}  // namespace mksetup
