#include "unzip/entry_names.h"

#include <algorithm>
#include <cctype>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "unzip/decoders/crc32.h"
#include "unzip/extra_fields.h"

namespace unzip {
namespace {

uint32_t Get32(std::string_view p, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value =
        (value << 8) | static_cast<uint8_t>(p[at + static_cast<unsigned>(i)]);
  }
  return value;
}

uint32_t CrcOf(std::string_view bytes) {
  return ~AddToCrc(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(bytes.data()),
                   bytes.size());
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that
// cannot start one.
std::size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// UTF-8 as 1251, characters 1251 lacks kept as the platform's foreign
// sequences; malformed UTF-8 (a name flagged so by mistake) is taken one
// sequence at a time, each broken one becoming "?".
std::string Utf8To1251Lenient(std::string_view utf8) {
  try {
    return platform::Utf8ToCp1251Keeping(utf8);
  } catch (const platform::Exception&) {
  }
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t length = std::max<std::size_t>(
        1, SequenceLength(static_cast<uint8_t>(utf8[at])));
    const std::string_view one = utf8.substr(at, length);
    at += one.size();
    try {
      out += platform::Utf8ToCp1251Keeping(one);
    } catch (const platform::Exception&) {
      out += '?';
    }
  }
  return out;
}

}  // namespace

std::optional<NameCodePage> ParseNameCodePage(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (name.starts_with("cp")) name.erase(0, 2);
  if (name == "866") return NameCodePage::kOem866;
  if (name == "1251") return NameCodePage::kAnsi1251;
  if (name == "65001" || name == "utf-8" || name == "utf8") {
    return NameCodePage::kUtf8;
  }
  return std::nullopt;
}

std::string StoredPathTo1251(std::string_view stored, uint16_t flags,
                             std::string_view extra, NameCodePage oem) {
  constexpr uint16_t kUtf8Flag = 1 << 11;
  std::string path;
  const std::optional<std::string_view> unicode =
      (flags & kUtf8Flag) ? std::nullopt
                          : FindExtraBlock(extra, kUnicodePathExtraId);
  // Version 1, then the CRC-32 of the stored name the field was made for:
  // a name changed since by a tool that knows no such field keeps its own.
  if (flags & kUtf8Flag) {
    path = Utf8To1251Lenient(stored);
  } else if (unicode && unicode->size() >= 5 && (*unicode)[0] == 1 &&
             Get32(*unicode, 1) == CrcOf(stored)) {
    path = Utf8To1251Lenient(unicode->substr(5));
  } else if (oem == NameCodePage::kUtf8) {
    path = Utf8To1251Lenient(stored);
  } else {
    path.assign(stored);
    if (oem == NameCodePage::kOem866) platform::OemToAnsi(path);
  }
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace unzip
