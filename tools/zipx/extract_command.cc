// zipx x [-d DEST] [-o prompt|always|never|newer|older] [--dirs] [--root DIR]
//        [--password PW] [--replace-readonly] ARCHIVE [PATTERN...]

#include "extract_command.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "platform/platform.h"
#include "unzip/zip_reader.h"

namespace zipx {

RunReport::RunReport(unzip::ZipReader& reader, std::string command)
    : reader_(reader), command_(std::move(command)) {
  reader_.OnSkippingFile = [this](unzip::SkipReason reason,
                                  const std::string& name, int) {
    switch (reason) {
      case unzip::SkipReason::kBadPassword:
        Line(name, "skipped: password not accepted");
        ++failures_;
        break;
      case unzip::SkipReason::kNoOverwrite:
        // The user's own answer (or -o): not a failure.
        Line(name, "skipped: existing file kept");
        ++kept_;
        break;
      case unzip::SkipReason::kCreateFailed:
        Line(name, "skipped: output file could not be created");
        ++failures_;
        break;
    }
  };
  reader_.OnBadCRC = [this](uint32_t computed, uint32_t stored, int index) {
    const unzip::ZipHeaderInfo& entry = reader_.Entry(index);
    const std::string name = entry.Directory() + entry.FileName();
    const uint16_t method = entry.compression_method;
    char text[96];
    if (method == 7 || method > 8) {
      std::snprintf(text, sizeof text, "unknown compression method %u",
                    static_cast<unsigned>(method));
    } else {
      std::snprintf(
          text, sizeof text, "CRC mismatch (computed %08x, stored %08x)",
          static_cast<unsigned>(computed), static_cast<unsigned>(stored));
    }
    Line(name, text);
    ++failures_;
  };
  reader_.OnUnZipComplete = [this](int count) { extracted_ = count; };
}

void RunReport::Line(const std::string& name, const std::string& what) {
  PrintText(stdout, command_ + ": " + name + ": " + what + "\n");
}

int RunReport::Finish(const char* done_word) {
  std::string summary = command_ + ": " + std::to_string(extracted_) + " " +
                        (extracted_ == 1 ? "file " : "files ") + done_word;
  if (kept_ > 0) summary += ", " + std::to_string(kept_) + " kept";
  if (failures_ > 0) {
    summary += ", " + std::to_string(failures_) + " failed or skipped";
  }
  PrintText(stdout, summary + "\n");
  std::fflush(stdout);
  return failures_ == 0 ? 0 : 1;
}

void UsePartFiles(unzip::ZipReader& reader, platform::FileSystem& files,
                  const std::string& archive) {
  reader.OnGetNextDisk = [&reader, &files, archive](int n, std::string& name) {
    if (n == reader.PartCount()) {
      name = archive;
      return;
    }
    reader.DefaultGetNextDisk(n, name);
    if (name.empty() || files.GetAttributes(name) != -1) return;
    const std::size_t dot = name.find_last_of('.');
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".z%02d", n);
    name = name.substr(0, dot) + suffix;
  };
}

namespace {

constexpr const char* kUsage =
    "[-d DEST] [-o prompt|always|never|newer|older] [--dirs] [--root DIR] "
    "[--password PW] [--replace-readonly] ARCHIVE [PATTERN...]";

std::optional<unzip::UZOverwriteMode> ParseOverwrite(const std::string& text) {
  if (text == "prompt") return unzip::UZOverwriteMode::Prompt;
  if (text == "always") return unzip::UZOverwriteMode::Always;
  if (text == "never") return unzip::UZOverwriteMode::Never;
  if (text == "newer") return unzip::UZOverwriteMode::ifNewer;
  if (text == "older") return unzip::UZOverwriteMode::ifOlder;
  return std::nullopt;
}

int ExtractCommand(const std::vector<std::string>& args) {
  std::optional<std::string> dest;
  std::optional<std::string> root;
  std::optional<std::string> password;
  unzip::UZOverwriteMode overwrite = unzip::UZOverwriteMode::Prompt;
  bool dirs = false;
  bool replace_read_only = false;
  std::vector<std::string> operands;
  bool bad = false;
  for (std::size_t i = 0; i < args.size() && !bad; ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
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
    } else if (a == "--dirs") {
      dirs = true;
    } else if (a == "--root" && has_value) {
      root = args[++i];
    } else if (a == "--password" && has_value) {
      password = args[++i];
    } else if (a == "--replace-readonly") {
      replace_read_only = true;
    } else if (a == "--") {
      if (has_value) operands.push_back(args[++i]);
    } else {
      bad = true;
    }
  }
  if (bad || operands.empty()) {
    std::fprintf(stderr, "usage: zipx x %s\n", kUsage);
    return 2;
  }
  try {
    unzip::ZipReader reader;
    RunReport report(reader, "zipx x");
    reader.SetZipName(operands[0]);
    UsePartFiles(reader, platform::SystemFileSystem(), operands[0]);
    reader.SetFilesList(
        std::vector<std::string>(operands.begin() + 1, operands.end()));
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
    // Messages name files and parts, never the password.
    PrintText(stderr, std::string("zipx x: ") + e.what() + "\n");
    return 1;
  }
}

const RegisterCommand kRegistered("x", kUsage, ExtractCommand);

}  // namespace
}  // namespace zipx
