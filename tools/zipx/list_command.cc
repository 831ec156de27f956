// zipx l [--sort MODE] [--tsv] ARCHIVE

#include "list_command.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/errors.h"
#include "unzip/zip_model.h"
#include "unzip/zip_reader.h"

namespace zipx {
namespace {

std::string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
  std::array<char, 256> text{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return text.data();
}

struct SortName {
  const char* name;
  unzip::ZipSortMode mode;
};
constexpr std::array<SortName, 8> kSortNames = {{
    {"name", unzip::ZipSortMode::ByName},
    {"filename", unzip::ZipSortMode::ByFileName},
    {"directory", unzip::ZipSortMode::ByDirectoryName},
    {"date", unzip::ZipSortMode::ByDate},
    {"compressed", unzip::ZipSortMode::ByCompressedSize},
    {"uncompressed", unzip::ZipSortMode::ByUnCompressedSize},
    {"rate", unzip::ZipSortMode::ByRate},
    {"none", unzip::ZipSortMode::ByNone},
}};

std::optional<unzip::ZipSortMode> ParseSortMode(const std::string& text) {
  for (const auto& entry : kSortNames) {
    if (text == entry.name) return entry.mode;
  }
  return std::nullopt;
}

// The DOS stamp as year-month-day hour:minute:second, as stored (an hour of
// 24 is shown as 24).
std::string StampText(uint32_t stamp) {
  const uint32_t time = stamp & 0xFFFF;
  const uint32_t date = stamp >> 16;
  return Format("%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                2 * (time & 0x1F));
}

int ListCommand(const std::vector<std::string>& args) {
  std::optional<unzip::ZipSortMode> sort = unzip::ZipSortMode::ByNone;
  bool tsv = false;
  std::string archive;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--tsv") {
      tsv = true;
    } else if (args[i] == "--sort" && i + 1 < args.size()) {
      sort = ParseSortMode(args[++i]);
      if (!sort) {
        std::fputs(
            "zipx l: unknown sort mode; use one of name, filename, "
            "directory, date, compressed, uncompressed, rate, none\n",
            stderr);
        return 2;
      }
    } else if (archive.empty() && !args[i].empty() && args[i][0] != '-') {
      archive = args[i];
    } else {
      archive.clear();
      break;
    }
  }
  if (archive.empty()) {
    std::fputs("usage: zipx l [--sort MODE] [--tsv] ARCHIVE\n", stderr);
    return 2;
  }
  try {
    unzip::ZipReader reader;
    reader.SetSortMode(*sort);
    reader.SetZipName(archive);
    reader.ReadZip();
    PrintText(stdout, FormatListing(reader, tsv));
  } catch (const std::exception& e) {
    PrintText(stderr, std::string("zipx: ") + e.what() + "\n");
    return 1;
  }
  return 0;
}

const RegisterCommand kRegistered("l", "[--sort MODE] [--tsv] ARCHIVE",
                                  ListCommand);

}  // namespace

std::string FormatListing(const unzip::ZipReader& reader, bool tsv) {
  std::string out;
  if (!tsv) {
    out += Format("%5s %6s %6s %8s %10s %12s %-19s %s\n", "Index", "Method",
                  "Flags", "CRC-32", "Compressed", "Uncompressed",
                  "Date       Time", "Name");
  }
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  for (int i = 0; i < reader.Count(); ++i) {
    const unzip::ZipHeaderInfo& entry = reader.Entry(i);
    compressed += entry.compressed_size;
    uncompressed += entry.uncompressed_size;
    if (tsv) {
      out += Format("%d\t%u\t%04x\t%08x\t%u\t%u\t%08x\t", i,
                    entry.compression_method, entry.flags, entry.crc32,
                    entry.compressed_size, entry.uncompressed_size,
                    entry.dos_stamp);
      out += entry.Directory() + "\t" + entry.FileName() + "\n";
    } else {
      out += Format("%5d %6u 0x%04x %08x %10u %12u %s ", i,
                    entry.compression_method, entry.flags, entry.crc32,
                    entry.compressed_size, entry.uncompressed_size,
                    StampText(entry.dos_stamp).c_str());
      out += entry.Directory() + entry.FileName() + "\n";
    }
  }
  if (!tsv) {
    out +=
        Format("%d entries, %llu bytes compressed, %llu bytes uncompressed\n",
               reader.Count(), static_cast<unsigned long long>(compressed),
               static_cast<unsigned long long>(uncompressed));
    out += Format("%d part%s\n", reader.PartCount(),
                  reader.PartCount() == 1 ? "" : "s");
    if (reader.Rebuilt()) {
      out += "note: the directory was rebuilt from the local headers\n";
    }
  }
  return out;
}

}  // namespace zipx
