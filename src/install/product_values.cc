/*
 * Converts ProductValues to the byte layout described in the header and back. EncodeProductValues
 * checks the values, writes them through Writer and appends a CRC-32. DecodeProductValues first
 * checks the mark and the CRC over everything before the last four bytes. It then reads the fields
 * through Reader, whose every read is bounded by the bytes left, and finally runs the same
 * CheckProductValues, so a decode accepts only what an encode could have produced. Every refusal
 * is an EBadProductValues thrown through Bad.
 */
#include "install/product_values.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "unzip/decoders/crc32.h"

namespace install {
namespace {

// The mark at offset 0; DecodeProductValues refuses bytes that do not start with these four.
constexpr char kMagic[4] = {'P', 'R', 'V', 'L'};
// Bit 0 of the flags word; DecodeProductValues refuses data with any other bit set.
constexpr uint16_t kFlagKeepFolders = 0x0001;

// Prefixes every message with "product values: " so a report shows where the refusal came from.
[[noreturn]] void Bad(const std::string& what) {
  throw EBadProductValues("product values: " + what);
}

// Starts from all ones and inverts what AddToCrc returns, the usual CRC-32 conditioning; encoder
// and decoder both call this, so stored and computed values compare directly.
uint32_t Crc(const uint8_t* data, std::size_t size) {
  return ~unzip::AddToCrc(0xFFFFFFFFu, data, size);
}

// Appends little-endian integers and length-prefixed strings to one growing vector, which the
// encoder takes at the end through out().
class Writer {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  // A u32 length, then the raw bytes with no terminator, so an embedded NUL survives;
  // Reader::String reads the same form.
  void String(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  std::vector<uint8_t>& out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Every read is checked against what is left, so no length or count in the
// bytes can make it read past the end or allocate more than the input holds.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  // Compares size with Left() rather than adding to at_, so a huge size cannot wrap around; on
  // failure nothing advances and the message names `what`.
  const uint8_t* Take(std::size_t size, const char* what) {
    if (size > Left()) Bad(std::string("cut short in ") + what);
    const uint8_t* p = bytes_.data() + at_;
    at_ += size;
    return p;
  }
  uint8_t U8(const char* what) { return *Take(1, what); }
  uint16_t U16(const char* what) {
    const uint8_t* p = Take(2, what);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t U32(const char* what) {
    const uint8_t* p = Take(4, what);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  std::string String(const char* what) {
    // A declared length beyond the remaining bytes fails in Take before any std::string is built.
    const uint32_t size = U32(what);
    const uint8_t* p = Take(size, what);
    return std::string(reinterpret_cast<const char*>(p), size);
  }
  // A count of items of at least `min_item` bytes each: more than the bytes
  // left can hold is damage, not a reason to reserve memory.
  uint32_t Count(std::size_t min_item, const char* what) {
    // Example: with 100 bytes left and 9-byte items at most 11 fit, so a count of 12 throws.
    const uint32_t n = U32(what);
    if (n > Left() / min_item) Bad(std::string("count too large in ") + what);
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Accepts one to five decimal digits with no sign or spaces, up to 65535: "65535" passes, "65536"
// fails the range check and "123456" the length check; five digits keep n well inside uint32_t.
bool ParseNumber(const std::string& text, uint16_t& value) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > 0xFFFF) return false;
  value = static_cast<uint16_t>(n);
  return true;
}

// Zeroes all slots, then parses each dot-separated piece: "1.0.0" gives {1, 0, 0, 0}. An empty
// piece ("1..2", "1.", "") fails ParseNumber, and a fifth piece makes part reach 4 and fails.
bool SplitVersion(const std::string& version, std::array<uint16_t, 4>& out) {
  out = {0, 0, 0, 0};
  std::size_t start = 0;
  for (std::size_t part = 0;; ++part) {
    if (part == out.size()) return false;
    const std::size_t dot = version.find('.', start);
    const std::string piece = version.substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!ParseNumber(piece, out[part])) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

// Characters Windows refuses in a file name; a registry key name refuses
// the backslash, and the product's name becomes a folder and a key alike.
bool NameCharactersOk(const std::string& text) {
  // The unsigned cast lets bytes 0x80 and above pass, so non-ASCII 1251 text is allowed; only
  // bytes below 0x20 and the listed characters are refused.
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
  });
}

bool FolderOk(const std::string& folder) {
  if (folder.size() < 3 || folder[1] != ':' || folder[2] != '\\' ||
      folder.back() != '\\') {
    return false;
  }
  // OR with 0x20 lower-cases an ASCII letter ('C' becomes 'c'), so one range check covers both
  // cases.
  const auto drive = static_cast<unsigned char>(folder[0] | 0x20);
  if (drive < 'a' || drive > 'z') return false;
  return std::none_of(folder.begin() + 3, folder.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::strchr("/:*?\"<>|", c) != nullptr;
  });
}

}  // namespace

// Compares SystemFile field by field; the four-iterator std::equal also requires both lists to be
// the same length.
bool operator==(const ProductValues& a, const ProductValues& b) {
  const auto same_file = [](const SystemFile& x, const SystemFile& y) {
    return x.name == y.name && x.folder == y.folder &&
           x.failure_message == y.failure_message;
  };
  return a.name == b.name && a.version == b.version && a.maker == b.maker &&
         a.default_dest_dir == b.default_dest_dir && a.licence == b.licence &&
         std::equal(a.system_files.begin(), a.system_files.end(),
                    b.system_files.begin(), b.system_files.end(), same_file) &&
         a.folders == b.folders && a.key == b.key;
}

std::array<uint16_t, 4> VersionNumbers(const std::string& version) {
  std::array<uint16_t, 4> numbers;
  if (!SplitVersion(version, numbers)) {
    Bad("version \"" + version +
        "\" is not one to four numbers of 0 to 65535 joined by dots");
  }
  return numbers;
}

// Rules are checked in a fixed order and the first broken one throws, so a message names exactly
// one rule.
void CheckProductValues(const ProductValues& v) {
  if (v.name.empty()) Bad("the product name is empty");
  if (!NameCharactersOk(v.name)) {
    Bad("the product name \"" + v.name +
        "\" holds a character a folder name cannot hold");
  }
  // Called only for its throw; the numbers are discarded.
  VersionNumbers(v.version);
  if (v.maker.empty()) Bad("the maker is empty");
  if (!NameCharactersOk(v.maker)) {
    Bad("the maker \"" + v.maker +
        "\" holds a character a registry key name cannot hold");
  }
  if (!FolderOk(v.default_dest_dir)) {
    Bad("the default folder \"" + v.default_dest_dir +
        "\" is not a full path (X:\\...) ending in a backslash");
  }
  // Each file is checked on its own and then against every earlier file, so a duplicate is
  // reported at its second occurrence.
  for (std::size_t i = 0; i < v.system_files.size(); ++i) {
    const SystemFile& file = v.system_files[i];
    if (file.name.empty() || !NameCharactersOk(file.name) || file.name == "." ||
        file.name == "..") {
      Bad("the system file name \"" + file.name + "\" is not a file name");
    }
    // Catches an enum holding a value outside its two enumerators, which a cast from an integer
    // can produce.
    if (file.folder != SystemFolder::kFonts &&
        file.folder != SystemFolder::kSystem) {
      Bad("the system file \"" + file.name + "\" has no target folder");
    }
    for (std::size_t j = 0; j < i; ++j) {
      // Windows file names do not tell letter case apart (ASCII is enough
      // here: the same name in other case is the common slip).
      const std::string& other = v.system_files[j].name;
      if (std::equal(file.name.begin(), file.name.end(), other.begin(),
                     other.end(), [](char a, char b) {
                       // Only A to Z are folded: "Font.TTF" and "font.ttf" clash, while bytes
                       // above 0x7F must match exactly.
                       return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) ==
                              (b >= 'A' && b <= 'Z' ? b | 0x20 : b);
                     })) {
        Bad("the system file \"" + file.name + "\" is named twice");
      }
    }
  }
}

// Checks first, so invalid values are never encoded; the CRC covers every byte written before it,
// mark included.
std::vector<uint8_t> EncodeProductValues(const ProductValues& v) {
  CheckProductValues(v);
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U16(kProductValuesVersion);
  w.U16(v.folders == FolderMode::kKeep ? kFlagKeepFolders : 0);
  // The key's raw bytes with no length prefix; the decoder copies the same fixed count.
  w.Bytes(v.key.data(), v.key.size());
  w.String(v.name);
  w.String(v.version);
  w.String(v.maker);
  w.String(v.default_dest_dir);
  w.U32(static_cast<uint32_t>(v.licence.size()));
  for (const std::string& line : v.licence) w.String(line);
  w.U32(static_cast<uint32_t>(v.system_files.size()));
  for (const SystemFile& file : v.system_files) {
    // Anything but kFonts is written as 1; CheckProductValues has already refused values outside
    // the two enumerators.
    w.U8(file.folder == SystemFolder::kFonts ? 0 : 1);
    w.String(file.name);
    w.String(file.failure_message);
  }
  w.U32(Crc(w.out().data(), w.out().size()));
  return std::move(w.out());
}

ProductValues DecodeProductValues(std::span<const uint8_t> bytes) {
  // The check value first: damage anywhere is then reported as damage rather
  // than as whatever field it happened to hit.
  if (bytes.size() < sizeof kMagic + 4 ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    Bad("not product values (no PRVL mark)");
  }
  // Example: 60 input bytes give a 56-byte body, checked against the u32 held in the last four.
  const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
  Reader tail(bytes.last(4));
  if (tail.U32("the check value") != Crc(body.data(), body.size())) {
    Bad("damaged (check value wrong)");
  }

  Reader r(body);
  r.Take(sizeof kMagic, "the mark");
  const uint16_t version = r.U16("the format version");
  if (version != kProductValuesVersion) {
    Bad("format version " + std::to_string(version) + ", this program reads " +
        std::to_string(kProductValuesVersion));
  }
  const uint16_t flags = r.U16("the flags");
  // Any bit besides bit 0 refuses the data rather than being ignored.
  if ((flags & ~kFlagKeepFolders) != 0) Bad("unknown flags");
  ProductValues v;
  v.folders =
      (flags & kFlagKeepFolders) != 0 ? FolderMode::kKeep : FolderMode::kFlat;
  std::memcpy(v.key.data(), r.Take(v.key.size(), "the key"), v.key.size());
  v.name = r.String("the name");
  v.version = r.String("the version");
  v.maker = r.String("the maker");
  v.default_dest_dir = r.String("the default folder");
  // 4 bytes is the least a licence line takes (its u32 length), so a forged count cannot make
  // reserve ask for more than the input could hold.
  const uint32_t lines = r.Count(4, "the licence");
  v.licence.reserve(lines);
  for (uint32_t i = 0; i < lines; ++i) {
    v.licence.push_back(r.String("the licence"));
  }
  // 9 bytes: the folder byte plus the two u32 lengths of empty strings.
  const uint32_t files = r.Count(9, "the system files");
  v.system_files.reserve(files);
  for (uint32_t i = 0; i < files; ++i) {
    const uint8_t folder = r.U8("a system file");
    if (folder > 1) Bad("a system file has an unknown target folder");
    SystemFile file;
    file.folder = folder == 0 ? SystemFolder::kFonts : SystemFolder::kSystem;
    file.name = r.String("a system file");
    file.failure_message = r.String("a system file");
    v.system_files.push_back(std::move(file));
  }
  // Leftover bytes mean the layout does not match, even when the CRC is right.
  if (r.Left() != 0) Bad("bytes after the last value");
  // A correct CRC shows only that the bytes are intact, so names, version and folder are checked
  // again.
  CheckProductValues(v);
  return v;
}

}  // namespace install
