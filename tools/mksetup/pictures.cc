/*
 * Turns an .ico file into an icon group resource plus one icon resource per image, and a .bmp file
 * into a bitmap resource, all written into a PeImage through its Find, Remove and Put. For an icon
 * group, every group of that name is dropped first, along with the icons its directory names. Only
 * then are the icon numbers still in use collected, so the new images take the lowest free
 * numbers, which may include those just released. Offsets and sizes read from the files are
 * checked against the file's length, and anything out of range throws EBadInput naming the file.
 */
#include "mksetup/pictures.h"

#include <set>

#include "mksetup/errors.h"

namespace mksetup {
namespace {

// Little-endian read with no bounds check: each caller first checks that the vector is long
// enough.
uint32_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8);
}
// Two 16-bit reads joined, low word first; the bytes 28 00 00 00 give 40.
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}

}  // namespace

void PutIconGroup(PeImage& image, const ResourceId& group, uint16_t language,
                  const std::vector<uint8_t>& ico, const std::string& file) {
  const auto fail = [&](const std::string& why) {
    throw EBadInput(file + ": not an icon file (" + why + ")");
  };
  // ICONDIR: reserved 0, type 1, count; then 16-byte entries whose last two
  // fields are the image's size and offset in the file.
  if (ico.size() < 6 || Get16(ico, 0) != 0 || Get16(ico, 2) != 1) {
    fail("no icon header");
  }
  const std::size_t count = Get16(ico, 4);
  // Each image needs a 16-byte ICONDIRENTRY after the 6-byte header, so 3 images need at least 54
  // bytes.
  if (count == 0 || ico.size() < 6 + 16 * count) fail("no images");

  // The icons the old group held go with it.
  const ResourceId icon_type = ResourceId::Number(kRtIcon);
  const ResourceId group_type = ResourceId::Number(kRtGroupIcon);
  // Each pass removes the icons named in one group's 14-byte entries, then the group itself.
  while (const Resource* old = image.Find(group_type, group)) {
    const std::vector<uint8_t>& g = old->data;
    // Stops at the entry count the group states or at the end of its data, whichever comes first;
    // a 34-byte group holds at most 2 entries.
    for (std::size_t k = 0;
         g.size() >= 6 && k < Get16(g, 4) && 6 + 14 * (k + 1) <= g.size();
         ++k) {
      image.Remove(
          icon_type,
          ResourceId::Number(static_cast<uint16_t>(Get16(g, 6 + 14 * k + 12))));
    }
    // Remove drops every language of the group, so the next Find returns nullptr and the loop
    // ends.
    image.Remove(group_type, group);
  }
  // Only numbered icons matter here, because new icons are always given numbers.
  std::set<uint16_t> used;
  for (const Resource& r : image.resources()) {
    if (r.type == icon_type && r.name.name.empty()) used.insert(r.name.number);
  }

  // GRPICONDIR: the same header, 14-byte entries ending in the icon's number.
  std::vector<uint8_t> dir(ico.begin(), ico.begin() + 6);
  uint16_t next = 1;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t entry = 6 + 16 * k;
    const uint32_t size = Get32(ico, entry + 8);
    const uint32_t offset = Get32(ico, entry + 12);
    // The offset is compared before the remaining length so the sum cannot overflow; each image
    // must also hold at least 40 bytes.
    if (offset > ico.size() || ico.size() - offset < size || size < 40) {
      fail("an image outside the file");
    }
    while (used.count(next) != 0) ++next;
    // With icons 1 and 3 still present, three new images get 2, 4 and 5.
    used.insert(next);
    // Copies the entry's first 12 bytes and drops its 4-byte file offset; the 2-byte icon number
    // takes its place, giving the 14-byte group entry.
    dir.insert(dir.end(), ico.begin() + static_cast<std::ptrdiff_t>(entry),
               ico.begin() + static_cast<std::ptrdiff_t>(entry + 12));
    dir.push_back(static_cast<uint8_t>(next));
    dir.push_back(static_cast<uint8_t>(next >> 8));
    image.Put(Resource{icon_type, ResourceId::Number(next), language, 0,
                       std::vector<uint8_t>(ico.begin() + offset,
                                            ico.begin() + offset + size)});
  }
  image.Put(Resource{group_type, group, language, 0, std::move(dir)});
}

void PutBitmap(PeImage& image, const ResourceId& name, uint16_t language,
               const std::vector<uint8_t>& bmp, const std::string& file) {
  // BITMAPFILEHEADER: "BM", the file's size, two reserved words, the offset
  // of the pixels; a BITMAPINFOHEADER (40 bytes or a later, longer one)
  // follows.
  if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M' ||
      Get32(bmp, 14) < 40 || Get32(bmp, 10) > bmp.size()) {
    throw EBadInput(file + ": not a Windows bitmap file");
  }
  // The compression field of the info header: 0 is uncompressed, 1 and 2 are the RLE forms, and
  // anything higher is refused.
  const uint32_t compression = Get32(bmp, 14 + 16);
  if (compression > 2) {
    throw EBadInput(file +
                    ": a bitmap compressed in a way Windows does not draw "
                    "from a resource");
  }
  // Removing first drops the bitmap in every language; Put alone would replace only the one with
  // the same language.
  image.Remove(ResourceId::Number(kRtBitmap), name);
  // The resource keeps everything after the 14-byte file header, starting at the info header.
  image.Put(Resource{ResourceId::Number(kRtBitmap), name, language, 0,
                     std::vector<uint8_t>(bmp.begin() + 14, bmp.end())});
}

}  // namespace mksetup
