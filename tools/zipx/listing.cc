/*
 * Renders a ZipReader's entries as text in one of two forms. The first is a fixed-width table with
 * a header row, then totals, the part count and a note when the directory was rebuilt. The second,
 * with `tsv`, has one tab-separated line per entry with raw numbers and no header or trailer.
 * Format, StampText and MethodText serve only to build these lines.
 */
#include "zipx/listing.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "unzip/zip_model.h"

namespace zipx {
namespace {

std::string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
  // Output longer than 255 characters is cut there. vsnprintf always terminates inside the buffer,
  // so the result is still a valid string.
  std::array<char, 256> text{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return text.data();
}

// The DOS stamp as year-month-day hour:minute:second, as stored (an hour of
// 24 is shown as 24).
std::string StampText(uint32_t stamp) {
  // The low 16 bits are the time: hour in bits 15-11, minute in 10-5, and seconds halved in 4-0,
  // so a field of 29 shows as 58. The high 16 bits are the date: years since 1980 in 15-9, month
  // in 8-5, day in 4-0.
  const uint32_t time = stamp & 0xFFFF;
  const uint32_t date = stamp >> 16;
  return Format("%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                2 * (time & 0x1F));
}

// The method's name, or its number when it has none.
std::string MethodText(uint16_t method) {
  const char* name = unzip::CompressionMethodName(method);
  // CompressionMethodName gives null for a method without a name, so 99 shows as "method 99".
  return name ? name : Format("method %u", method);
}

}  // namespace

std::string FormatListing(const unzip::ZipReader& reader, bool tsv) {
  std::string out;
  if (!tsv) {
    out += Format("%5s %-12s %6s %8s %12s %12s %-19s %s\n", "Index", "Method",
                  "Flags", "CRC-32", "Compressed", "Uncompressed",
                  "Date       Time", "Name");
  }
  // Summed in both modes, but printed only in the table's totals line. The sums are 64-bit so they
  // hold totals above 4 GiB.
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  for (int i = 0; i < reader.Count(); ++i) {
    const unzip::ZipHeaderInfo& entry = reader.Entry(i);
    compressed += entry.compressed_size;
    uncompressed += entry.uncompressed_size;
    if (tsv) {
      // The TSV form keeps the method as a number and the stamp as raw hex, for machine use.
      out += Format("%d\t%u\t%04x\t%08x\t%llu\t%llu\t%08x\t", i,
                    entry.compression_method, entry.flags, entry.crc32,
                    static_cast<unsigned long long>(entry.compressed_size),
                    static_cast<unsigned long long>(entry.uncompressed_size),
                    entry.dos_stamp);
      // Names are appended outside Format, so the 256-byte limit never cuts them. Directory and
      // name are separate columns in TSV and joined in the table.
      out += entry.Directory() + "\t" + entry.FileName() + "\n";
    } else {
      out += Format("%5d %-12s 0x%04x %08x %12llu %12llu %s ", i,
                    MethodText(entry.compression_method).c_str(), entry.flags,
                    entry.crc32,
                    static_cast<unsigned long long>(entry.compressed_size),
                    static_cast<unsigned long long>(entry.uncompressed_size),
                    StampText(entry.dos_stamp).c_str());
      out += entry.Directory() + entry.FileName() + "\n";
    }
  }
  if (!tsv) {
    out +=
        Format("%d entries, %llu bytes compressed, %llu bytes uncompressed\n",
               reader.Count(), static_cast<unsigned long long>(compressed),
               static_cast<unsigned long long>(uncompressed));
    // Gives "1 part" for one part, "3 parts" for three.
    out += Format("%d part%s\n", reader.PartCount(),
                  reader.PartCount() == 1 ? "" : "s");
    if (reader.Rebuilt()) {
      out += "note: the directory was rebuilt from the local headers\n";
    }
  }
  return out;
}

}  // namespace zipx
