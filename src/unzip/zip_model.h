#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "unzip/object_list.h"

namespace unzip {

enum class ZipSortMode : uint8_t {
  ByName = 0,
  ByFileName = 1,
  ByDirectoryName = 2,
  ByDate = 3,
  ByCompressedSize = 4,
  ByUnCompressedSize = 5,
  ByRate = 6,
  ByNone = 7,
};

// One archive entry held in memory.
class ZipHeaderInfo {
 public:
  ZipHeaderInfo() = default;
  ZipHeaderInfo(const ZipHeaderInfo& other) { Assign(other); }
  ZipHeaderInfo& operator=(const ZipHeaderInfo& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  // Copies every field and both flags; the comment only when the source has a
  // comment length and a loaded comment.
  void Assign(const ZipHeaderInfo& other);

  const std::string& FileName() const { return file_name_; }
  const std::string& Directory() const { return directory_; }
  // A change recomputes filename_length as the sum of both lengths.
  void SetFileName(const std::string& value);
  // A non-empty value is held with a trailing "\".
  void SetDirectory(const std::string& value);

  bool Encrypted() const { return (flags & 1) != 0; }
  bool HasDataDescriptor() const { return (flags & 8) != 0; }

  uint16_t version_made_by = 20;
  uint16_t version_needed = 20;
  uint16_t flags = 0;  // bit 0 encrypted, bit 3 data descriptor follows
  uint16_t compression_method = 8;
  uint32_t dos_stamp = 0;  // DOS time in the low 16 bits, date in the high
  uint32_t crc32 = 0xFFFFFFFF;
  // Sizes, offset and disk are the Zip64 extra field's where it gives them.
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint16_t filename_length = 0;
  uint16_t extra_field_length = 0;
  uint16_t file_comment_length = 0;
  uint32_t disk_number_start = 0;
  uint16_t internal_attributes = 1;
  uint32_t external_attributes = 0x20;
  int64_t relative_offset = 0;              // of the local header
  int64_t central_offset = 0;               // of the central record
  std::optional<std::string> file_comment;  // loaded only for some parts
  bool Selected = false;
  bool second_flag = false;  // copied by assignment, read by nothing

 private:
  std::string file_name_;
  std::string directory_;
};

// The end-of-central-directory record, with the figures of its Zip64 record
// in place of the classic one's where an archive has one.
struct EndCentral {
  static constexpr uint32_t kSignature = 0x06054B50;

  void Clear();

  uint32_t signature = kSignature;
  uint32_t this_disk = 0;
  uint32_t central_disk = 0;  // where the central directory starts
  uint64_t entries_this_disk = 0;
  uint64_t total_entries = 0;
  uint64_t central_size = 0;
  uint64_t central_offset = 0;
  uint16_t comment_length = 0;
  std::optional<std::string> comment;
  int64_t comment_position = 0;  // file size - comment length
  bool modified = false;
  bool zip64 = false;  // the figures came from a Zip64 end record
};

// Orders two entries as the sort mode says (a: in the list, b: being placed).
int CompareEntries(ZipSortMode mode, const ZipHeaderInfo& a,
                   const ZipHeaderInfo& b);

// A sorted list of entries: owning (the directory list) or a view of entries
// owned by the directory list.
template <bool kOwns>
class BasicSortedZip : public SortedObjectList<ZipHeaderInfo, kOwns> {
 public:
  explicit BasicSortedZip(Duplicates duplicates,
                          ZipSortMode mode = ZipSortMode::ByNone)
      : SortedObjectList<ZipHeaderInfo, kOwns>(duplicates), mode_(mode) {}
  ZipSortMode SortMode() const { return mode_; }
  void SetSortMode(ZipSortMode mode) { mode_ = mode; }
  int Compare(const ZipHeaderInfo& a, const ZipHeaderInfo& b) const override {
    return CompareEntries(mode_, a, b);
  }

 private:
  ZipSortMode mode_;
};
using SortedZip = BasicSortedZip<true>;
using SortedZipView = BasicSortedZip<false>;

// The compression method's name ("deflated", "bzip2", ...), or nothing for a
// number no method is known by.
const char* CompressionMethodName(uint16_t method);
// Whether the reader decodes the method: 0 to 6, 8 and 9.
bool IsSupportedMethod(uint16_t method);

// A DOS stamp with out-of-range parts clamped (hour to 24 at most, month and
// day to at least 1, ...); a stamp with nothing to clamp comes back bit for
// bit.
uint32_t FixDosDateTime(uint32_t stamp);

// The stamp as a date-time (days since 1899-12-30, the time as the fraction),
// or nothing when it names no real date and time (hour 24, 30 February).
std::optional<double> DosStampToDateTime(uint32_t stamp);

}  // namespace unzip
