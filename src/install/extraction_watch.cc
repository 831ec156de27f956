/*
 * Chains the zip reader's callbacks so that what happens during extraction reaches the install
 * report and, when one is given, the progress display. Each new hook captures the hook it replaces
 * and calls it first. Hooks assigned earlier therefore still run, and any change they make to
 * `skip` or `stop` is in place before this code reads them. A shared string carries the current
 * entry's name from the start hook to the CRC hook, which receives only numbers and an index.
 */
#include "install/extraction_watch.h"

#include <memory>
#include <string>
#include <utility>

namespace install {

namespace {

// Turns a skip reason into the clause the report prints after the file name. The final return
// covers a value outside the listed cases.
std::string SkipText(unzip::SkipReason reason) {
  switch (reason) {
    case unzip::SkipReason::kBadPassword:
      return "the entry is encrypted and the password was not accepted";
    case unzip::SkipReason::kNoOverwrite:
      return "an existing file was not replaced";
    case unzip::SkipReason::kCreateFailed:
      return "the file could not be created";
  }
  return "skipped";
}

}  // namespace

void WatchExtraction(unzip::ZipReader& reader, InstallReport& report,
                     InstallProgress* progress) {
  // The CRC hook names no file; the name comes from the entry's start.
  auto output_name = std::make_shared<std::string>();

  reader.OnStartUnZipInfo = [prior = std::move(reader.OnStartUnZipInfo),
                             &report](int files, int64_t bytes, bool& stop) {
    if (prior) prior(files, bytes, stop);
    report.Note("extracting " + std::to_string(files) +
                (files == 1 ? " file, " : " files, ") + std::to_string(bytes) +
                " bytes in all");
  };
  // The name is stored even for a skipped entry, so the CRC hook always holds the latest entry's
  // name.
  reader.OnStartUnZip = [prior = std::move(reader.OnStartUnZip), progress,
                         output_name](int index, std::string& fname,
                                      bool& skip) {
    if (prior) prior(index, fname, skip);
    *output_name = fname;
    // An entry that an earlier hook marked to skip is not announced to progress.
    if (!skip && progress) progress->StartFile(fname);
  };
  reader.OnEndUnZip = [prior = std::move(reader.OnEndUnZip), &reader, &report](
                          int index, const std::string& fname) {
    if (prior) prior(index, fname);
    // The size is read from the reader's current entry at the moment the end hook runs.
    report.FileExtracted(fname, reader.CurrentEntry().uncompressed_size);
  };
  reader.OnSkippingFile = [prior = std::move(reader.OnSkippingFile), &report](
                              unzip::SkipReason reason,
                              const std::string& fname, int index) {
    if (prior) prior(reason, fname, index);
    // A file left in place because it was not overwritten counts as chosen, so the log writes
    // "kept" instead of a problem.
    report.FileNotExtracted(fname, SkipText(reason),
                            reason == unzip::SkipReason::kNoOverwrite);
  };
  reader.OnBadCRC = [prior = std::move(reader.OnBadCRC), &report, output_name](
                        uint32_t calc, uint32_t stored, int index) {
    if (prior) prior(calc, stored, index);
    report.FileNotExtracted(*output_name,
                            "its data does not match its CRC-32, the file "
                            "was deleted",
                            false);
  };
  // Without progress, the percent hook is left as it was.
  if (progress) {
    reader.OnTotalPercentDone = [prior = std::move(reader.OnTotalPercentDone),
                                 progress](int percent) {
      if (prior) prior(percent);
      progress->TotalPercent(percent);
    };
  }
}

}  // namespace install
