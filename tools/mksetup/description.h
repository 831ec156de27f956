#pragma once

// The product description file: UTF-8 text in INI form that says what the
// setup program needs to know about its product. README.md ("Make a setup
// program for your product") documents every section and key.

#include <string>
#include <vector>

#include "install/product_values.h"
#include "platform/file_system.h"

namespace mksetup {

struct Description {
  install::ProductValues values;
  std::string file_description;  // the version resource's FileDescription
  std::string icon;              // an .ico file; empty: the stub's own
  std::string side_picture;      // a .bmp file; empty: the stub's own
};

// Parses `text` (the bytes of the file `file`); paths in it are taken
// relative to the file's folder. Reads the licence file through `fs`.
// Throws EBadInput "<file>:<line>: <what>" (or "<file>: <what>" where no
// line is to blame). Texts come back in code page 1251.
Description ParseDescription(const std::string& text, const std::string& file,
                             platform::FileSystem& fs);

// The whole file through `fs`; throws EBadInput "<file>: cannot be read".
std::string ReadWholeFile(platform::FileSystem& fs, const std::string& file);

}  // namespace mksetup
