/*
 * Reads a 32-bit x86 Windows executable's headers, sections and resource tree, lets callers edit
 * its resources, and writes the image back with a newly laid out resource tree. The PeImage
 * constructor validates the headers and finds where the image ends, setting aside a trailing
 * signature and COFF symbols. ReadResources then flattens the three-level type/name/language tree
 * into a list of Resource values. Find, Remove and Put work on that list alone. Write copies the
 * image up to its end and places the tree built by LayOutTree in the last section or a new one. It
 * then patches the section header, image size, initialised-data size, data directories and
 * checksum. Every format problem is thrown as an EBadInput naming the file.
 */
#include "mksetup/pe_resources.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "mksetup/errors.h"

namespace mksetup {
namespace {

// Values from the PE/COFF format: machine type, optional header magic, file characteristics,
// section header size, data directory indices and section flags.
constexpr uint16_t kMachineI386 = 0x014c;
constexpr uint16_t kPe32Magic = 0x010b;
constexpr uint16_t kFileExecutable = 0x0002;
constexpr uint16_t kFileDll = 0x2000;
constexpr std::size_t kSectionHeader = 40;
constexpr uint32_t kDirResource = 2;
constexpr uint32_t kDirSecurity = 4;
constexpr uint32_t kInitializedData = 0x00000040;
constexpr uint32_t kMemRead = 0x40000000;
// A 32-bit process has 2 GB of address space; an image must fit well inside.
constexpr uint64_t kImageLimit = 0x7FFF0000;

// Optional header fields (PE32).
constexpr std::size_t kOptSizeOfInitializedData = 8;
// Byte offsets from the start of the PE32 optional header.
constexpr std::size_t kOptSectionAlignment = 32;
constexpr std::size_t kOptFileAlignment = 36;
constexpr std::size_t kOptSizeOfImage = 56;
constexpr std::size_t kOptSizeOfHeaders = 60;
constexpr std::size_t kOptCheckSum = 64;
constexpr std::size_t kOptNumberOfRvaAndSizes = 92;
// Start of the data directory array; each entry is 8 bytes, an address and a size.
constexpr std::size_t kOptDataDirectory = 96;

// Rounds up to a multiple: 0x1234 with alignment 0x1000 gives 0x2000, and an exact multiple stays
// as it is. The alignment must not be zero; the constructor's PowerOfTwo checks ensure this for
// the file's alignments.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Offsets in memory; the image limit keeps them far below SIZE_MAX on a
// 32-bit build too.
std::size_t AlignSize(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Zero is excluded: 0x200 passes, 0x300 fails.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Little-endian writes with no bounds check; callers size the vector first.
void Put16(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

}  // namespace

// An empty name marks a numeric id.
ResourceId ResourceId::Number(uint16_t n) { return ResourceId{n, {}}; }

// ASCII letters are folded to upper case. Find compares exactly, so a name read from a file
// matches only if it is stored in upper case there.
ResourceId ResourceId::Name(std::string_view ascii) {
  ResourceId id;
  for (char c : ascii) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    id.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(upper)));
  }
  return id;
}

// Named ids sort before numbered ones, names by UTF-16 code units and numbers numerically. This is
// the order in which a PE resource table lists its entries, and LayOutTree's maps inherit it.
bool ResourceId::operator<(const ResourceId& other) const {
  if (name.empty() != other.name.empty()) return !name.empty();
  if (!name.empty()) return name < other.name;
  return number < other.number;
}

// Numeric ids read as "#5"; a name's code units of 0x80 and above become '?', for use in messages.
std::string ResourceId::Text() const {
  // Appended rather than "#" + ...: gcc 12 at -O3 warns falsely of an
  // overlapping copy in the operator+ form.
  if (name.empty()) {
    std::string text = "#";
    text += std::to_string(number);
    return text;
  }
  std::string text;
  for (char16_t c : name) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

// Sums little-endian 16-bit words, skipping the two words of the checksum field. The carry is
// folded back into the low 16 bits after each addition, and the file length is added at the end.
// For example, bytes 01 00 FF FF give 1, then 1 + 0xFFFF = 0x10000, which folds to 1; adding the
// length 4 gives 5. An odd final byte counts as a low byte.
uint32_t PeChecksum(std::span<const uint8_t> image, std::size_t checksum_at) {
  uint64_t sum = 0;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    if (i == checksum_at || i == checksum_at + 2) continue;
    uint32_t word = image[i];
    if (i + 1 < image.size()) word |= static_cast<uint32_t>(image[i + 1]) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

// Always throws, so callers rely on it to end the current parse.
void PeImage::Fail(const std::string& why) const {
  throw EBadInput(file_ + ": " + why);
}

// Comparing at with the size before subtracting keeps the test from overflowing. With 64 bytes, at
// = 63 leaves 1 byte and fails as cut short.
uint16_t PeImage::U16(std::size_t at) const {
  if (at > bytes_.size() || bytes_.size() - at < 2) Fail("cut short");
  return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

uint32_t PeImage::U32(std::size_t at) const {
  return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16;
}

// The checks run in file order, and each field is read through U16/U32, so any offset taken from
// the file is bounds-checked before it is used.
PeImage::PeImage(std::vector<uint8_t> bytes, std::string file)
    : bytes_(std::move(bytes)), file_(std::move(file)) {
  const std::string not_pe = "not a 32-bit Windows program (PE32): ";
  if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') {
    Fail(not_pe + "no MZ header");
  }
  // e_lfanew at 0x3C; a bogus offset fails in U32 as cut short.
  const std::size_t pe = U32(0x3C);
  if (U32(pe) != 0x00004550) Fail(not_pe + "no PE signature");
  const std::size_t coff = pe + 4;
  if (U16(coff) != kMachineI386) Fail(not_pe + "not an x86 program");
  const uint16_t section_count = U16(coff + 2);
  const uint16_t optional_size = U16(coff + 16);
  const uint16_t characteristics = U16(coff + 18);
  if ((characteristics & kFileDll) != 0) Fail(not_pe + "a DLL");
  if ((characteristics & kFileExecutable) == 0) {
    Fail(not_pe + "not marked executable");
  }
  optional_ = coff + 20;
  if (U16(optional_) != kPe32Magic) {
    Fail(not_pe + "not a 32-bit optional header (a 64-bit program?)");
  }
  // The security directory (index 4) is read later, so at least five directories are required. The
  // header must also hold them, up to 16 directories: with 16 that is 96 + 128 = 224 bytes.
  const uint32_t directories = U32(optional_ + kOptNumberOfRvaAndSizes);
  if (directories <= kDirSecurity ||
      optional_size <
          kOptDataDirectory + 8 * std::min<uint32_t>(directories, 16)) {
    Fail(not_pe + "too few data directories");
  }
  section_alignment_ = U32(optional_ + kOptSectionAlignment);
  file_alignment_ = U32(optional_ + kOptFileAlignment);
  size_of_headers_ = U32(optional_ + kOptSizeOfHeaders);
  // File alignment must be a power of two from 512 to 64K, and section alignment a power of two no
  // smaller. Write divides by both values.
  if (!PowerOfTwo(file_alignment_) || file_alignment_ < 512 ||
      file_alignment_ > 0x10000 || !PowerOfTwo(section_alignment_) ||
      section_alignment_ < file_alignment_) {
    Fail(not_pe + "unusual section or file alignment");
  }
  sections_table_ = optional_ + optional_size;
  // The section table must end before SizeOfHeaders, and the headers must lie within the file.
  if (section_count == 0 ||
      sections_table_ + section_count * kSectionHeader > size_of_headers_ ||
      size_of_headers_ > bytes_.size()) {
    Fail(not_pe + "the section table does not fit its headers");
  }
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t h = sections_table_ + i * kSectionHeader;
    // Header fields at offsets 8, 12, 16 and 20: VirtualSize, VirtualAddress, SizeOfRawData and
    // PointerToRawData.
    Section s{h, U32(h + 8), U32(h + 12), U32(h + 16), U32(h + 20)};
    // A section with raw data must place it after the headers and wholly inside the file; sections
    // with no raw data are not checked.
    if (s.raw_size != 0 &&
        (s.raw_pointer < size_of_headers_ || s.raw_pointer > bytes_.size() ||
         bytes_.size() - s.raw_pointer < s.raw_size)) {
      Fail(not_pe + "a section's data lies outside the file");
    }
    // Virtual addresses must strictly increase, so the last table entry is the highest section,
    // which Write builds on.
    if (!sections_.empty() &&
        s.virtual_address <= sections_.back().virtual_address) {
      Fail(not_pe + "sections out of order");
    }
    // image_end_ becomes the furthest byte of any section's raw data, and at least SizeOfHeaders.
    if (s.raw_size != 0) {
      image_end_ = std::max<std::size_t>(
          image_end_, std::size_t{s.raw_pointer} + s.raw_size);
    }
    sections_.push_back(s);
  }
  image_end_ = std::max<std::size_t>(image_end_, size_of_headers_);

  // The security directory holds a file offset, not an address: the
  // signature follows the image, and it goes.
  const std::size_t security = optional_ + kOptDataDirectory + 8 * kDirSecurity;
  // The signature must start at or after image_end_ and fit in the file; end then stops at its
  // start, cutting it off.
  const uint32_t signature_at = U32(security);
  security_size_ = U32(security + 4);
  std::size_t end = bytes_.size();
  if (security_size_ != 0) {
    if (signature_at < image_end_ || signature_at > bytes_.size() ||
        bytes_.size() - signature_at < security_size_) {
      Fail("its signature is not where a signature belongs");
    }
    end = signature_at;
  }
  // A linker that was not told to strip leaves the COFF symbols after the
  // sections; the loader never reads them, and they go too.
  const uint32_t symbols = U32(coff + 8);
  if (symbols != 0 && symbols >= image_end_ && symbols < end) {
    end = symbols;
    symbols_dropped_ = true;
  }
  // Padding to the file alignment is what linkers and signers leave; more
  // than that would be lost data.
  if (end > AlignUp(image_end_, 8) &&
      std::any_of(bytes_.begin() + static_cast<std::ptrdiff_t>(image_end_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(end),
                  [](uint8_t b) { return b != 0; })) {
    Fail("holds data after its last section, which would be lost");
  }

  // A zero resource address means the image has no resources, leaving the list empty and
  // resource_section_ unset.
  const std::size_t resource = optional_ + kOptDataDirectory + 8 * kDirResource;
  if (U32(resource) != 0) ReadResources(U32(resource), U32(resource + 4));
}

// Finds the first section whose raw data wholly holds the range. For a section at address 0x3000
// with raw data at 0x1800, address 0x3010 maps to 0x1810. Bytes that exist only in virtual size do
// not count.
std::size_t PeImage::FileOffset(uint32_t rva, uint32_t size) const {
  for (const Section& s : sections_) {
    if (rva >= s.virtual_address &&
        uint64_t{rva} + size <= uint64_t{s.virtual_address} + s.raw_size) {
      return s.raw_pointer + (rva - s.virtual_address);
    }
  }
  Fail("damaged resources: an address outside every section's data");
}

void PeImage::ReadResources(uint32_t rva, uint32_t size) {
  // The size is capped at 16, the root table header, so only that much must lie in a section here.
  const std::size_t base = FileOffset(rva, std::min<uint32_t>(size, 16));
  // Records the section holding the tree's start; if more than one matches, the last one wins.
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (rva >= sections_[i].virtual_address &&
        rva - sections_[i].virtual_address < sections_[i].raw_size) {
      resource_section_ = static_cast<int>(i);
    }
  }
  const std::size_t limit = base + (bytes_.size() - base);
  // Offsets are relative to base, and the subtraction form avoids overflow. The bound is the end
  // of the file, not of the section.
  const auto check = [&](std::size_t offset, std::size_t length) {
    if (offset > limit - base || limit - base - offset < length) {
      Fail("damaged resources: a table outside the file");
    }
  };
  // A clear high bit means a number of at most 0xFFFF. A set high bit gives an offset from base to
  // a length word followed by that many UTF-16 units.
  const auto id_of = [&](uint32_t raw) {
    if ((raw & 0x80000000u) == 0) {
      if (raw > 0xFFFF) Fail("damaged resources: an id over 65535");
      return ResourceId::Number(static_cast<uint16_t>(raw));
    }
    const std::size_t at = raw & 0x7FFFFFFFu;
    check(at, 2);
    const uint16_t length = U16(base + at);
    check(at + 2, 2u * length);
    ResourceId id;
    for (uint16_t k = 0; k < length; ++k) {
      id.name.push_back(static_cast<char16_t>(U16(base + at + 2 + 2 * k)));
    }
    return id;
  };
  // The tree has exactly three levels (type, name, language); entries are
  // read level by level, so a loop in the offsets cannot recurse.
  const auto entries = [&](std::size_t dir, bool want_subdirectory) {
    check(dir, 16);
    // The entry count is named plus numbered; 8-byte entries follow the 16-byte table header.
    const std::size_t count =
        std::size_t{U16(base + dir + 12)} + U16(base + dir + 14);
    check(dir + 16, 8 * count);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (std::size_t k = 0; k < count; ++k) {
      const uint32_t id = U32(base + dir + 16 + 8 * k);
      const uint32_t target = U32(base + dir + 20 + 8 * k);
      // A set high bit in the target marks a subdirectory. The first two levels must hold
      // subdirectories and the third must hold data entries, which fixes the depth at three.
      if (((target & 0x80000000u) != 0) != want_subdirectory) {
        Fail("damaged resources: the tree is not three levels deep");
      }
      out.emplace_back(id, target & 0x7FFFFFFFu);
    }
    return out;
  };
  for (const auto& [type_raw, type_dir] : entries(0, true)) {
    const ResourceId type = id_of(type_raw);
    for (const auto& [name_raw, name_dir] : entries(type_dir, true)) {
      const ResourceId name = id_of(name_raw);
      for (const auto& [language, data_entry] : entries(name_dir, false)) {
        // A data entry is 16 bytes: address, size, code page, reserved. Its data goes through
        // FileOffset, so it must lie within one section's raw data.
        check(data_entry, 16);
        const uint32_t data_rva = U32(base + data_entry);
        const uint32_t data_size = U32(base + data_entry + 4);
        const std::size_t at = FileOffset(data_rva, data_size);
        if (language > 0xFFFF) Fail("damaged resources: a language over 65535");
        Resource r{
            type, name, static_cast<uint16_t>(language),
            U32(base + data_entry + 8),
            std::vector<uint8_t>(
                bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                bytes_.begin() + static_cast<std::ptrdiff_t>(at + data_size))};
        resources_.push_back(std::move(r));
        // Each resource copies its data, so the count is capped to bound what a damaged tree can
        // make this read.
        if (resources_.size() > 65536) Fail("damaged resources: too many");
      }
    }
  }
}

// Returns the first match of any language. The pointer refers into the vector, so Remove or Put
// may invalidate it.
const Resource* PeImage::Find(const ResourceId& type,
                              const ResourceId& name) const {
  for (const Resource& r : resources_) {
    if (r.type == type && r.name == name) return &r;
  }
  return nullptr;
}

// Drops every language of the type and name.
void PeImage::Remove(const ResourceId& type, const ResourceId& name) {
  std::erase_if(resources_, [&](const Resource& r) {
    return r.type == type && r.name == name;
  });
}

// Replaces only the same type, name and language, then appends. The list's order does not reach
// the output, because LayOutTree sorts.
void PeImage::Put(Resource resource) {
  std::erase_if(resources_, [&](const Resource& r) {
    return r.type == resource.type && r.name == resource.name &&
           r.language == resource.language;
  });
  resources_.push_back(std::move(resource));
}

namespace {

// The resource tree laid out: the three levels of tables, the data entries,
// the names, then the data, each piece 8-byte aligned; data entries hold
// addresses, so the section's address is needed.
std::vector<uint8_t> LayOutTree(std::vector<const Resource*> all,
                                uint32_t section_rva) {
  // Sorted by type, name and language, the same order in which the nested maps are walked below.
  // This keeps data_at[index] matched to each resource in the second pass.
  std::sort(all.begin(), all.end(), [](const Resource* a, const Resource* b) {
    if (!(a->type == b->type)) return a->type < b->type;
    if (!(a->name == b->name)) return a->name < b->name;
    return a->language < b->language;
  });
  using Names = std::map<ResourceId, std::vector<const Resource*>>;
  std::map<ResourceId, Names> tree;
  for (const Resource* r : all) tree[r->type][r->name].push_back(r);

  // Sizes first, then offsets.
  const auto table = [](std::size_t entries) { return 16 + 8 * entries; };
  std::size_t tables = table(tree.size());
  for (const auto& [type, names] : tree) {
    tables += table(names.size());
    for (const auto& [name, languages] : names)
      tables += table(languages.size());
  }
  const std::size_t data_entries = tables;
  std::size_t strings = data_entries + 16 * all.size();
  std::size_t strings_end = strings;
  std::map<std::u16string, std::size_t> string_at;
  // A name used both as a type and as a resource name is stored once. Each string is a length word
  // plus 2 bytes per unit.
  const auto add_string = [&](const ResourceId& id) {
    if (id.name.empty() || string_at.count(id.name) != 0) return;
    string_at[id.name] = strings_end;
    strings_end += 2 + 2 * id.name.size();
  };
  for (const auto& [type, names] : tree) {
    add_string(type);
    for (const auto& [name, languages] : names) add_string(name);
  }
  // Data starts 8-aligned after the strings, so a strings_end of 0xA6 gives 0xA8, and each
  // resource starts aligned after the one before.
  std::size_t data = AlignSize(strings_end, 8);
  std::vector<std::size_t> data_at;
  for (const Resource* r : all) {
    data_at.push_back(data);
    data = AlignSize(data + r->data.size(), 8);
  }
  // Checked against the address the section's end would have, not just the tree's length.
  if (data + section_rva > kImageLimit) {
    throw EBadInput("the resources would pass 2 GB, too large for a program");
  }

  std::vector<uint8_t> out(data, 0);
  std::size_t next_table = 0;
  std::size_t next_entry = data_entries;
  std::size_t index = 0;
  // Names are looked up in string_at, which add_string filled for every type and name id
  // beforehand.
  const auto id_field = [&](const ResourceId& id) -> uint32_t {
    return id.name.empty()
               ? id.number
               : 0x80000000u | static_cast<uint32_t>(string_at[id.name]);
  };
  // Characteristics, time stamp and version stay zero; only the two entry counts are written.
  const auto write_table = [&](std::size_t at, std::size_t named,
                               std::size_t numbered) {
    Put16(out, at + 12, static_cast<uint32_t>(named));
    Put16(out, at + 14, static_cast<uint32_t>(numbered));
  };
  const auto count_named = [](const auto& map) {
    return static_cast<std::size_t>(std::count_if(
        map.begin(), map.end(),
        [](const auto& item) { return !item.first.name.empty(); }));
  };
  // Breadth first: the root, the type tables, the name tables.
  const std::size_t root = next_table;
  next_table += table(tree.size());
  write_table(root, count_named(tree), tree.size() - count_named(tree));
  std::vector<std::size_t> type_tables;
  std::size_t k = 0;
  // The type tables' offsets are kept for the second loop. next_table then runs on past them, so
  // the name tables follow in the same order their sizes were counted.
  for (const auto& [type, names] : tree) {
    type_tables.push_back(next_table);
    Put32(out, root + 16 + 8 * k, id_field(type));
    Put32(out, root + 20 + 8 * k,
          0x80000000u | static_cast<uint32_t>(next_table));
    write_table(next_table, count_named(names),
                names.size() - count_named(names));
    next_table += table(names.size());
    ++k;
  }
  k = 0;
  for (const auto& [type, names] : tree) {
    std::size_t j = 0;
    for (const auto& [name, languages] : names) {
      Put32(out, type_tables[k] + 16 + 8 * j, id_field(name));
      Put32(out, type_tables[k] + 20 + 8 * j,
            0x80000000u | static_cast<uint32_t>(next_table));
      // Language ids are numbers, so each language table holds only numbered entries.
      write_table(next_table, 0, languages.size());
      for (std::size_t l = 0; l < languages.size(); ++l) {
        const Resource* r = languages[l];
        Put32(out, next_table + 16 + 8 * l, r->language);
        Put32(out, next_table + 20 + 8 * l, static_cast<uint32_t>(next_entry));
        // A data entry holds an address, so the section's address is added to the data's offset in
        // the tree.
        Put32(out, next_entry,
              section_rva + static_cast<uint32_t>(data_at[index]));
        Put32(out, next_entry + 4, static_cast<uint32_t>(r->data.size()));
        Put32(out, next_entry + 8, r->code_page);
        std::copy(r->data.begin(), r->data.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(data_at[index]));
        next_entry += 16;
        ++index;
      }
      next_table += table(languages.size());
      ++j;
    }
    ++k;
  }
  // Strings are written last, once all offsets are known.
  for (const auto& [name, at] : string_at) {
    Put16(out, at, static_cast<uint32_t>(name.size()));
    for (std::size_t c = 0; c < name.size(); ++c) {
      Put16(out, at + 2 + 2 * c, name[c]);
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> PeImage::Write() const {
  // The tree is laid out in the last section: the one it is in when that one
  // is last, else a new one after the others.
  const Section& last = sections_.back();
  // Reused only when the tree's section is last and its data ends at image_end_ or is empty, so
  // growing it overwrites nothing.
  const bool reuse =
      resource_section_ >= 0 &&
      resource_section_ == static_cast<int>(sections_.size()) - 1 &&
      (last.raw_size == 0 ||
       std::size_t{last.raw_pointer} + last.raw_size == image_end_);
  std::vector<uint8_t> out(
      bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(image_end_));
  std::size_t header;
  uint32_t rva;
  std::size_t raw_pointer;
  if (reuse) {
    header = last.header;
    rva = last.virtual_address;
    // A section with no raw data pointer gets its data at the file-aligned image end.
    raw_pointer = last.raw_pointer != 0
                      ? last.raw_pointer
                      : AlignSize(image_end_, file_alignment_);
  } else {
    // The new header goes right after the existing table. It must end before the first section's
    // raw data and lie over zero bytes only.
    header = sections_table_ + sections_.size() * kSectionHeader;
    const std::size_t first_raw = [&] {
      std::size_t first = size_of_headers_;
      for (const Section& s : sections_) {
        if (s.raw_size != 0)
          first = std::min<std::size_t>(first, s.raw_pointer);
      }
      return first;
    }();
    if (header + kSectionHeader > first_raw ||
        std::any_of(
            out.begin() + static_cast<std::ptrdiff_t>(header),
            out.begin() + static_cast<std::ptrdiff_t>(header + kSectionHeader),
            [](uint8_t b) { return b != 0; })) {
      throw EBadInput(file_ + ": no room for another section header");
    }
    // For the last section at 0x5000 with virtual size 0x1234 and raw size 0x1400, the larger
    // extent gives 0x6400, aligned to 0x1000 gives 0x7000.
    const uint64_t end = std::max(last.virtual_size, last.raw_size);
    rva = static_cast<uint32_t>(
        AlignUp(uint64_t{last.virtual_address} + end, section_alignment_));
    raw_pointer = AlignSize(image_end_, file_alignment_);
    // NumberOfSections sits at coff + 2, which is 18 bytes before the optional header.
    Put16(out, optional_ - 18, static_cast<uint32_t>(sections_.size() + 1));
    if (resource_section_ >= 0) {
      // The old tree's section keeps its place in the address space (the
      // sections after it stay where they are) but loses its contents.
      const Section& old =
          sections_[static_cast<std::size_t>(resource_section_)];
      // The old section's header still points at its data, which is zeroed and renamed so it is no
      // longer taken for a resource section.
      std::fill_n(out.begin() + old.raw_pointer, old.raw_size, 0);
      static constexpr char kOldName[8] = {'.', 'o', 'l', 'd',
                                           'r', 's', 'r', 'c'};
      std::copy(std::begin(kOldName), std::end(kOldName),
                out.begin() + static_cast<std::ptrdiff_t>(old.header));
    }
  }
  std::vector<uint8_t> tree;
  {
    std::vector<const Resource*> all;
    for (const Resource& r : resources_) all.push_back(&r);
    tree = LayOutTree(std::move(all), rva);
  }
  const uint64_t image_size =
      AlignUp(uint64_t{rva} + tree.size(), section_alignment_);
  if (image_size > kImageLimit) {
    throw EBadInput(file_ + ": the program would pass 2 GB, too large");
  }
  const std::size_t raw_size = AlignSize(tree.size(), file_alignment_);
  // The file now ends with the new section's raw data, padded with zeros to the file alignment.
  out.resize(raw_pointer + raw_size, 0);
  std::copy(tree.begin(), tree.end(),
            out.begin() + static_cast<std::ptrdiff_t>(raw_pointer));

  static constexpr char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::copy(std::begin(kName), std::end(kName),
            out.begin() + static_cast<std::ptrdiff_t>(header));
  // VirtualSize is the exact tree length and SizeOfRawData the aligned one. Relocation and
  // line-number fields (bytes 24 to 35) are cleared.
  Put32(out, header + 8, static_cast<uint32_t>(tree.size()));
  Put32(out, header + 12, rva);
  Put32(out, header + 16, static_cast<uint32_t>(raw_size));
  Put32(out, header + 20, static_cast<uint32_t>(raw_pointer));
  std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(header + 24), 12, 0);
  Put32(out, header + 36, kInitializedData | kMemRead);

  // What the loader and the tools read of the whole: the image size, the
  // initialised data, the resource and security directories, the checksum.
  Put32(out, optional_ + kOptSizeOfImage, static_cast<uint32_t>(image_size));
  // The section count read from the loaded bytes, plus one when a section was added.
  const std::size_t count = U16(optional_ - 18) + (reuse ? 0 : 1);
  uint64_t initialized = 0;
  // SizeOfInitializedData is recomputed as the sum of the raw sizes of the sections flagged as
  // initialised data.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t h = sections_table_ + i * kSectionHeader;
    const uint32_t flags = static_cast<uint32_t>(out[h + 36]) |
                           static_cast<uint32_t>(out[h + 37]) << 8 |
                           static_cast<uint32_t>(out[h + 38]) << 16 |
                           static_cast<uint32_t>(out[h + 39]) << 24;
    if ((flags & kInitializedData) != 0) {
      initialized += static_cast<uint32_t>(out[h + 16]) |
                     static_cast<uint32_t>(out[h + 17]) << 8 |
                     static_cast<uint32_t>(out[h + 18]) << 16 |
                     static_cast<uint32_t>(out[h + 19]) << 24;
    }
  }
  Put32(out, optional_ + kOptSizeOfInitializedData,
        static_cast<uint32_t>(initialized));
  const std::size_t directory = optional_ + kOptDataDirectory;
  Put32(out, directory + 8 * kDirResource, rva);
  Put32(out, directory + 8 * kDirResource + 4,
        static_cast<uint32_t>(tree.size()));
  // The symbol bytes were not copied, so the header no longer points to them.
  if (symbols_dropped_) {
    Put32(out, optional_ - 20 + 8, 0);   // PointerToSymbolTable
    Put32(out, optional_ - 20 + 12, 0);  // NumberOfSymbols
  }
  // The signature was not copied, so its directory is cleared. The checksum comes last because it
  // covers every other byte.
  Put32(out, directory + 8 * kDirSecurity, 0);
  Put32(out, directory + 8 * kDirSecurity + 4, 0);
  Put32(out, optional_ + kOptCheckSum,
        PeChecksum(out, optional_ + kOptCheckSum));
  return out;
}

}  // namespace mksetup
