#include "wizard/shorten_path.h"

namespace wizard {

std::string CutFirstFolder(std::string_view folder) {
  if (folder == "\\") return {};
  const bool rooted = !folder.empty() && folder.front() == '\\';
  if (rooted) folder.remove_prefix(1);
  if (!folder.empty() && folder.front() == '.') {
    folder.remove_prefix(folder.size() < 4 ? folder.size() : 4);
  }
  // A backslash taken off in front goes back in front.
  std::string result;
  if (rooted) result += '\\';
  if (const auto slash = folder.find('\\'); slash != std::string_view::npos) {
    result += "...\\";
    result += folder.substr(slash + 1);
  }
  return result;
}

std::string ShortenPath(std::string_view path, int limit,
                        const TextWidth& text_width) {
  std::string result(path);
  const auto split = path.find_last_of("\\:");
  std::string folder(split == std::string_view::npos
                         ? std::string_view{}
                         : path.substr(0, split + 1));
  const std::string name(
      split == std::string_view::npos ? path : path.substr(split + 1));
  std::string drive;
  if (folder.size() >= 2 && folder[1] == ':') {
    drive = folder.substr(0, 2);
    folder.erase(0, 2);
  }
  // A pass that leaves the folder part as many backslashes as it had leaves
  // it starting with "...\", and the next pass takes one away with it: the
  // loop ends on any input.
  while ((!folder.empty() || !drive.empty()) && text_width(result) > limit) {
    if (folder == "\\...\\") {
      drive.clear();
      folder = "...\\";
    } else if (folder.empty()) {
      drive.clear();
    } else {
      folder = CutFirstFolder(folder);
    }
    result = drive + folder + name;
  }
  return result;
}

}  // namespace wizard
