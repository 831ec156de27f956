#pragma once

// What a build tool needs of a folder beyond the file services: every file
// under it with its size and time, and a rename that replaces its target.
// Paths are code page 1251.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FolderTreeFile {
  std::string path;      // the file's full path, the system's separators
  std::string relative;  // below the root, components joined by "\"
  int64_t size = 0;
  int64_t modified = 0;  // last write, seconds since 1970-01-01 00:00 UTC
};

// Every regular file below `root`, in no particular order; empty folders do
// not show. Links to files count as the files; links to folders are not
// followed. Throws platform::Exception naming the path for a folder that
// cannot be read, a name code page 1251 cannot hold ("?" stands for each
// character it cannot) or anything that is neither file nor folder.
std::vector<FolderTreeFile> ListFolderTree(const std::string& root);

// Moves `from` onto `to`, replacing a file there, in one step where the
// system allows it. Throws platform::Exception when it fails.
void ReplaceFile(const std::string& from, const std::string& to);

}  // namespace platform
