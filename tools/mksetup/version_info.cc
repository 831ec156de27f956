#include "mksetup/version_info.h"

#include "platform/codepage.h"

namespace mksetup {
namespace {

// Every block of the resource is: its length, the length of its value, the
// value's type (1 text, 0 binary), its key as UTF-16 with a terminator, then
// padding to 4 bytes, the value, padding to 4 bytes and its children.
class Block {
 public:
  Block(const std::u16string& key, uint16_t type) {
    U16(0);
    U16(0);
    U16(type);
    Text(key);
    Pad();
  }
  void Value(const std::vector<uint8_t>& value, uint16_t value_length) {
    Put16At(2, value_length);
    out_.insert(out_.end(), value.begin(), value.end());
    Pad();
  }
  void TextValue(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    // A text value's length counts UTF-16 units, terminator included.
    Value(bytes, static_cast<uint16_t>(text.size() + 1));
  }
  void Child(const Block& child) {
    const std::vector<uint8_t> bytes = child.Bytes();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    Pad();
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes = out_;
    // The length leaves out the padding after the last piece; a parent pads
    // again before its next child.
    const std::size_t length = bytes.size() - trailing_pad_;
    bytes.resize(length);
    bytes[0] = static_cast<uint8_t>(length);
    bytes[1] = static_cast<uint8_t>(length >> 8);
    return bytes;
  }

 private:
  void U16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Text(const std::u16string& text) {
    for (char16_t c : text) U16(c);
    U16(0);
  }
  void Pad() {
    trailing_pad_ = 0;
    while (out_.size() % 4 != 0) {
      out_.push_back(0);
      ++trailing_pad_;
    }
  }
  void Put16At(std::size_t at, uint16_t v) {
    out_[at] = static_cast<uint8_t>(v);
    out_[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  std::vector<uint8_t> out_;
  std::size_t trailing_pad_ = 0;
};

void Add32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildVersionInfo(
    const std::array<uint16_t, 4>& version,
    const std::vector<std::pair<std::string, std::string>>& strings) {
  std::vector<uint8_t> fixed;
  const uint32_t high = static_cast<uint32_t>(version[0]) << 16 | version[1];
  const uint32_t low = static_cast<uint32_t>(version[2]) << 16 | version[3];
  Add32(fixed, 0xFEEF04BD);  // the signature of VS_FIXEDFILEINFO
  Add32(fixed, 0x00010000);  // its structure version 1.0
  Add32(fixed, high);        // file version
  Add32(fixed, low);
  Add32(fixed, high);  // product version
  Add32(fixed, low);
  Add32(fixed, 0x3F);        // VS_FFI_FILEFLAGSMASK
  Add32(fixed, 0);           // flags
  Add32(fixed, 0x00000004);  // VOS__WINDOWS32
  Add32(fixed, 0x00000001);  // VFT_APP
  Add32(fixed, 0);           // subtype
  Add32(fixed, 0);           // date: none, so the bytes stay the same
  Add32(fixed, 0);

  Block table(u"041904E3", 1);
  for (const auto& [name, value] : strings) {
    Block string(platform::Cp1251ToUtf16(name), 1);
    string.TextValue(platform::Cp1251ToUtf16(value));
    table.Child(string);
  }
  Block string_info(u"StringFileInfo", 1);
  string_info.Child(table);

  Block translation(u"Translation", 0);
  std::vector<uint8_t> language = {0x19, 0x04, 0xE3, 0x04};  // 0x0419, 1251
  translation.Value(language, 4);
  Block var_info(u"VarFileInfo", 1);
  var_info.Child(translation);

  Block root(u"VS_VERSION_INFO", 0);
  root.Value(fixed, static_cast<uint16_t>(fixed.size()));
  root.Child(string_info);
  root.Child(var_info);
  return root.Bytes();
}

}  // namespace mksetup
