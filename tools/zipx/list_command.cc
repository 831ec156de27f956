// zipx l [-q] [--sort MODE] [--tsv] ARCHIVE

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "extract_command.h"
#include "unzip/zip_model.h"
#include "unzip/zip_reader.h"
#include "zipx/listing.h"
#include "zipx/report.h"
#include "zipx/volume_set.h"

namespace zipx {
namespace {

struct SortName {
  const char* name;
  unzip::ZipSortMode mode;
};
// The --sort error message lists these words in this same order, so the two need to stay in step
// when a mode is added.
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

// Exact, case-sensitive match against the table.
std::optional<unzip::ZipSortMode> ParseSortMode(const std::string& text) {
  for (const auto& entry : kSortNames) {
    if (text == entry.name) return entry.mode;
  }
  return std::nullopt;
}

constexpr const char* kUsage =
    "[-q] [--sort MODE] [--tsv] [-O CODEPAGE] ARCHIVE";

int ListCommand(const std::vector<std::string>& args, ToolContext& context) {
  // Held as an optional so that ParseSortMode's result can be stored directly and tested for
  // failure.
  std::optional<unzip::ZipSortMode> sort = unzip::ZipSortMode::ByNone;
  bool tsv = false;
  unzip::NameCodePage code_page = unzip::NameCodePage::kOem866;
  std::string archive;
  // Options may come before or after the archive. An unknown option, an option missing its value,
  // or a second archive clears archive and ends the loop, which leads to the usage line.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--tsv") {
      tsv = true;
    } else if (args[i] == "-q" || args[i] == "--quiet") {
      context.quiet = true;
    } else if (args[i] == "-O" && i + 1 < args.size()) {
      const auto page = ParseCodePageOption(args[++i], "zipx l", context);
      if (!page) return kExitUsage;
      code_page = *page;
    } else if (args[i] == "--sort" && i + 1 < args.size()) {
      sort = ParseSortMode(args[++i]);
      if (!sort) {
        PrintText(context.err,
                  "zipx l: unknown sort mode; use one of name, filename, "
                  "directory, date, compressed, uncompressed, rate, none\n");
        return kExitUsage;
      }
    } else if (archive.empty() && !args[i].empty() && args[i][0] != '-') {
      archive = args[i];
    } else {
      archive.clear();
      break;
    }
  }
  if (archive.empty()) {
    PrintText(context.err, std::string("usage: zipx l ") + kUsage + "\n");
    return kExitUsage;
  }
  try {
    VolumeSetFileSystem files(context.files, archive);
    unzip::ZipReader reader(files, context.ui);
    // Built before ReadZip; its Report gives the exit status after the listing.
    const RebuildCheck rebuild(reader, files, archive);
    // Set before ReadZip, which builds the list the listing shows.
    reader.SetSortMode(*sort);
    reader.SetZipName(archive);
    reader.SetNameCodePage(code_page);
    UsePartFiles(reader, files, archive);
    reader.ReadZip();
    PrintText(context.out, FormatListing(reader, tsv));
    // Flushing before the report writes to err keeps the listing ahead of any warning.
    context.out.flush();
    return rebuild.Report(context, "zipx l");
  } catch (const std::exception& e) {
    // Any failure to open or read the archive exits with kExitArchiveUnreadable.
    PrintText(context.err, std::string("zipx l: ") + e.what() + "\n");
    return kExitArchiveUnreadable;
  }
}

const RegisterCommand kRegistered("l", kUsage, ListCommand);

}  // namespace

}  // namespace zipx
