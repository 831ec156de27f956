// zipx x [-q] [-d DEST] [-o prompt|always|never|newer|older] [--dirs]
//        [--root DIR] [--password PW] [--replace-readonly] ARCHIVE
//        [PATTERN...]

#include "extract_command.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "unzip/zip_reader.h"
#include "zipx/progress.h"
#include "zipx/report.h"
#include "zipx/volume_set.h"

namespace zipx {

// The handler holds reader and files by reference, so both must outlive the reading; archive is
// held by copy.
void UsePartFiles(unzip::ZipReader& reader, platform::FileSystem& files,
                  const std::string& archive) {
  reader.OnGetNextDisk = [&reader, &files, archive](int n, std::string& name) {
    // The last part's number is the archive named on the command line, which holds the end record.
    if (n == reader.PartCount()) {
      name = archive;
      return;
    }
    reader.DefaultGetNextDisk(n, name);
    // The default name stands when it is empty or when GetAttributes finds a file; -1 is taken to
    // mean there is none.
    if (name.empty() || files.GetAttributes(name) != -1) return;
    // The name's last extension is replaced by ".zNN", so part 3 ends in ".z03"; a name with no
    // dot gets the suffix appended whole.
    const std::size_t dot = name.find_last_of('.');
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".z%02d", n);
    name = name.substr(0, dot) + suffix;
  };
}

// Prints its own message on failure, so callers return kExitUsage without printing the usage line.
std::optional<unzip::NameCodePage> ParseCodePageOption(
    const std::string& value, const std::string& command,
    ToolContext& context) {
  const std::optional<unzip::NameCodePage> page =
      unzip::ParseNameCodePage(value);
  if (!page) {
    PrintText(context.err, command +
                               ": unknown code page for -O; use 866, 1251 "
                               "or utf-8\n");
  }
  return page;
}

namespace {

constexpr const char* kUsage =
    "[-q] [-d DEST] [-o prompt|always|never|newer|older] [-O CODEPAGE] "
    "[--dirs] [--root DIR] "
    "[--password PW] [--replace-readonly] ARCHIVE [PATTERN...]";

// Unknown words give nullopt, which makes the caller print the usage line.
std::optional<unzip::UZOverwriteMode> ParseOverwrite(const std::string& text) {
  if (text == "prompt") return unzip::UZOverwriteMode::Prompt;
  if (text == "always") return unzip::UZOverwriteMode::Always;
  if (text == "never") return unzip::UZOverwriteMode::Never;
  if (text == "newer") return unzip::UZOverwriteMode::ifNewer;
  if (text == "older") return unzip::UZOverwriteMode::ifOlder;
  return std::nullopt;
}

int ExtractCommand(const std::vector<std::string>& args, ToolContext& context) {
  std::optional<std::string> dest;
  std::optional<std::string> root;
  std::optional<std::string> password;
  // With no options, each existing file prompts, names are read as code page 866, and folders are
  // not recreated.
  unzip::UZOverwriteMode overwrite = unzip::UZOverwriteMode::Prompt;
  unzip::NameCodePage code_page = unzip::NameCodePage::kOem866;
  bool dirs = false;
  bool replace_read_only = false;
  std::vector<std::string> operands;
  bool bad = false;
  // Parsing stops at the first bad argument.
  for (std::size_t i = 0; i < args.size() && !bad; ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last fails the option tests below and ends in the
    // final else, so "zipx x -d" prints the usage line.
    const bool has_value = i + 1 < args.size();
    // Once the archive is seen, every later argument is an operand, so options must come before
    // it; an empty argument or a lone "-" counts as an operand too.
    if (!operands.empty() || a.empty() || a[0] != '-' || a == "-") {
      operands.push_back(a);
    } else if (a == "-d" && has_value) {
      dest = args[++i];
    } else if (a == "-o" && has_value) {
      const auto mode = ParseOverwrite(args[++i]);
      if (mode) {
        overwrite = *mode;
      } else {
        bad = true;
      }
    } else if (a == "-O" && has_value) {
      const auto page = ParseCodePageOption(args[++i], "zipx x", context);
      if (!page) return kExitUsage;
      code_page = *page;
    } else if (a == "-q" || a == "--quiet") {
      context.quiet = true;
    } else if (a == "--dirs") {
      dirs = true;
    } else if (a == "--root" && has_value) {
      root = args[++i];
    } else if (a == "--password" && has_value) {
      password = args[++i];
    } else if (a == "--replace-readonly") {
      replace_read_only = true;
    } else if (a == "--") {
      // Only the next argument is taken here, but it makes operands non-empty, so every later
      // argument is an operand as well.
      if (has_value) operands.push_back(args[++i]);
    } else {
      bad = true;
    }
  }
  if (bad || operands.empty()) {
    PrintText(context.err, std::string("usage: zipx x ") + kUsage + "\n");
    return kExitUsage;
  }
  const std::string& archive = operands[0];
  // The progress line appears only when not quiet and err is a terminal with a known width.
  ProgressLine progress(
      context.ui, context.err,
      context.quiet ? std::nullopt : context.progress_columns);
  try {
    VolumeSetFileSystem files(context.files, archive);
    unzip::ZipReader reader(files, progress);
    RunReport report(reader, files, archive, context, progress, "zipx x");
    try {
      reader.SetZipName(archive);
      reader.SetNameCodePage(code_page);
      UsePartFiles(reader, files, archive);
      reader.SetFilesList(
          std::vector<std::string>(operands.begin() + 1, operands.end()));
      // Extracts everything when no pattern follows the archive, and otherwise only the entries
      // the patterns select.
      reader.SetDoAll(operands.size() == 1);
      if (dest) reader.SetDestDir(*dest);
      if (root) reader.SetRootDir(*root);
      if (password) reader.SetPassword(*password);
      reader.SetOverwriteMode(overwrite);
      reader.SetRecreateDirs(dirs);
      reader.SetReplaceReadOnly(replace_read_only);
      reader.UnZip();
      return report.Finish("extracted");
    } catch (const std::exception& e) {
      // Failures from reading or extracting go through the report, which still has the reader; the
      // outer catch gets only failures before the report exists.
      return report.Fail(e);
    }
  } catch (const std::exception& e) {
    // The volume set could not be put together.
    progress.Clear();
    PrintText(context.err, std::string("zipx x: ") + e.what() + "\n");
    return kExitArchiveUnreadable;
  }
}

// Adds "x" to Commands() during static initialization.
const RegisterCommand kRegistered("x", kUsage, ExtractCommand);

}  // namespace
}  // namespace zipx
