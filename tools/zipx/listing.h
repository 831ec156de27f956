#pragma once

#include <string>

#include "unzip/zip_reader.h"

namespace zipx {

// The entry view of a read archive as text (code page 1251): a table with
// totals, the part count and a note on a rebuilt directory; or, with `tsv`,
// one tab-separated line per entry.
std::string FormatListing(const unzip::ZipReader& reader, bool tsv);

}  // namespace zipx
