#include "platform/folder_tree.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// std::filesystem takes and gives UTF-8 through u8string on every system
// (on Windows it converts to and from the wide names itself).
fs::path ToPath(const std::string& cp1251) {
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// For messages about a name 1251 cannot hold: each character it cannot
// hold becomes "?".
std::string Lossy(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = lead < 0x80   ? 1
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                                        : 4;
    try {
      out += Utf8ToCp1251(utf8.substr(i, n));
    } catch (const Exception&) {
      out += '?';
    }
    i += n;
  }
  return out;
}

std::string Cp1251Of(const fs::path& path) {
  const std::string utf8 = Utf8Of(path);
  try {
    return Utf8ToCp1251(utf8);
  } catch (const Exception&) {
    throw Exception("a file name code page 1251 cannot hold: " + Lossy(utf8));
  }
}

}  // namespace

std::vector<FolderTreeFile> ListFolderTree(const std::string& root) {
  std::vector<FolderTreeFile> files;
  const fs::path base = ToPath(root);
  std::error_code error;
  if (!fs::is_directory(base, error)) {
    throw Exception("not a folder: " + root);
  }
  fs::recursive_directory_iterator it(base, error), end;
  for (; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string path = Cp1251Of(entry.path());
    std::error_code status_error;
    if (entry.is_directory(status_error)) continue;
    if (!entry.is_regular_file(status_error)) {
      throw Exception("neither a file nor a folder: " + path);
    }
    FolderTreeFile file;
    file.path = path;
    file.relative = Cp1251Of(entry.path().lexically_relative(base));
    // On POSIX a backslash may stand in a name; in "\\"-joined paths it
    // would read as a folder that is not there.
    if (fs::path::preferred_separator == '/' &&
        file.relative.find('\\') != std::string::npos) {
      throw Exception(
          "a file name with a backslash, which Windows cannot "
          "hold: " +
          path);
    }
    for (char& c : file.relative) {
      if (c == '/') c = '\\';
    }
    file.size = static_cast<int64_t>(entry.file_size(status_error));
    const auto written = entry.last_write_time(status_error);
    if (status_error) throw Exception("cannot read the file's facts: " + path);
    file.modified =
        std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(written).time_since_epoch())
            .count();
    files.push_back(std::move(file));
  }
  if (error) throw Exception("cannot read the folder: " + root);
  return files;
}

void ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // MoveFileEx replaces an existing target in one step on one volume.
  if (!MoveFileExW(
          reinterpret_cast<const wchar_t*>(Cp1251ToUtf16(from).c_str()),
          reinterpret_cast<const wchar_t*>(Cp1251ToUtf16(to).c_str()),
          MOVEFILE_REPLACE_EXISTING)) {
    throw Exception("cannot rename " + from + " to " + to);
  }
#else
  std::error_code error;
  fs::rename(ToPath(from), ToPath(to), error);
  if (error) throw Exception("cannot rename " + from + " to " + to);
#endif
}

}  // namespace platform
