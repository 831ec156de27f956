// zipx l [--sort MODE] [--tsv] ARCHIVE

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/errors.h"
#include "unzip/zip_model.h"
#include "unzip/zip_reader.h"
#include "zipx/listing.h"

namespace zipx {
namespace {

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

}  // namespace zipx
