/*
 * Turns the text of a product description into a Description in two passes: Sections splits it
 * into [product] and [system-file] sections of checked key = value pairs, keeping each value's
 * line, and Build then reads those sections into install::ProductValues plus the icon, side
 * picture and file description. Each text is turned from UTF-8 into code page 1251 as it is read,
 * relative paths are joined to the description file's folder, and the licence file is read through
 * the file system. A problem ends the parse with an EBadInput naming the file and, where one is to
 * blame, the line.
 */
#include "mksetup/description.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "mksetup/errors.h"
#include "platform/codepage.h"

namespace mksetup {
namespace {

// A value as written: the text (UTF-8, trimmed) and its line.
struct Value {
  // Kept in UTF-8 until a reader converts it with Cp1251, passing line so a bad character is
  // blamed on its own line.
  std::string text;
  int line = 0;
};

// line is the header's line; Require blames it when a needed key is absent, since there is no
// value line to name then.
struct Section {
  std::string name;
  int line = 0;
  std::map<std::string, Value> values;
};

// The only keys each section accepts; Sections rejects any other key as soon as it reads it.
const char* const kProductKeys[] = {
    "name",   "version", "maker", "key",          "licence",
    "folder", "folders", "icon",  "side-picture", "description"};
const char* const kSystemFileKeys[] = {"name", "folder", "message"};

// Strips only spaces and tabs from both ends; a string of nothing else gives an empty string.
std::string Trim(const std::string& s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const std::size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

// Keeps the trailing separator so a relative path can be appended directly: "dist\app.ini" gives
// "dist\"; a bare file name gives an empty folder, leaving the path as written.
std::string Folder(const std::string& file) {
  const std::size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// A leading slash or backslash, or a colon as the second character as in "C:x", counts as
// absolute; anything else is joined to the description's folder.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() > 1 && path[1] == ':');
}

// "product values: " names the resource; here the file is named instead.
std::string WithoutPrefix(const install::EBadProductValues& e) {
  const std::string text = e.what();
  // Everything after the first ": " is kept, so "X: Y" becomes "Y"; a message without one is
  // passed on whole.
  const std::size_t colon = text.find(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

class Parser {
 public:
  Parser(const std::string& file, platform::FileSystem& fs)
      : file_(file), fs_(fs) {}

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EBadInput(file_ + (line > 0 ? ":" + std::to_string(line) : "") +
                    ": " + what);
  }

  std::vector<Section> Sections(const std::string& text) {
    std::vector<Section> sections;
    std::size_t at = 0;
    // A byte-order mark is what some editors put before UTF-8 text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    // Runs while at <= size so a last line without a newline is still read; a text ending in a
    // newline yields one more empty line, which the blank-line rule skips.
    for (int line = 1; at <= text.size(); ++line) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(at, end - at);
      at = end + 1;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::string content = Trim(raw);
      // Comments are recognised only at the start of a line, so ';' or '#' later in a value stays
      // part of it.
      if (content.empty() || content[0] == ';' || content[0] == '#') continue;
      if (content.front() == '[') {
        if (content.back() != ']') Fail(line, "a section header ends in ]");
        Section section;
        // Spaces inside the brackets are allowed: "[ product ]" names the product section.
        section.name = Trim(content.substr(1, content.size() - 2));
        section.line = line;
        if (section.name != "product" && section.name != "system-file") {
          Fail(line, "unknown section [" + section.name +
                         "] (known: [product], [system-file])");
        }
        // Any number of [system-file] sections may appear, one per file, but only one [product].
        if (section.name == "product" &&
            std::any_of(sections.begin(), sections.end(),
                        [](const Section& s) { return s.name == "product"; })) {
          Fail(line, "a second [product] section");
        }
        sections.push_back(std::move(section));
        continue;
      }
      // Only the first '=' splits, so a value may itself hold '='.
      const std::size_t equals = content.find('=');
      if (equals == std::string::npos) {
        Fail(line, "expected key = value, a [section] or a comment");
      }
      const std::string key = Trim(content.substr(0, equals));
      if (sections.empty()) {
        Fail(line, "\"" + key + "\" stands before any section");
      }
      Section& section = sections.back();
      const auto& known =
          section.name == "product"
              ? std::vector<std::string>(std::begin(kProductKeys),
                                         std::end(kProductKeys))
              : std::vector<std::string>(std::begin(kSystemFileKeys),
                                         std::end(kSystemFileKeys));
      // A line such as "= x" has an empty key, which is refused here as unknown.
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        // The key is converted only for this message; if it cannot be converted, the character
        // error is reported instead.
        Fail(line, "unknown key \"" + Cp1251(key, line) + "\" in [" +
                       section.name + "]");
      }
      if (section.values.count(key) != 0) {
        Fail(line, "\"" + key + "\" is given twice in [" + section.name + "]");
      }
      // An empty value is stored too, but Find treats it as absent, so "icon =" behaves like
      // leaving the key out.
      section.values[key] = Value{Trim(content.substr(equals + 1)), line};
    }
    return sections;
  }

  // Turns a conversion failure into an EBadInput for the given line; Fail never returns, so
  // control cannot fall off the end.
  std::string Cp1251(const std::string& utf8, int line) const {
    try {
      return platform::Utf8ToCp1251(utf8);
    } catch (const platform::Exception&) {
      Fail(line,
           "the text holds a character code page 1251 cannot hold (or "
           "is not UTF-8)");
    }
  }

  // The pointer refers into section's map and lives only as long as that section.
  const Value* Find(const Section& section, const std::string& key) const {
    const auto it = section.values.find(key);
    return it == section.values.end() || it->second.text.empty() ? nullptr
                                                                 : &it->second;
  }
  const Value& Require(const Section& section, const std::string& key) const {
    const Value* value = Find(section, key);
    if (value == nullptr) {
      Fail(section.line,
           "[" + section.name + "] needs a value for \"" + key + "\"");
    }
    return *value;
  }
  // fallback is used as given, so it must already be code page 1251; it is used only when the key
  // is absent or empty.
  std::string Text(const Section& section, const std::string& key,
                   const std::string& fallback = "") const {
    const Value* value = Find(section, key);
    return value == nullptr ? fallback : Cp1251(value->text, value->line);
  }
  // A missing key gives an empty path, which for icon and side-picture means the stub's own;
  // "art\a.ico" beside "dist\app.ini" becomes "dist\art\a.ico".
  std::string Path(const Section& section, const std::string& key) const {
    const std::string path = Text(section, key);
    if (path.empty() || IsAbsolute(path)) return path;
    return Folder(file_) + path;
  }

  install::PayloadKey Key(const Value& value) const {
    install::PayloadKey key;
    const std::string& hex = value.text;
    const auto digit = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    // Exactly two digits per key byte and nothing else; outer spaces were trimmed already, but
    // none may stand inside.
    const bool ok = hex.size() == 2 * key.size() &&
                    std::all_of(hex.begin(), hex.end(),
                                [&](char c) { return digit(c) >= 0; });
    if (!ok) Fail(value.line, "the key is not 16 hex digits");
    // Each pair is one byte, high digit first: "1F" gives 1 * 16 + 15 = 31.
    for (std::size_t i = 0; i < key.size(); ++i) {
      key[i] =
          static_cast<uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    }
    return key;
  }

  // "\n" is a line break (the setup program's carriage return), "\\" a
  // backslash; trimming would drop spaces at the ends of lines otherwise.
  std::string Message(const Value& value) const {
    // Converted before escapes are read; the backslash and 'n' are ASCII and come through code
    // page 1251 unchanged.
    const std::string text = Cp1251(value.text, value.line);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        out += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == 'n') {
        out += '\r';
        ++i;
      } else if (i + 1 < text.size() && text[i + 1] == '\\') {
        out += '\\';
        ++i;
      } else {
        // A lone backslash at the end or before any other character is refused rather than kept.
        Fail(value.line,
             "a backslash in a message starts \\n (a line break) or \\\\ (a "
             "backslash)");
      }
    }
    return out;
  }

  std::vector<std::string> Licence(const std::string& path) const {
    const std::string text = ReadWholeFile(fs_, path);
    std::vector<std::string> lines;
    // Unlike Sections, the loop stops at at < size, so a final newline adds no empty last line and
    // an empty file gives no lines; blank lines inside are kept.
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (int line = 1; at < text.size(); ++line) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(at, end - at);
      at = end + 1;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      // Each line is converted alone so the error can name its line in the licence file.
      try {
        lines.push_back(platform::Utf8ToCp1251(raw));
      } catch (const platform::Exception&) {
        throw EBadInput(path + ":" + std::to_string(line) +
                        ": the text holds a character code page 1251 cannot "
                        "hold (or is not UTF-8)");
      }
    }
    return lines;
  }

  Description Build(const std::vector<Section>& sections) const {
    const auto product =
        std::find_if(sections.begin(), sections.end(),
                     [](const Section& s) { return s.name == "product"; });
    // An empty text, or one with only [system-file] sections, ends here.
    if (product == sections.end()) Fail(0, "no [product] section");
    Description d;
    install::ProductValues& v = d.values;
    const Value& name = Require(*product, "name");
    v.name = Cp1251(name.text, name.line);
    const Value& version = Require(*product, "version");
    v.version = Cp1251(version.text, version.line);
    // Called only for its check; the numbers it returns are dropped, and its error is pinned to
    // the version's line.
    try {
      install::VersionNumbers(v.version);
    } catch (const install::EBadProductValues& e) {
      Fail(version.line, WithoutPrefix(e));
    }
    const Value& maker = Require(*product, "maker");
    v.maker = Cp1251(maker.text, maker.line);
    v.key = Key(Require(*product, "key"));
    // Checked before Path because Path turns a missing key into an empty path, which would then be
    // opened as the licence file.
    Require(*product, "licence");
    v.licence = Licence(Path(*product, "licence"));
    // The default is built from the converted name: name Foo gives "C:\Program Files\Foo\"; a
    // given folder without a trailing backslash gets one.
    v.default_dest_dir =
        Text(*product, "folder", "C:\\Program Files\\" + v.name + "\\");
    if (v.default_dest_dir.back() != '\\') v.default_dest_dir += '\\';
    // Absent or empty leaves the mode ProductValues starts with; "flat" passes without change, so
    // only "keep" sets a mode here.
    if (const Value* folders = Find(*product, "folders")) {
      if (folders->text == "keep") {
        v.folders = install::FolderMode::kKeep;
      } else if (folders->text != "flat") {
        Fail(folders->line, "folders is keep or flat");
      }
    }
    d.icon = Path(*product, "icon");
    d.side_picture = Path(*product, "side-picture");
    d.file_description = Text(*product, "description", v.name + " Setup");
    // System files keep the order of their sections in the file.
    for (const Section& section : sections) {
      if (section.name != "system-file") continue;
      install::SystemFile file;
      const Value& file_name = Require(section, "name");
      file.name = Cp1251(file_name.text, file_name.line);
      const Value& folder = Require(section, "folder");
      if (folder.text == "fonts") {
        file.folder = install::SystemFolder::kFonts;
      } else if (folder.text == "system") {
        file.folder = install::SystemFolder::kSystem;
      } else {
        Fail(folder.line, "folder is fonts or system");
      }
      file.failure_message = Message(Require(section, "message"));
      v.system_files.push_back(std::move(file));
    }
    try {
      // Checks the values as a whole, so no single line is blamed.
      install::CheckProductValues(v);
    } catch (const install::EBadProductValues& e) {
      // "product values: " is the resource's word; here it is the file's.
      Fail(0, WithoutPrefix(e));
    }
    return d;
  }

 private:
  std::string file_;
  platform::FileSystem& fs_;
};

}  // namespace

// Reads the file in one call after checking its size; a negative size, one above 0x7FFFFFFF or a
// short read fails, and a stream error from opening or reading becomes the same "cannot be read"
// message.
std::string ReadWholeFile(platform::FileSystem& fs, const std::string& file) {
  std::string bytes;
  try {
    const std::unique_ptr<platform::File> f =
        fs.Open(file, platform::OpenMode::kReadShared);
    const int64_t size = f->Size();
    // Every file read whole is small but the payload, which stays below this.
    if (size < 0 || size > 0x7FFFFFFF) {
      throw EBadInput(file + ": too large to read");
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (f->Read(bytes.data(), bytes.size()) != bytes.size()) {
      throw EBadInput(file + ": cannot be read");
    }
  } catch (const platform::EStreamError&) {
    throw EBadInput(file + ": cannot be read");
  }
  return bytes;
}

Description ParseDescription(const std::string& text, const std::string& file,
                             platform::FileSystem& fs) {
  Parser parser(file, fs);
  // Sections runs to the end first, so every line's syntax is checked before Build looks for
  // [product] wherever it stands.
  return parser.Build(parser.Sections(text));
}

}  // namespace mksetup
