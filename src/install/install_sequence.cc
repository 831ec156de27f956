#include "install/install_sequence.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "install/install_services.h"
#include "install/post_install.h"
#include "platform/errors.h"

namespace install {
namespace {

constexpr char kPayloadName[] = "AUTO";
// Resource type names match without regard to case: the payload is stored
// under "CUSTOM".
constexpr char kPayloadType[] = "custom";
constexpr char kAppPathValue[] = "AppPath";
// A message box holds only so many lines; the rest are counted.
constexpr std::size_t kNamesShown = 20;

std::string NotInstalledMessage(const std::vector<std::string>& files) {
  std::string message = "These files were not installed:";
  for (std::size_t i = 0; i < files.size() && i < kNamesShown; ++i) {
    message += "\r" + files[i];
  }
  if (files.size() > kNamesShown) {
    message += "\rand " + std::to_string(files.size() - kNamesShown) + " more";
  }
  return message;
}

// Steps 2 to 4: the payload's bytes, byte for byte, into the staging file,
// which is returned open at its start. The staging and archive files are made
// new (a link planted under their names is replaced, not followed) and held
// open, shared for reading only, from their creation to the end of the
// extraction: the decipher step and the reader read them through these
// handles, so nobody can change or swap them in between.
std::unique_ptr<platform::File> WriteStagingFile(
    const InstallServices& services, const std::string& staging_path) {
  const std::span<const uint8_t> payload =
      services.resources.Find(kPayloadName, kPayloadType);
  std::unique_ptr<platform::File> staging = services.files.Create(staging_path);
  if (staging->Write(payload.data(), payload.size()) != payload.size()) {
    throw platform::EStreamError("Stream write error");
  }
  services.Report().StagingWritten(staging_path,
                                   static_cast<int64_t>(payload.size()));
  staging->Seek(0, platform::SeekOrigin::kBegin);
  return staging;
}

// Step 5 on the held staging file; the archive file is returned open at its
// start, or null when it could not be made.
std::unique_ptr<platform::File> Decipher(const InstallServices& services,
                                         platform::File& staging,
                                         const std::string& archive_path,
                                         cipher::GostCipher& gost,
                                         const PayloadKey& key) {
  std::unique_ptr<platform::File> archive;
  try {
    archive = services.files.Create(archive_path);
  } catch (const platform::EStreamError&) {
    // The check and the reading still run; nothing reaches the archive.
  }
  const DecipherOutcome deciphered =
      DecipherPayloadFiles(&staging, archive.get(), gost, key);
  services.Report().ArchiveDeciphered(archive_path, deciphered.key_matched,
                                      deciphered.bytes_written);
  if (archive) archive->Seek(0, platform::SeekOrigin::kBegin);
  return archive;
}

// The reader's hooks for one extraction run: entries that do not reach the
// destination folder are noted; the hooks the reader had are back afterwards.
class NotInstalledWatch {
 public:
  explicit NotInstalledWatch(unzip::ZipReader& reader)
      : reader_(reader),
        saved_bad_crc_(std::move(reader.OnBadCRC)),
        saved_skipping_(std::move(reader.OnSkippingFile)) {
    reader_.OnBadCRC = [this](uint32_t calc, uint32_t stored, int index) {
      Note();
      if (saved_bad_crc_) saved_bad_crc_(calc, stored, index);
    };
    reader_.OnSkippingFile = [this](unzip::SkipReason reason,
                                    const std::string& fname, int index) {
      // Only a prompt's "No" is the user's own choice: in the other
      // overwrite modes the existing file was kept by a setting, and every
      // other reason is a failure.
      if (!(reason == unzip::SkipReason::kNoOverwrite &&
            reader_.OverwriteMode() == unzip::UZOverwriteMode::Prompt)) {
        Note();
      }
      if (saved_skipping_) saved_skipping_(reason, fname, index);
    };
  }
  ~NotInstalledWatch() {
    reader_.OnBadCRC = std::move(saved_bad_crc_);
    reader_.OnSkippingFile = std::move(saved_skipping_);
  }
  NotInstalledWatch(const NotInstalledWatch&) = delete;
  NotInstalledWatch& operator=(const NotInstalledWatch&) = delete;

  const std::vector<std::string>& Files() const { return files_; }

 private:
  // The entry under the name it has in the archive.
  void Note() {
    const unzip::ZipHeaderInfo& entry = reader_.CurrentEntry();
    files_.push_back(entry.Directory() + entry.FileName());
  }

  unzip::ZipReader& reader_;
  std::function<void(uint32_t, uint32_t, int)> saved_bad_crc_;
  std::function<void(unzip::SkipReason, const std::string&, int)>
      saved_skipping_;
  std::vector<std::string> files_;
};

// The reader reads the held archive file while it lives.
class ArchiveFileLoan {
 public:
  ArchiveFileLoan(unzip::ZipReader& reader, platform::File& archive)
      : reader_(reader) {
    reader_.SetArchiveFile(&archive);
  }
  ~ArchiveFileLoan() { reader_.SetArchiveFile(nullptr); }
  ArchiveFileLoan(const ArchiveFileLoan&) = delete;
  ArchiveFileLoan& operator=(const ArchiveFileLoan&) = delete;

 private:
  unzip::ZipReader& reader_;
};

// Files are extracted into the destination folder by name: a folder link or
// junction on the way (one planted in an existing folder that others may
// write) would carry every one of them elsewhere.
void RefuseLinksOnTheWay(platform::FileSystem& files,
                         const std::string& dest_dir) {
  // Each level below the root, without its trailing backslash (with it, the
  // system would look through the link).
  std::size_t start = 3;
  if (dest_dir.rfind("\\\\", 0) == 0) {
    const std::size_t server_end = dest_dir.find('\\', 2);
    start = server_end == std::string::npos ? dest_dir.size() : server_end + 1;
  }
  for (std::size_t cut = dest_dir.find('\\', start); cut != std::string::npos;
       cut = dest_dir.find('\\', cut + 1)) {
    const std::string level = dest_dir.substr(0, cut);
    if (files.IsLink(level)) {
      throw platform::Exception("The destination folder " + dest_dir +
                                " passes through the link " + level +
                                ": choose another folder");
    }
  }
}

// Step 6.
void Extract(unzip::ZipReader& reader, platform::File* archive,
             const std::string& archive_path, const std::string& dest_dir) {
  // What the name holds now is not what was deciphered: an archive file that
  // could not be made is not read by its name either.
  if (archive == nullptr) {
    throw platform::EFOpenError("Cannot open file " + archive_path);
  }
  // The archive file was just written again: a directory the reader kept
  // from an earlier run would pass for its own when the file's stamp is the
  // same (a rerun within the stamp's two seconds), so it is read afresh.
  reader.ClearZip();
  const ArchiveFileLoan loan(reader, *archive);
  reader.SetZipName(archive_path);
  reader.ReadZip();
  reader.FilesList().push_back("*.*");
  reader.SetDoAll(true);
  reader.SetDestDir(dest_dir);
  reader.SetRecreateDirs(false);
  reader.SetRetainAttributes(true);
  std::vector<std::string> not_installed;
  {
    NotInstalledWatch watch(reader);
    reader.UnZip();
    not_installed = watch.Files();
  }
  // Before the registry: a product with files missing is not recorded as
  // installed, and "Yes" tries again.
  if (!not_installed.empty()) {
    throw EFilesNotInstalled(std::move(not_installed));
  }
}

// Step 7.
void RecordDestination(const InstallServices& services,
                       const ProductProfile& profile,
                       const std::string& dest_dir) {
  std::unique_ptr<platform::RegistryKey> key = services.registry.CreateKey(
      platform::RegistryRoot::kLocalMachine, profile.maker_key);
  if (!key) {
    key = services.registry.CreateKey(platform::RegistryRoot::kLocalMachine,
                                      profile.maker_key);
  }
  if (!key) {
    throw platform::ERegistryException("Failed to create key " +
                                       profile.maker_key);
  }
  if (!key->SetString(kAppPathValue, dest_dir)) {
    throw platform::ERegistryException(std::string("Failed to set data for '") +
                                       kAppPathValue + "'");
  }
  services.Report().RegistryValueWritten(
      "HKEY_LOCAL_MACHINE" + profile.maker_key, kAppPathValue, dest_dir);
}

}  // namespace

EFilesNotInstalled::EFilesNotInstalled(std::vector<std::string> files)
    : platform::Exception(NotInstalledMessage(files)),
      files_(std::move(files)) {}

std::string FinishedText(const ProductProfile& profile) {
  // " успешно был установлен на вашу систему,\r пожалуйста перезагрузите
  // компьютер\rдля корректной работы программы"
  return profile.name +
         " \xf3\xf1\xef\xe5\xf8\xed\xee \xe1\xfb\xeb "
         "\xf3\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed \xed\xe0 "
         "\xe2\xe0\xf8\xf3 \xf1\xe8\xf1\xf2\xe5\xec\xf3,\r "
         "\xef\xee\xe6\xe0\xeb\xf3\xe9\xf1\xf2\xe0 "
         "\xef\xe5\xf0\xe5\xe7\xe0\xe3\xf0\xf3\xe7\xe8\xf2\xe5 "
         "\xea\xee\xec\xef\xfc\xfe\xf2\xe5\xf0\r"
         "\xe4\xeb\xff \xea\xee\xf0\xf0\xe5\xea\xf2\xed\xee\xe9 "
         "\xf0\xe0\xe1\xee\xf2\xfb \xef\xf0\xee\xe3\xf0\xe0\xec\xec\xfb";
}

void RunInstallSequence(const InstallServices& services,
                        const ProductProfile& profile, const PayloadKey& key,
                        const std::string& dest_dir, const std::string& caption,
                        cipher::GostCipher& gost, unzip::ZipReader& reader,
                        InstallPages& pages) {
  // The destination folder ends in a backslash: names append directly.
  const std::string staging_path = dest_dir + kStagingFileName;
  const std::string archive_path = dest_dir + kArchiveFileName;

  InstallReport& report = services.Report();
  RefuseLinksOnTheWay(services.files, dest_dir);
  // 1. An existing folder is used as it is; a missing parent shows at step 3.
  report.FolderCreated(dest_dir, services.files.CreateFolder(dest_dir));
  // The staging and archive files are closed after step 6: nothing reads
  // them again, and the clean-up may delete them.
  {
    // 2 to 4.
    const std::unique_ptr<platform::File> staging =
        WriteStagingFile(services, staging_path);
    // 5. Reports nothing: a failed key check leaves an empty archive file,
    // which the reader turns down next.
    const std::unique_ptr<platform::File> archive =
        Decipher(services, *staging, archive_path, gost, key);
    // 6.
    Extract(reader, archive.get(), archive_path, dest_dir);
  }
  // 7.
  RecordDestination(services, profile, dest_dir);
  // 8.
  PlaceSystemFiles(services, profile, dest_dir, caption);
  // 9.
  CreateProgramGroup(services, profile, dest_dir);
  pages.OfferFinish();
  // 10.
  pages.ShowFinishedPage(FinishedText(profile));
}

}  // namespace install
