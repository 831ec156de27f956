#pragma once

// The product's icon and side picture as resources: an .ico file becomes an
// icon group and its icons, a .bmp file a bitmap.

#include <cstdint>
#include <string>
#include <vector>

#include "mksetup/pe_resources.h"

namespace mksetup {

// Replaces the icon group `group` (every language) and the icons it held
// with the images of the .ico file `ico`, numbered from the lowest free icon
// number. Throws EBadInput "<file>: ..." for a file that is not an icon.
void PutIconGroup(PeImage& image, const ResourceId& group, uint16_t language,
                  const std::vector<uint8_t>& ico, const std::string& file);

// Replaces the bitmap `name` with the .bmp file `bmp` (the file without its
// 14-byte file header). Throws EBadInput "<file>: ..." for a file that is
// not an uncompressed or RLE Windows bitmap.
void PutBitmap(PeImage& image, const ResourceId& name, uint16_t language,
               const std::vector<uint8_t>& bmp, const std::string& file);

}  // namespace mksetup
