/*
 * Checks the names the setup program will write before they go into a setup program, and converts
 * names to the OEM code page the zip stores. CheckInstallNames splits each path into components
 * and tests them against Windows' naming rules, checks that AnsiToOem can convert the path, and
 * then compares the installed names with letter case folded by Fold, against each other and, in
 * keep mode, against the folders on their way. The first problem found throws EBadInput.
 */
#include "mksetup/install_names.h"

#include <array>
#include <cstring>
#include <map>

#include "install/payload.h"
#include "mksetup/errors.h"
#include "platform/codepage.h"

namespace mksetup {
namespace {

// Windows' longest file name, the longest path below the destination this
// tool lets through.
constexpr std::size_t kMaxName = 255;

// Letter case in code page 1251: ASCII, the Russian alphabet and the other
// Cyrillic letters of the page.
char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Capitals in these two ranges sit 0x20 below their lower-case forms.
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDF)) {
    return static_cast<char>(u + 0x20);
  }
  // Letters whose two cases are not 0x20 apart: the first byte of each pair folds to the second.
  static constexpr std::array<std::array<unsigned char, 2>, 15> kPairs = {{
      {0x80, 0x90},
      {0x81, 0x83},
      {0x8A, 0x9A},
      {0x8C, 0x9C},
      {0x8D, 0x9D},
      {0x8E, 0x9E},
      {0x8F, 0x9F},
      {0xA1, 0xA2},
      {0xA3, 0xBC},
      {0xA5, 0xB4},
      {0xA8, 0xB8},
      {0xAA, 0xBA},
      {0xAF, 0xBF},
      {0xB2, 0xB3},
      {0xBD, 0xBE},
  }};
  for (const auto& pair : kPairs) {
    if (u == pair[0]) return static_cast<char>(pair[1]);
  }
  return c;
}

std::string Folded(std::string text) {
  for (char& c : text) c = Fold(c);
  return text;
}

bool IsReservedDevice(const std::string& component) {
  // Windows reserves these names whatever their extension ("con.txt").
  const std::string base = Folded(component.substr(0, component.find('.')));
  static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 &&
         (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

// Why Windows will not write `component`, or nothing.
const char* ComponentProblem(const std::string& component) {
  // An empty component comes from a leading, trailing or doubled backslash.
  if (component.empty()) return "an empty folder name";
  if (component == "." || component == "..") {
    return "\".\" and \"..\" are not names the setup program writes";
  }
  for (char c : component) {
    // Control characters and the listed punctuation are refused.
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::strchr("<>:\"/|?*", c) != nullptr) {
      return "holds a character Windows refuses in a file name";
    }
  }
  if (component.back() == '.' || component.back() == ' ') {
    return "ends in a dot or a space, which Windows drops";
  }
  if (IsReservedDevice(component)) {
    return "a device name Windows reserves (CON, PRN, AUX, NUL, COM1-9, "
           "LPT1-9)";
  }
  return nullptr;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    // Splits on every backslash and keeps empty pieces, so ComponentProblem sees them.
    const std::size_t slash = path.find('\\', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

}  // namespace

std::string AnsiToOem(const std::string& text) {
  // The inverse of the reader's OEM-to-ANSI table, made from it so the two
  // cannot disagree; ASCII maps to itself.
  static const std::array<int, 256> kTable = [] {
    std::array<int, 256> table;
    table.fill(-1);
    // Walks down from 255 so that, where two OEM bytes map to one ANSI byte, the lower one is
    // written last and kept; ANSI bytes no OEM byte maps to stay -1.
    for (int oem = 255; oem >= 0; --oem) {
      std::string c(1, static_cast<char>(oem));
      platform::OemToAnsi(c);
      table[static_cast<unsigned char>(c[0])] = oem;
    }
    // ASCII is set to itself after the walk, overriding whatever the table gave.
    for (int ascii = 0; ascii < 0x80; ++ascii) table[ascii] = ascii;
    return table;
  }();
  std::string out;
  for (char c : text) {
    const int oem = kTable[static_cast<unsigned char>(c)];
    if (oem < 0) {
      throw platform::Exception(
          "holds a character the zip format's OEM code page (866) cannot "
          "hold");
    }
    out += static_cast<char>(oem);
  }
  return out;
}

std::string InstalledName(const std::string& path, install::FolderMode mode) {
  // Keep mode writes the whole path; flat mode only the part after the last backslash.
  if (mode == install::FolderMode::kKeep) return path;
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CheckInstallNames(const std::vector<std::string>& paths,
                       install::FolderMode mode, const std::string& source) {
  const auto fail = [&](const std::string& name, const std::string& why) {
    throw EBadInput(source + ": " + name + ": " + why);
  };
  // Folded installed name to the path that lands there; in keep mode every
  // folder on the way too, so a file and a folder of one name meet.
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> folders;
  for (const std::string& path : paths) {
    for (const std::string& component : Components(path)) {
      if (const char* problem = ComponentProblem(component)) {
        fail(path, problem);
      }
    }
    try {
      AnsiToOem(path);
    } catch (const platform::Exception& e) {
      fail(path, e.what());
    }
    const std::string name = InstalledName(path, mode);
    // The limit is on the installed name, so in keep mode the whole path below the destination
    // counts.
    if (name.size() > kMaxName) {
      fail(path, "longer than " + std::to_string(kMaxName) + " characters");
    }
    const std::string key = Folded(name);
    // The folded name is compared with the staging file names as they are.
    if (key == install::kStagingFileName || key == install::kArchiveFileName) {
      fail(path, "the setup program's own staging file has this name");
    }
    // emplace keeps the first path, so the error names the earlier file as well.
    const auto [it, added] = files.emplace(key, path);
    if (!added) {
      fail(path, "lands on the same name as " + it->second +
                     (mode == install::FolderMode::kFlat
                          ? " (folders = flat puts every file in one folder)"
                          : ""));
    }
    // Each prefix before a backslash is a folder; in flat mode names hold no backslash, so none
    // are added.
    for (std::size_t slash = key.find('\\'); slash != std::string::npos;
         slash = key.find('\\', slash + 1)) {
      folders.emplace(key.substr(0, slash), path);
    }
  }
  // Checked after all files are in, so a file and a folder of one name meet whichever comes first,
  // as "Docs" and "docs\a.txt" do.
  for (const auto& [folder, path] : folders) {
    const auto file = files.find(folder);
    if (file != files.end()) {
      fail(file->second, "is a file and also a folder of " + path);
    }
  }
}

}  // namespace mksetup
