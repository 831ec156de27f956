/*
 * Checks an archive by running it through the same ZipReader the setup program uses, over a
 * DiscardingFileSystem wrapping fs and with no user interface. The directory is read first, and
 * its non-folder entries give the paths. UnZip then decodes every entry, while the reader's
 * callbacks record the first decoding fault. The fault, or a shortfall in the number of decoded
 * entries, fails the check, and the paths then go to CheckInstallNames. Every failure leaves as
 * EBadInput prefixed with the archive's path.
 */
#include "mksetup/zip_check.h"

#include "mksetup/errors.h"
#include "mksetup/install_names.h"
#include "platform/user_interface.h"
#include "unzip/discarding_file_system.h"
#include "unzip/zip_reader.h"

namespace mksetup {

std::vector<std::string> CheckReadyZip(platform::FileSystem& fs,
                                       const std::string& zip_path,
                                       install::FolderMode mode) {
  const auto fail = [&](const std::string& why) -> void {
    throw EBadInput(zip_path + ": " + why);
  };
  unzip::DiscardingFileSystem discard(fs);
  platform::NoUserInterface ui;
  unzip::ZipReader reader(discard, ui);
  std::string fault;
  // An incomplete archive is taken as bad without asking anyone; a directory the reader rebuilt
  // anyway is refused after ReadZip.
  reader.OnInCompleteZip = [](unzip::IncompleteZipMode& incomplete) {
    incomplete = unzip::IncompleteZipMode::izAssumeBad;
  };
  // Only the first fault is kept. For method 7 or any above 8 the message names the method rather
  // than the CRC; method 9 gives "compression method 9 is not one the setup program reads".
  reader.OnBadCRC = [&](uint32_t, uint32_t, int index) {
    if (!fault.empty()) return;
    const unzip::ZipHeaderInfo& e = reader.Entry(index);
    const uint16_t method = e.compression_method;
    fault = e.Directory() + e.FileName() + ": " +
            (method == 7 || method > 8
                 ? "compression method " + std::to_string(method) +
                       " is not one the setup program reads"
                 : std::string("CRC-32 wrong (damaged entry)"));
  };
  // A skipped file records a fault only when no earlier callback has recorded one.
  reader.OnSkippingFile = [&](unzip::SkipReason, const std::string& name, int) {
    if (fault.empty()) fault = name + ": could not be decoded";
  };
  std::vector<std::string> paths;
  try {
    reader.SetZipName(zip_path);
    reader.ReadZip();
    if (reader.Rebuilt()) fail("damaged: its directory cannot be read");
    if (reader.PartCount() != 1) fail("one part of several; join them first");
    for (int i = 0; i < reader.Count(); ++i) {
      const unzip::ZipHeaderInfo& e = reader.Entry(i);
      // A folder entry makes nothing: folders come from the files' paths.
      if (e.FileName().empty()) continue;
      const std::string path = e.Directory() + e.FileName();
      if (e.Encrypted()) {
        fail(path + ": encrypted; the setup program has no password");
      }
      paths.push_back(path);
    }
    // Decodes every entry with no prompts, and lays out folders the way the given mode makes the
    // setup program do.
    reader.SetDoAll(true);
    reader.SetOverwriteMode(unzip::UZOverwriteMode::Always);
    reader.SetRecreateDirs(mode == install::FolderMode::kKeep);
    reader.SetDestDir("check");
    const int good = reader.UnZip();
    // The recorded fault names the entry, so it is reported before the bare count.
    if (!fault.empty()) fail(fault);
    // Folder entries are not in paths, so the count covers files only: 10 files with 8 decoded
    // give "2 of 10 entries do not decode".
    if (good != static_cast<int>(paths.size())) {
      fail(std::to_string(paths.size() - good) + " of " +
           std::to_string(paths.size()) + " entries do not decode");
    }
  } catch (const EBadInput&) {
    // Rethrown unchanged, so fail's messages are not prefixed with the path twice.
    throw;
  } catch (const std::exception& e) {
    fail(e.what());
  }
  // An archive holding only folder entries, or none at all, fails here.
  if (paths.empty()) fail("holds no file");
  CheckInstallNames(paths, mode, zip_path);
  return paths;
}

}  // namespace mksetup
