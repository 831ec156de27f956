#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace wizard {

// The width in pixels of a one-line text in the font it is shown in.
using TextWidth = std::function<int(std::string_view)>;

// The display form of a path no wider than `limit`: one leading folder after
// another becomes "...", keeping the drive and the last folders as long as
// possible; then the drive goes, then "...\" itself, leaving the text after
// the last backslash or colon (empty for a folder path).
// C:\Program Files\Very Long Folder Name\Darvex\ -> C:\...\Very Long Folder
// Name\Darvex\ -> C:\...\Darvex\ -> C:\...\ -> ...\ -> "".
std::string ShortenPath(std::string_view path, int limit,
                        const TextWidth& text_width);

// One step of ShortenPath on the folder part (no drive): the first folder
// becomes "..." ("\a\b\" -> "\...\b\"). A name starting with a full stop
// first loses four characters, which takes a "...\" left by the step before
// with it.
std::string CutFirstFolder(std::string_view folder);

}  // namespace wizard
