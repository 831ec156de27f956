/*
 * Holds the entry and end-record operations used by the archive reader: copying entries, keeping a
 * name's directory and file halves with their combined length, resetting the end record, ordering
 * entries for the sorted lists, naming and vetting compression methods, and turning DOS stamps
 * into clamped stamps or day counts. BasicSortedZip::Compare forwards to CompareEntries, whose
 * date order rests on DosStampToDateTime. The reader passes each stamp it reads through
 * FixDosDateTime before it is stored.
 */
#include "unzip/zip_model.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace unzip {

void ZipHeaderInfo::Assign(const ZipHeaderInfo& other) {
  version_made_by = other.version_made_by;
  version_needed = other.version_needed;
  flags = other.flags;
  compression_method = other.compression_method;
  dos_stamp = other.dos_stamp;
  crc32 = other.crc32;
  compressed_size = other.compressed_size;
  uncompressed_size = other.uncompressed_size;
  filename_length = other.filename_length;
  extra_field_length = other.extra_field_length;
  file_comment_length = other.file_comment_length;
  disk_number_start = other.disk_number_start;
  internal_attributes = other.internal_attributes;
  external_attributes = other.external_attributes;
  relative_offset = other.relative_offset;
  central_offset = other.central_offset;
  file_name_ = other.file_name_;
  directory_ = other.directory_;
  // When the source has no length or no loaded text, the comment is cleared, so a copy never keeps
  // this object's earlier comment.
  if (other.file_comment_length > 0 && other.file_comment) {
    file_comment = other.file_comment;
  } else {
    file_comment.reset();
  }
  Selected = other.Selected;
  second_flag = other.second_flag;
}

void ZipHeaderInfo::SetFileName(const std::string& value) {
  // An equal name leaves filename_length alone; name "a.txt" with directory "docs\" gives 5 + 5 =
  // 10.
  if (value == file_name_) return;
  file_name_ = value;
  // The sum is cast to 16 bits, so a total above 65535 wraps.
  filename_length =
      static_cast<uint16_t>(file_name_.size() + directory_.size());
}

void ZipHeaderInfo::SetDirectory(const std::string& value) {
  std::string held = value;
  // The separator is added before comparing, so "docs" against a held "docs\" is no change; an
  // empty directory stays empty.
  if (!held.empty() && held.back() != '\\') held += '\\';
  if (held == directory_) return;
  directory_ = std::move(held);
  filename_length =
      static_cast<uint16_t>(file_name_.size() + directory_.size());
}

void EndCentral::Clear() {
  signature = kSignature;
  this_disk = 0;
  central_disk = 0;
  entries_this_disk = 0;
  total_entries = 0;
  central_size = 0;
  central_offset = 0;
  comment_length = 0;
  comment.reset();
  comment_position = 0;
  modified = false;
  zip64 = false;
}

namespace {

// Folds A-Z only; every other byte, Cyrillic letters included, compares as it
// is.
int CompareText(std::string_view a, std::string_view b) {
  // Bytes are compared up to the shorter length, and then the shorter text sorts first: "ab"
  // before "abc".
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    // Folding to capitals puts "_" (0x5F) after every letter, so "_x" sorts after "ax".
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// An invalid stamp counts as day 0 and so sorts as older than any real date.
double DateTimeOrZero(uint32_t stamp) {
  return DosStampToDateTime(stamp).value_or(0.0);
}

// B's value minus A's as a signed 32-bit difference: +1 when positive. Sizes
// beyond 32 bits (Zip64) have no 32-bit difference and compare as they are.
int CompareSizes(uint64_t a, uint64_t b) {
  // a = 10, b = 20 gives 10, so +1; a = 20, b = 10 gives -10 as int32, so -1. Equal sizes give -1,
  // never 0.
  if (a > UINT32_MAX || b > UINT32_MAX) return b > a ? 1 : -1;
  return static_cast<int32_t>(static_cast<uint32_t>(b - a)) > 0 ? 1 : -1;
}

int Rate(const ZipHeaderInfo& entry) {
  // A zero uncompressed size counts as not positive and returns rate 0 before any division.
  const bool positive =
      entry.uncompressed_size > UINT32_MAX ||
      static_cast<int32_t>(static_cast<uint32_t>(entry.uncompressed_size)) > 0;
  if (!positive) return 0;
  // nearbyint rounds halves to the even neighbour in the default mode.
  const double rate =
      std::nearbyint(static_cast<double>(entry.compressed_size) * 100.0 /
                     static_cast<double>(entry.uncompressed_size));
  return static_cast<int>(std::min(100.0, rate));
}

}  // namespace

int CompareEntries(ZipSortMode mode, const ZipHeaderInfo& a,
                   const ZipHeaderInfo& b) {
  switch (mode) {
    case ZipSortMode::ByName:
      return CompareText(a.Directory() + a.FileName(),
                         b.Directory() + b.FileName());
    case ZipSortMode::ByFileName:
      return CompareText(a.FileName(), b.FileName());
    case ZipSortMode::ByDirectoryName:
      return CompareText(a.Directory(), b.Directory());
    case ZipSortMode::ByDate:
      // A positive result means b comes first, so newer entries lead; equal dates give -1 and
      // never 0. The size and rate modes below likewise put larger values first.
      return DateTimeOrZero(b.dos_stamp) > DateTimeOrZero(a.dos_stamp) ? 1 : -1;
    case ZipSortMode::ByCompressedSize:
      return CompareSizes(a.compressed_size, b.compressed_size);
    case ZipSortMode::ByUnCompressedSize:
      return CompareSizes(a.uncompressed_size, b.uncompressed_size);
    case ZipSortMode::ByRate:
      return Rate(b) - Rate(a);
    case ZipSortMode::ByNone:
      break;
  }
  // ByNone, and any value not listed above, keep archive order: by starting disk, then by local
  // header offset.
  if (a.disk_number_start != b.disk_number_start) {
    return a.disk_number_start < b.disk_number_start ? -1 : 1;
  }
  if (a.relative_offset == b.relative_offset) return 0;
  return a.relative_offset < b.relative_offset ? -1 : 1;
}

// The numbers are the zip format's method ids, and both 20 and 93 are named Zstandard. Callers
// must check for nullptr.
const char* CompressionMethodName(uint16_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "shrunk";
    case 2:
      return "reduced-1";
    case 3:
      return "reduced-2";
    case 4:
      return "reduced-3";
    case 5:
      return "reduced-4";
    case 6:
      return "imploded";
    case 7:
      return "tokenized";
    case 8:
      return "deflated";
    case 9:
      return "deflate64";
    case 10:
      return "DCL imploded";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 16:
      return "CMPSC";
    case 18:
      return "TERSE";
    case 19:
      return "LZ77";
    case 20:
    case 93:
      return "Zstandard";
    case 94:
      return "MP3";
    case 95:
      return "XZ";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    case 99:
      return "AES";
    default:
      return nullptr;
  }
}

bool IsSupportedMethod(uint16_t method) {
  // Method 7 has a name but is not decoded.
  return method <= 6 || method == 8 || method == 9;
}

uint32_t FixDosDateTime(uint32_t stamp) {
  // Time bits: hour 11-15, minute 5-10, seconds/2 in 0-4. Date bits: years since 1980 in 9-15,
  // month 5-8, day 0-4.
  const uint32_t time = stamp & 0xFFFF;
  const uint32_t date = stamp >> 16;
  uint32_t hour = time >> 11;
  uint32_t minute = (time >> 5) & 0x3F;
  uint32_t second = 2 * (time & 0x1F);
  uint32_t year = 1980 + (date >> 9);
  uint32_t month = (date >> 5) & 0x0F;
  uint32_t day = date & 0x1F;
  bool clamped = false;
  // Records whether any part moved, so that an intact stamp can be returned untouched.
  auto clamp = [&clamped](uint32_t& value, uint32_t low, uint32_t high) {
    if (value > high) {
      value = high;
      clamped = true;
    } else if (value < low) {
      value = low;
      clamped = true;
    }
  };
  clamp(hour, 0, 24);  // 24, not 23: the stamp is kept as the archive has it
  clamp(minute, 0, 59);
  clamp(second, 0, 59);
  // Seven year bits reach 2107, so the years 2100-2107 become 2099.
  clamp(year, 1980, 2099);
  clamp(month, 1, 12);
  clamp(day, 1, 31);
  if (!clamped) return stamp;
  // A seconds field of 30 (60 s) clamps to 59 and is stored as 29, which is 58 s.
  const uint32_t new_time = (hour << 11) | (minute << 5) | (second / 2);
  const uint32_t new_date = ((year - 1980) << 9) | (month << 5) | day;
  return (new_date << 16) | new_time;
}

std::optional<double> DosStampToDateTime(uint32_t stamp) {
  const int time = static_cast<int>(stamp & 0xFFFF);
  const int date = static_cast<int>(stamp >> 16);
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  const int second = 2 * (time & 0x1F);
  const int year = 1980 + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  // Hour 24 is kept by FixDosDateTime but rejected here.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // The year range is 1980-2107, so 2100 is the only year that meets the century rule.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  const int month_days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > month_days) return std::nullopt;
  // Days from 1899-12-30 to the first of January of the year, then on.
  int days = 0;
  // 1980-01-01 00:00: 80 years with 19 leap years give 29219, then +1 and +1 give 29221.
  for (int y = 1900; y < year; ++y) {
    days += ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365;
  }
  days += 1;  // 1899-12-30 to 1900-01-01 is two days; 1900-01-01 is day 2
  for (int m = 1; m < month; ++m) {
    days += kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  }
  days += day;
  // 12:00:00 adds 43200 / 86400 = 0.5.
  return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace unzip
