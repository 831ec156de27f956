#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/user_interface.h"
#include "unzip/buffer_stream.h"
#include "unzip/decoders/decode_state.h"
#include "unzip/decoders/entry_cipher.h"
#include "unzip/entry_names.h"
#include "unzip/zip_model.h"

namespace unzip {

enum class UZOverwriteMode : uint8_t {
  Prompt = 0,
  Always = 1,
  Never = 2,
  ifNewer = 3,
  ifOlder = 4,
};

enum class IncompleteZipMode : uint8_t { izAssumeMulti = 0, izAssumeBad = 1 };

// Why OnSkippingFile was called.
enum class SkipReason : uint8_t {
  kBadPassword = 0,   // the password was not accepted
  kNoOverwrite = 1,   // an existing file was not replaced
  kCreateFailed = 3,  // the output file could not be created
};

// Reads a zip archive's directory and extracts its entries into files.
// Texts (paths, names, messages) are code page 1251.
class ZipReader {
 public:
  // The services must outlive the reader.
  ZipReader(platform::FileSystem& file_system, platform::UserInterface& ui);
  // On the system's own file system and user interface.
  ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  // --- Published properties, with their defaults ---------------------------

  static constexpr int kThisVersion = 218;
  int ThisVersion() const { return kThisVersion; }
  void SetThisVersion(int /*value*/) {}  // fixed at 218

  const std::string& ZipName() const { return zip_name_; }
  // The same name in other letter case keeps the directory; a name ending in
  // "?" asks for the file through the open-file dialog (cancelling raises
  // EUserCanceled); any other change drops the directory.
  void SetZipName(const std::string& value);

  // Held without one trailing "\"; "?" asks for a folder (extract.cc).
  const std::string& DestDir() const { return dest_dir_; }
  void SetDestDir(const std::string& value);

  // Held with a trailing "\" when not empty.
  const std::string& RootDir() const { return root_dir_; }
  void SetRootDir(const std::string& value);

  // Takes effect the next time the directory is read.
  ZipSortMode SortMode() const { return sort_mode_; }
  void SetSortMode(ZipSortMode value) { sort_mode_ = value; }

  bool RecreateDirs() const { return recreate_dirs_; }
  void SetRecreateDirs(bool value) { recreate_dirs_ = value; }

  UZOverwriteMode OverwriteMode() const { return overwrite_mode_; }
  void SetOverwriteMode(UZOverwriteMode value) { overwrite_mode_ = value; }

  const std::vector<std::string>& FilesList() const { return files_list_; }
  std::vector<std::string>& FilesList() { return files_list_; }
  void SetFilesList(const std::vector<std::string>& value) {
    files_list_ = value;
  }

  bool DoAll() const { return do_all_; }
  void SetDoAll(bool value) { do_all_ = value; }

  unzip::IncompleteZipMode IncompleteZipMode() const {
    return incomplete_zip_mode_;
  }
  void SetIncompleteZipMode(unzip::IncompleteZipMode value) {
    incomplete_zip_mode_ = value;
  }

  bool KeepZipOpen() const { return keep_zip_open_; }
  void SetKeepZipOpen(bool value) { keep_zip_open_ = value; }

  // Not a published property: the archive's bytes from a file the caller
  // holds open, in place of opening ZipName's file by its name, which
  // someone could have replaced meanwhile. Every opening reads it from its
  // start and leaves it open; the caller keeps it open while the reader may
  // read it and sets nullptr afterwards. ZipName still names it in messages.
  void SetArchiveFile(platform::File* file) { archive_file_ = file; }

  bool DoProcessMessages() const { return do_process_messages_; }
  void SetDoProcessMessages(bool value) { do_process_messages_ = value; }

  bool RetainAttributes() const { return retain_attributes_; }
  void SetRetainAttributes(bool value) { retain_attributes_ = value; }

  bool ReplaceReadOnly() const { return replace_read_only_; }
  void SetReplaceReadOnly(bool value) { replace_read_only_ = value; }

  // The code page of names with neither the UTF-8 flag nor a Unicode path
  // field; takes effect the next time the directory is read.
  unzip::NameCodePage NameCodePage() const { return name_code_page_; }
  void SetNameCodePage(unzip::NameCodePage value) { name_code_page_ = value; }

  // --- Hooks: called only when assigned ------------------------------------

  std::function<void(int num_files, int64_t total_bytes, bool& stop_now)>
      OnStartUnZipInfo;
  std::function<void(int percent)> OnFilePercentDone;
  std::function<void(int percent)> OnTotalPercentDone;
  std::function<void(int file_index, std::string& fname, bool& skip)>
      OnStartUnZip;
  std::function<void(int file_index, const std::string& fname)> OnEndUnZip;
  std::function<void(bool& overwrite_it, int file_index, std::string& fname)>
      OnPromptForOverwrite;
  std::function<void(SkipReason reason, const std::string& fname,
                     int file_index)>
      OnSkippingFile;
  std::function<void(int file_index, std::string& new_password)> OnBadPassword;
  std::function<void(uint32_t calc_crc, uint32_t stored_crc, int file_index)>
      OnBadCRC;
  std::function<void(unzip::IncompleteZipMode& incomplete_mode)>
      OnInCompleteZip;
  // Bound by the constructor to DefaultGetNextDisk.
  std::function<void(int next_disk, std::string& fname)> OnGetNextDisk;
  std::function<void(int file_count)> OnUnZipComplete;
  // An entry of a method the reader does not decode. When assigned, it is
  // called instead of the message box and the entry is skipped before any
  // file is made; unassigned, the box is shown and the entry fails its CRC
  // check.
  std::function<void(int file_index, uint16_t method)> OnUnsupportedMethod;

  // The initial OnGetNextDisk: a disk prompt in part mode 1; otherwise the
  // numbered part file (name.002 for part 2), except for the last part,
  // which is the file the end record was read from.
  void DefaultGetNextDisk(int next_disk, std::string& fname);

  // --- Operations -----------------------------------------------------------

  // Reads the directory (OpenZip, then CloseZip).
  void ReadZip();
  // Opens the archive when needed and reads the directory when there is none
  // or the file's stamp has changed.
  void OpenZip();
  // Closes the archive unless KeepZipOpen.
  void CloseZip();
  // Back to no archive: ZipName empty, no directory, stream closed.
  void ClearZip();
  void ReadDirectory();
  // Switches the archive stream to part n (1-based) and returns it.
  BufferStream& OpenPart(int n);

  // Entries in the directory; 0 before it is read.
  int Count() const;
  // The name part of entry `index` of the entry view; an index out of range
  // raises platform::EListError "Index %d is out of range".
  std::string Filename(int index) const;
  // Entry `index` of the entry view (SortMode order), same range rule.
  const ZipHeaderInfo& Entry(int index) const;
  // The copy of the entry UnZip is working on.
  const ZipHeaderInfo& CurrentEntry() const { return *current_entry_; }
  const EndCentral& EndRecord() const { return *end_central_; }

  // Extracts the selected entries; returns how many came out with a matching
  // CRC-32 (extract.cc).
  int UnZip();

  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value) { password_ = value; }

  // 0 single archive, 1 parts on removable disks, 2 part files in one folder.
  int PartMode() const { return part_mode_; }
  void SetPartMode(int value) { part_mode_ = value; }
  bool CheckPartLabels() const { return check_part_labels_; }
  void SetCheckPartLabels(bool value) { check_part_labels_ = value; }
  int PartCount() const { return part_count_; }
  int CurrentPart() const { return current_part_; }
  // True while the directory was rebuilt from local headers.
  bool Rebuilt() const { return rebuilt_; }
  // The archive's modification time as a date-time; 0 when cleared.
  double ArchiveStamp() const { return archive_stamp_; }

 private:
  bool FindEndCentral(BufferStream& stream);
  // Reads from the archive stream, which the continuation into the next
  // part replaces.
  bool ReadCentralRecord(ZipHeaderInfo& entry, bool continuation_allowed);
  // Leaves the stream after the extra field; `zip64_sizes`: the header has
  // a Zip64 extra field, so a data descriptor holds 64-bit sizes.
  bool ReadLocalRecord(ZipHeaderInfo& entry, BufferStream& stream,
                       bool& zip64_sizes);
  // Takes the Zip64 end record's figures into the end record when the bytes
  // before the classic record are its locator and the record is there.
  void ReadZip64End(BufferStream& stream, const uint8_t* locator);
  bool ScanLocalHeaders();
  // For an entry written with its sizes left to a data descriptor: from the
  // stream's position (the entry's data), finds the descriptor that ends at
  // the next record signature or the end of the file and agrees with the
  // distance it lies from the data. Takes its CRC-32 and sizes into `entry`
  // and returns where it ends; nothing when no such descriptor exists.
  std::optional<int64_t> FindDataDescriptor(BufferStream& stream,
                                            ZipHeaderInfo& entry,
                                            int& examined);
  // Counts one byte looked at by the scan; lets messages run every so often.
  void CountScanned(int& examined);
  // Rebuilds with the hourglass showing; a failure clears and raises
  // EBadZipFile.
  void RebuildFromLocalHeaders();
  bool PartLabelMatches(int n);
  // Drops the entry view (when separate) and the directory list.
  void DropDirectory();
  // Makes the entry view for `mode` over the directory list.
  void BuildEntryView(ZipSortMode mode);
  double StampOf(FileBufferStream& stream);
  [[noreturn]] void IndexError(int index) const;

  platform::FileSystem& file_system_;
  platform::UserInterface& ui_;

  std::string zip_name_;
  std::string dest_dir_;
  std::string root_dir_;
  ZipSortMode sort_mode_ = ZipSortMode::ByNone;
  bool recreate_dirs_ = false;
  UZOverwriteMode overwrite_mode_ = UZOverwriteMode::Prompt;
  std::vector<std::string> files_list_;
  bool do_all_ = false;
  unzip::IncompleteZipMode incomplete_zip_mode_ =
      unzip::IncompleteZipMode::izAssumeMulti;
  bool keep_zip_open_ = false;
  bool do_process_messages_ = true;
  bool retain_attributes_ = true;
  bool replace_read_only_ = false;
  unzip::NameCodePage name_code_page_ = unzip::NameCodePage::kOem866;

  std::string password_;
  std::unique_ptr<FileBufferStream> zip_stream_;
  platform::File* archive_file_ = nullptr;
  std::unique_ptr<SortedZip> directory_;
  // Separate only for sort modes other than ByNone; else the directory list
  // is the entry view.
  std::unique_ptr<SortedZipView> view_;
  std::unique_ptr<EndCentral> end_central_;
  std::unique_ptr<ZipHeaderInfo> current_entry_;
  double archive_stamp_ = 0;
  int current_part_ = 0;
  int part_count_ = 1;
  int part_mode_ = 0;
  bool check_part_labels_ = true;
  bool rebuilt_ = false;
  // The file the end record was read from, and its 1-based part number: the
  // last part of a set keeps whatever name it was opened by.
  std::string last_part_name_;
  int last_part_number_ = 0;

  // Extraction state (extract.cc)
  friend class EntrySource;
  friend class FileEntryOutput;

  // The entry view's entry at index, for the selection pass.
  ZipHeaderInfo& ViewEntry(int index);
  int RunExtraction();
  // The selection pass and the extraction of the selected entries.
  void SelectAndExtract(DecodeState& state);
  void ExtractEntry(int index, DecodeState& state);
  // The folder an entry goes to, ending with "\" (or empty for the current
  // folder); nothing when its stored directory would leave the destination.
  std::optional<std::string> OutputFolder(const ZipHeaderInfo& entry) const;
  // The encryption header test and the OnBadPassword loop; false when the
  // entry is to be skipped.
  bool CheckPassword(int index, int64_t data_start);
  bool DecideOverwrite(int index, std::string& output_name);
  void SkipEntry(SkipReason reason, const std::string& fname, int index);
  // Whether the stored attributes could make the output file read-only.
  bool MayEndReadOnly() const;
  // `stamp_set`: the date was already given through the output's handle.
  void ApplyAttributesAndDate(const std::string& output_name, bool stamp_set);
  void ReportProgress(int64_t entry_written, uint32_t block);

  EntryCipher keys_;
  uint8_t local_header_[30] = {};
  int selected_count_ = 0;
  int64_t total_bytes_ = 0;
  int64_t done_bytes_ = 0;
  int extracted_count_ = 0;
  bool retry_ = false;
  std::string known_folder_;  // exists: made or found earlier in this run
};

}  // namespace unzip
