#include "install/install_sequence.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "install/apps_entry.h"
#include "install/install_journal.h"
#include "install/install_record.h"
#include "install/install_services.h"
#include "install/post_install.h"
#include "platform/errors.h"
#include "unzip/decoders/crc32.h"

namespace install {
namespace {

constexpr char kPayloadName[] = "AUTO";
// Resource type names match without regard to case: the payload is stored
// under "CUSTOM".
constexpr char kPayloadType[] = "custom";
constexpr char kUninstallerName[] = "UNINSTALL";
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
    const InstallServices& services, InstallJournal& journal,
    const std::string& staging_path) {
  const std::span<const uint8_t> payload =
      services.resources.Find(kPayloadName, kPayloadType);
  std::unique_ptr<platform::File> staging = services.files.Create(staging_path);
  journal.TemporaryFile(staging_path);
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
                                         InstallJournal& journal,
                                         platform::File& staging,
                                         const std::string& archive_path,
                                         cipher::GostCipher& gost,
                                         const PayloadKey& key) {
  std::unique_ptr<platform::File> archive;
  try {
    archive = services.files.Create(archive_path);
    journal.TemporaryFile(archive_path);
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

// The reader's hooks for one extraction run, noting each file in the
// journal: whether it was there before it is written, and what was written.
// The hooks the reader had run first and are back afterwards.
class JournalWatch {
 public:
  JournalWatch(unzip::ZipReader& reader, platform::FileSystem& files,
               InstallJournal& journal)
      : reader_(reader),
        saved_start_(reader.OnStartUnZip),
        saved_end_(reader.OnEndUnZip) {
    reader_.OnStartUnZip = [this, &files, &journal](
                               int index, std::string& fname, bool& skip) {
      if (saved_start_) saved_start_(index, fname, skip);
      if (!skip) journal.FileWriting(fname, files.GetAttributes(fname) != -1);
    };
    reader_.OnEndUnZip = [this, &journal](int index, const std::string& fname) {
      if (saved_end_) saved_end_(index, fname);
      const unzip::ZipHeaderInfo& entry = reader_.CurrentEntry();
      journal.FileWritten(fname, entry.uncompressed_size, entry.crc32);
    };
  }
  ~JournalWatch() {
    reader_.OnStartUnZip = std::move(saved_start_);
    reader_.OnEndUnZip = std::move(saved_end_);
  }
  JournalWatch(const JournalWatch&) = delete;
  JournalWatch& operator=(const JournalWatch&) = delete;

 private:
  unzip::ZipReader& reader_;
  std::function<void(int, std::string&, bool&)> saved_start_;
  std::function<void(int, const std::string&)> saved_end_;
};

// Step 6.
void Extract(unzip::ZipReader& reader, platform::FileSystem& files,
             InstallJournal& journal, platform::File* archive,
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
    JournalWatch noted(reader, files, journal);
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
void RecordDestination(const InstallServices& services, InstallJournal& journal,
                       const ProductProfile& profile,
                       const std::string& dest_dir) {
  constexpr platform::RegistryRoot kRoot =
      platform::RegistryRoot::kLocalMachine;
  std::unique_ptr<platform::RegistryKey> key =
      CreateNotedKey(services, journal, kRoot, profile.maker_key);
  if (!key) {
    key = CreateNotedKey(services, journal, kRoot, profile.maker_key);
  }
  if (!key) {
    throw platform::ERegistryException("Failed to create key " +
                                       profile.maker_key);
  }
  if (!SetNotedString(journal, *key, kRoot, profile.maker_key, kAppPathValue,
                      dest_dir)) {
    throw platform::ERegistryException(std::string("Failed to set data for '") +
                                       kAppPathValue + "'");
  }
  services.Report().RegistryValueWritten(
      "HKEY_LOCAL_MACHINE" + profile.maker_key, kAppPathValue, dest_dir);
}

// The uninstaller, a resource of this program, into the product folder.
// Returns its size.
uint64_t WriteUninstaller(const InstallServices& services,
                          InstallJournal& journal,
                          const std::string& dest_dir) {
  const std::span<const uint8_t> program =
      services.resources.Find(kUninstallerName, kPayloadType);
  const std::string path = dest_dir + kUninstallerFileName;
  journal.FileWriting(path, services.files.GetAttributes(path) != -1);
  {
    const std::unique_ptr<platform::File> file = services.files.Create(path);
    if (file->Write(program.data(), program.size()) != program.size()) {
      throw platform::EStreamError("Stream write error");
    }
  }
  // The uninstaller and the record are removed by their names, last: the
  // record does not list them.
  journal.FileWritten(
      path, program.size(),
      ~unzip::AddToCrc(0xFFFFFFFF, program.data(), program.size()),
      /*listed=*/false);
  services.Report().Note("wrote the uninstaller \"" + path + "\", " +
                         std::to_string(program.size()) + " bytes");
  return program.size();
}

// What this install made, merged with the record of an earlier install into
// the same folder, and the entry about to be written.
InstallRecord RecordOfInstall(const InstallServices& services,
                              const InstallJournal& journal,
                              const ProductProfile& profile,
                              const std::string& dest_dir) {
  InstallRecord record = journal.Record(profile.name, profile.version);
  try {
    const InstallRecord older = ReadRecord(services.files, dest_dir);
    // Another product's record in the same folder is not this one's to
    // carry on; it is replaced.
    if (older.product == profile.name) record = MergeRecords(older, record);
  } catch (const ERecordDamaged&) {
    // None, or one nothing can be taken from: this install's alone.
  }
  return record;
}

uint32_t SizeInKib(const InstallRecord& record, uint64_t uninstaller_size) {
  uint64_t bytes = uninstaller_size;
  for (const RecordedFile& file : record.files) bytes += file.size;
  return static_cast<uint32_t>((bytes + 1023) / 1024);
}

// Steps 11 to 13: the uninstaller, the record and, last, the entry in the
// list of installed programs.
void RegisterInstall(const InstallServices& services, InstallJournal& journal,
                     const ProductProfile& profile,
                     const std::string& dest_dir) {
  const uint64_t uninstaller_size =
      WriteUninstaller(services, journal, dest_dir);
  InstallRecord record = RecordOfInstall(services, journal, profile, dest_dir);
  const std::vector<AppsEntryValue> entry =
      AppsEntryValues(profile, dest_dir, SizeInKib(record, uninstaller_size),
                      services.facts.Today());
  AddAppsEntryTo(record, services, profile, entry);
  const std::string record_path = dest_dir + kRecordFileName;
  journal.FileWriting(record_path,
                      services.files.GetAttributes(record_path) != -1);
  WriteRecord(services.files, dest_dir, record);
  journal.FileWritten(record_path, 0, 0, /*listed=*/false);
  services.Report().Note("wrote the install record \"" + record_path + "\", " +
                         std::to_string(record.files.size()) +
                         (record.files.size() == 1 ? " file" : " files"));
  WriteAppsEntry(services, journal, profile, entry);
}

// The steps, in order.
void RunSteps(const InstallServices& services, InstallJournal& journal,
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
  const bool made = services.files.CreateFolder(dest_dir);
  report.FolderCreated(dest_dir, made);
  if (made) journal.FolderCreated(dest_dir);
  // The staging and archive files are closed after step 6: nothing reads
  // them again, and the clean-up may delete them.
  {
    // 2 to 4.
    const std::unique_ptr<platform::File> staging =
        WriteStagingFile(services, journal, staging_path);
    // 5. Reports nothing: a failed key check leaves an empty archive file,
    // which the reader turns down next.
    const std::unique_ptr<platform::File> archive =
        Decipher(services, journal, *staging, archive_path, gost, key);
    // 6.
    Extract(reader, services.files, journal, archive.get(), archive_path,
            dest_dir);
  }
  // 7.
  RecordDestination(services, journal, profile, dest_dir);
  // 8.
  PlaceSystemFiles(services, journal, profile, dest_dir, caption);
  // 9.
  CreateProgramGroup(services, journal, profile, dest_dir, caption);
  // 10. On every version: the archive is the payload in the clear.
  RemoveTemporaryFiles(services, dest_dir);
  // 11 to 13.
  RegisterInstall(services, journal, profile, dest_dir);
  pages.OfferFinish();
  // 14.
  pages.ShowFinishedPage(FinishedText(profile));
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
                        InstallPages& pages, InstallJournal& journal) {
  // A run into another folder than the failed runs before it leaves those
  // behind: what they made there is taken back first.
  if (!journal.empty() && journal.dest_dir() != dest_dir) {
    journal.RollBack(services);
  }
  journal.Begin(dest_dir);
  try {
    RunSteps(services, journal, profile, key, dest_dir, caption, gost, reader,
             pages);
  } catch (...) {
    // The reader may still hold the archive open, which would keep it.
    reader.ClearZip();
    RemoveTemporaryFiles(services, dest_dir);
    throw;
  }
}

void RunInstallSequence(const InstallServices& services,
                        const ProductProfile& profile, const PayloadKey& key,
                        const std::string& dest_dir, const std::string& caption,
                        cipher::GostCipher& gost, unzip::ZipReader& reader,
                        InstallPages& pages) {
  InstallJournal journal;
  RunInstallSequence(services, profile, key, dest_dir, caption, gost, reader,
                     pages, journal);
}

}  // namespace install
