// zipx t [-q] ARCHIVE: decodes every entry and checks its CRC-32; nothing is
// written anywhere.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "extract_command.h"
#include "platform/file_system.h"
#include "unzip/discarding_file_system.h"
#include "unzip/zip_reader.h"
#include "zipx/progress.h"
#include "zipx/report.h"
#include "zipx/volume_set.h"

namespace zipx {
namespace {

int TestCommand(const std::vector<std::string>& args, ToolContext& context) {
  std::vector<std::string> operands;
  unzip::NameCodePage code_page = unzip::NameCodePage::kOem866;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // -q and -O count only before the first operand. A later one becomes an operand, which makes
    // the count wrong and gives a usage error.
    if (operands.empty() && (a == "-q" || a == "--quiet")) {
      context.quiet = true;
    } else if (operands.empty() && a == "-O" && i + 1 < args.size()) {
      const auto page = ParseCodePageOption(args[++i], "zipx t", context);
      if (!page) return kExitUsage;
      code_page = *page;
    } else {
      operands.push_back(a);
    }
  }
  // Requires exactly one non-empty operand that does not start with '-'.
  if (operands.size() != 1 || operands[0].empty() || operands[0][0] == '-') {
    PrintText(context.err, "usage: zipx t [-q] [-O CODEPAGE] ARCHIVE\n");
    return kExitUsage;
  }
  const std::string& archive = operands[0];
  ProgressLine progress(
      context.ui, context.err,
      context.quiet ? std::nullopt : context.progress_columns);
  try {
    // Writes go to the discarding layer and reads go through the volume set. The report is built
    // last, so every hook is bound before UnZip runs.
    unzip::DiscardingFileSystem discard(context.files);
    VolumeSetFileSystem files(discard, archive);
    unzip::ZipReader reader(files, progress);
    RunReport report(reader, files, archive, context, progress, "zipx t");
    // Failures once the report exists go through Fail and get its status. The outer handler
    // catches a volume set that cannot be put together.
    try {
      reader.SetZipName(archive);
      reader.SetNameCodePage(code_page);
      UsePartFiles(reader, files, archive);
      reader.SetDoAll(true);
      // Nothing reaches the disk, so no existing file is ever in the way.
      reader.SetOverwriteMode(unzip::UZOverwriteMode::Always);
      reader.UnZip();
      return report.Finish("OK");
    } catch (const std::exception& e) {
      return report.Fail(e);
    }
  } catch (const std::exception& e) {
    // The volume set could not be put together.
    PrintText(context.err, std::string("zipx t: ") + e.what() + "\n");
    return kExitArchiveUnreadable;
  }
}

// Adds "t" to Commands() during static initialization, before RunZipx looks it up.
const RegisterCommand kRegistered("t", "[-q] [-O CODEPAGE] ARCHIVE",
                                  TestCommand);

}  // namespace
}  // namespace zipx
