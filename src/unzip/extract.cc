// The extracting half of ZipReader: DestDir, the selection pass and UnZip.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "unzip/decoders/crc32.h"
#include "unzip/decoders/decoders.h"
#include "unzip/entry_source.h"
#include "unzip/errors.h"
#include "unzip/string_table.h"
#include "unzip/wildcard.h"
#include "unzip/zip_reader.h"

namespace unzip {
namespace {

constexpr std::size_t kLocalHeaderSize = 30;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Code page 1251 letters folded to small ones, as the system's locale-aware
// comparison folds them (Latin, Cyrillic and the Serbian/Ukrainian extras).
uint8_t FoldCp1251(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) {
    return static_cast<uint8_t>(c + 0x20);
  }
  switch (c) {
    case 0x80:
      return 0x90;
    case 0x81:
      return 0x83;
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8D:
      return 0x9D;
    case 0x8E:
      return 0x9E;
    case 0x8F:
      return 0x9F;
    case 0xA1:
      return 0xA2;
    case 0xA3:
      return 0xBC;
    case 0xA5:
      return 0xB4;
    case 0xA8:
      return 0xB8;
    case 0xAA:
      return 0xBA;
    case 0xAF:
      return 0xBF;
    case 0xB2:
      return 0xB3;
    case 0xBD:
      return 0xBE;
    default:
      return c;
  }
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& start) {
  if (start.size() > text.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (FoldCp1251(static_cast<uint8_t>(text[i])) !=
        FoldCp1251(static_cast<uint8_t>(start[i]))) {
      return false;
    }
  }
  return true;
}

// True when a path, as a sequence of "\"-separated components, names a
// parent folder anywhere: it could climb out of the folder it is joined to.
bool HasParentComponent(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The folder part of a path, up to and including its last "\" or ":".
std::string FolderPart(const std::string& path) {
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// min(100, round(part * 100 / whole)), halves to the even neighbour; 0 when
// the whole is not positive.
int Percent(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  const double exact =
      static_cast<double>(part) * 100.0 / static_cast<double>(whole);
  const double rounded = std::nearbyint(exact);  // default mode: ties to even
  return static_cast<int>(std::min(100.0, rounded));
}

}  // namespace

void ZipReader::SetDestDir(const std::string& value) {
  std::string folder = value;
  if (value == "?") {
    const std::string start =
        !dest_dir_.empty() && file_system_.FolderExists(dest_dir_ + "\\")
            ? dest_dir_
            : file_system_.CurrentFolder();
    std::optional<std::string> chosen = ui_.FolderDialogAt("", start);
    if (!chosen) throw EUserCanceled(LoadStr(kSCanceledDestDir));
    folder = *chosen;
  }
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  dest_dir_ = folder;
}

ZipHeaderInfo& ZipReader::ViewEntry(int index) {
  return view_ ? view_->Items(index) : directory_->Items(index);
}

int ZipReader::UnZip() {
  OpenZip();
  const int extracted = RunExtraction();
  CloseZip();
  return extracted;
}

int ZipReader::RunExtraction() {
  DecodeState state;
  if (!dest_dir_.empty() && !file_system_.FolderExists(dest_dir_)) {
    file_system_.ForceFolders(dest_dir_);
  }
  // Parts are read one after another only in local-header order.
  const bool resorted =
      end_central_->this_disk > 0 && sort_mode_ != ZipSortMode::ByNone;
  if (resorted) BuildEntryView(ZipSortMode::ByNone);
  extracted_count_ = 0;
  // Also while an exception passes: the view goes back to its sort mode and
  // the caller hears that the run is over. (Not from a destructor: the hook
  // may throw.)
  const auto run_end = [this, resorted] {
    if (resorted) BuildEntryView(sort_mode_);
    if (OnUnZipComplete) OnUnZipComplete(extracted_count_);
  };
  try {
    SelectAndExtract(state);
  } catch (...) {
    run_end();
    throw;
  }
  run_end();
  return extracted_count_;
}

void ZipReader::SelectAndExtract(DecodeState& state) {
  known_folder_.clear();
  const int count = Count();
  total_bytes_ = 0;
  done_bytes_ = 0;
  selected_count_ = count;
  for (int i = 0; i < count; ++i) {
    ZipHeaderInfo& entry = ViewEntry(i);
    entry.Selected = do_all_;
    if (entry.FileName().empty() && !recreate_dirs_) {
      entry.Selected = false;
      --selected_count_;
      continue;
    }
    if (!entry.Selected) {
      const std::string path = entry.Directory() + entry.FileName();
      for (const std::string& pattern : files_list_) {
        if (IsMatch(pattern, path)) {
          entry.Selected = true;
          break;
        }
      }
    }
    if (entry.Selected) {
      total_bytes_ += entry.uncompressed_size;
    } else {
      --selected_count_;
    }
  }

  bool stop_now = false;
  if (OnStartUnZipInfo)
    OnStartUnZipInfo(selected_count_, total_bytes_, stop_now);
  if (selected_count_ > 0 && !stop_now) {
    for (int i = 0; i < count; ++i) {
      if (!do_all_ && !ViewEntry(i).Selected) continue;
      do {
        ExtractEntry(i, state);
      } while (retry_);
    }
  }
}

std::optional<std::string> ZipReader::OutputFolder(
    const ZipHeaderInfo& entry) const {
  // With no destination the files go to the current folder: joining "" and
  // "\" would put them at the root of the drive instead.
  const std::string dest = dest_dir_.empty() ? "" : dest_dir_ + "\\";
  if (!recreate_dirs_ || entry.Directory().empty()) return dest;
  std::string d = entry.Directory();
  if (!root_dir_.empty() && StartsWithIgnoringCase(d, root_dir_)) {
    d.erase(0, root_dir_.size());
  }
  // Stored directories come from the archive: none may lead out of the
  // destination, by ".." or by naming a root of its own.
  const bool rooted = !d.empty() && d[0] == '\\';
  const bool drive = d.size() >= 2 && d[1] == ':';
  const std::string below = drive && !rooted ? d.substr(2) : d;
  if (HasParentComponent(below)) return std::nullopt;
  if (rooted || drive) {
    if (dest_dir_.empty()) return std::nullopt;
    return dest_dir_ + below;
  }
  return dest + d;
}

void ZipReader::SkipEntry(SkipReason reason, const std::string& fname,
                          int index) {
  if (OnSkippingFile) OnSkippingFile(reason, fname, index);
  // A skipped entry leaves the run's figures, so the total can reach 100.
  total_bytes_ -= current_entry_->uncompressed_size;
  --selected_count_;
}

bool ZipReader::CheckPassword(int index, int64_t data_start) {
  ZipHeaderInfo& entry = *current_entry_;
  const uint8_t check =
      EncryptionCheckByte(entry.flags, entry.dos_stamp, entry.crc32);
  const uint64_t stored_size = entry.compressed_size;
  for (;;) {
    uint8_t header[kEncryptionHeaderSize] = {};
    zip_stream_->Read(header, sizeof header);
    // A size below the header's own is corrupt; the entry then has no data.
    entry.compressed_size = stored_size >= kEncryptionHeaderSize
                                ? stored_size - kEncryptionHeaderSize
                                : 0;
    if (CheckEncryptionHeader(keys_, password_, header) == check) return true;
    std::string new_password = password_;
    if (OnBadPassword) OnBadPassword(index, new_password);
    if (!OnBadPassword || new_password == password_) {
      SkipEntry(SkipReason::kBadPassword, entry.Directory() + entry.FileName(),
                index);
      return false;
    }
    password_ = new_password;
    zip_stream_->Seek(data_start, 0);
    entry.compressed_size = stored_size;
  }
}

bool ZipReader::DecideOverwrite(int index, std::string& output_name) {
  const ZipHeaderInfo& entry = *current_entry_;
  switch (overwrite_mode_) {
    case UZOverwriteMode::Always:
      return true;
    case UZOverwriteMode::Never:
      return false;
    case UZOverwriteMode::Prompt: {
      if (OnPromptForOverwrite) {
        bool overwrite_it = false;
        OnPromptForOverwrite(overwrite_it, index, output_name);
        return overwrite_it;
      }
      const std::string text =
          LoadStr(kSReplaceExisting) + Filename(index) + "?";
      return ui_.MessageBox(text, LoadStr(kSFileExistsAlert),
                            platform::MessageButtons::kYesNo) ==
             platform::MessageResult::kYes;
    }
    case UZOverwriteMode::ifNewer:
    case UZOverwriteMode::ifOlder: {
      const std::optional<double> stored = DosStampToDateTime(entry.dos_stamp);
      if (!stored) throw platform::Exception("Invalid argument to date encode");
      double existing = 0;
      try {
        auto file =
            file_system_.Open(output_name, platform::OpenMode::kReadShared);
        existing = DosStampToDateTime(file->GetDosStamp()).value_or(0.0);
      } catch (const platform::Exception&) {
        // A file whose stamp cannot be read counts as the oldest possible.
      }
      return overwrite_mode_ == UZOverwriteMode::ifNewer ? *stored > existing
                                                         : *stored < existing;
    }
  }
  return false;
}

bool ZipReader::MayEndReadOnly() const {
  if (!retain_attributes_) return false;
  const ZipHeaderInfo& entry = *current_entry_;
  const uint32_t mode = entry.external_attributes >> 16;
  const bool from_unix = (entry.version_made_by >> 8) == 3 && mode != 0;
  return (entry.external_attributes & platform::kAttrReadOnly) != 0 ||
         (from_unix && (mode & 0222) == 0);
}

void ZipReader::ApplyAttributesAndDate(const std::string& output_name,
                                       bool stamp_set) {
  const ZipHeaderInfo& entry = *current_entry_;
  if (retain_attributes_) {
    // An archive made on Unix (host 3) keeps the file mode in the high half;
    // where the system has such modes, only its permission bits apply.
    const bool from_unix = (entry.version_made_by >> 8) == 3;
    const uint32_t mode = entry.external_attributes >> 16;
    if (!(from_unix && mode != 0 &&
          file_system_.SetPermissions(output_name, mode & 0777))) {
      file_system_.SetAttributes(output_name, entry.external_attributes);
    }
  }
  if (stamp_set) return;
  // Attributes first: a file they made read-only cannot be opened for
  // writing and keeps the time of extraction.
  try {
    auto file = file_system_.Open(output_name, platform::OpenMode::kReadWrite);
    file->SetDosStamp(FixDosDateTime(entry.dos_stamp));
  } catch (const platform::Exception&) {
  }
}

void ZipReader::ReportProgress(int64_t entry_written, uint32_t block) {
  done_bytes_ += block;
  if (OnFilePercentDone) {
    OnFilePercentDone(
        Percent(entry_written,
                static_cast<int64_t>(current_entry_->uncompressed_size)));
  }
  if (OnTotalPercentDone)
    OnTotalPercentDone(Percent(done_bytes_, total_bytes_));
}

void ZipReader::ExtractEntry(int index, DecodeState& state) {
  retry_ = false;
  bool skip = false;
  *current_entry_ = ViewEntry(index);
  ZipHeaderInfo& entry = *current_entry_;
  const std::string stored_path = entry.Directory() + entry.FileName();

  int64_t data_start = 0;
  if (!entry.FileName().empty()) {
    if (end_central_->this_disk > 0 &&
        static_cast<int>(entry.disk_number_start) != current_part_) {
      OpenPart(static_cast<int>(entry.disk_number_start) + 1);
    }
    // Neither the count read nor the signature is checked: the central
    // directory is trusted for where the data is.
    std::memset(local_header_, 0, sizeof local_header_);
    zip_stream_->Seek(entry.relative_offset, 0);
    zip_stream_->Read(local_header_, kLocalHeaderSize);
    const auto skip_bytes =
        int64_t{Get16(local_header_ + 26)} + Get16(local_header_ + 28);
    zip_stream_->Seek(skip_bytes, 1);
    data_start = entry.relative_offset +
                 static_cast<int64_t>(kLocalHeaderSize) + skip_bytes;
  }

  const std::optional<std::string> folder = OutputFolder(entry);
  if (!folder) {
    SkipEntry(SkipReason::kCreateFailed, stored_path, index);
    return;
  }
  if (entry.FileName().empty()) {
    if (recreate_dirs_ && OnStartUnZip) {
      std::string name = *folder;
      OnStartUnZip(index, name, skip);
    }
    return;
  }

  std::string output_name = *folder + entry.FileName();
  if (OnStartUnZip) {
    OnStartUnZip(index, output_name, skip);
    if (skip) {
      total_bytes_ -= entry.uncompressed_size;
      --selected_count_;
      return;
    }
  }
  // Entries come folder by folder: the folder last found or made is not
  // looked up again.
  const std::string out_folder = FolderPart(output_name);
  if (!out_folder.empty() && out_folder != known_folder_) {
    if (file_system_.FolderExists(out_folder) ||
        file_system_.ForceFolders(out_folder)) {
      known_folder_ = out_folder;
    }
  }

  if (OnUnsupportedMethod && !IsSupportedMethod(entry.compression_method)) {
    OnUnsupportedMethod(index, entry.compression_method);
    total_bytes_ -= entry.uncompressed_size;
    --selected_count_;
    return;
  }

  if (entry.Encrypted() && !CheckPassword(index, data_start)) return;

  // Whether the file exists matters only when it may be kept.
  const int32_t attributes = overwrite_mode_ != UZOverwriteMode::Always
                                 ? file_system_.GetAttributes(output_name)
                                 : -1;
  const bool exists =
      attributes != -1 && (attributes & platform::kAttrDirectory) == 0;
  if (exists && overwrite_mode_ != UZOverwriteMode::Always &&
      !DecideOverwrite(index, output_name)) {
    SkipEntry(SkipReason::kNoOverwrite, output_name, index);
    return;
  }

  std::unique_ptr<OutputFileStream> file;
  for (bool first_try = true;;) {
    try {
      file = std::make_unique<OutputFileStream>(file_system_, output_name);
      break;
    } catch (const platform::EFCreateError&) {
      if (replace_read_only_ && first_try) {
        first_try = false;
        const int32_t now = file_system_.GetAttributes(output_name);
        if (now != -1 && (now & platform::kAttrReadOnly) != 0) {
          file_system_.SetAttributes(output_name, static_cast<uint32_t>(now) &
                                                      ~platform::kAttrReadOnly);
        }
        continue;
      }
    } catch (const platform::Exception&) {
    }
    SkipEntry(SkipReason::kCreateFailed, output_name, index);
    return;
  }

  bool finished = false;
  {
    EntrySource source(*this);
    FileEntryOutput output(*this, *file);
    EntryFacts facts;
    facts.flags = entry.flags;
    facts.method = entry.compression_method;
    facts.compressed_budget = static_cast<int64_t>(entry.compressed_size);
    facts.uncompressed_size = entry.uncompressed_size;
    state.StartEntry(facts, source, output);
    zip_stream_->Seek(
        data_start + (entry.Encrypted() ? int64_t{kEncryptionHeaderSize} : 0),
        0);
    try {
      switch (entry.compression_method) {
        case 0:
          CopyStored(state);
          break;
        case 1:
          DecodeShrunk(state);
          break;
        case 2:
        case 3:
        case 4:
        case 5:
          DecodeReduced(state);
          break;
        case 6:
          DecodeImploded(state);
          break;
        case 8:
          DecodeDeflated(state);
          break;
        case 9:
          DecodeDeflated64(state);
          break;
        default:
          ui_.MessageBox(LoadStr(kSUnknownMethod), LoadStr(kSZipError),
                         platform::MessageButtons::kOk);
          break;
      }
      finished = true;
    } catch (const EBiggerThanUncompressed&) {
      finished = true;
    }
    // A disk that took less than it was given makes the file a failure, not
    // an extracted file.
    file->Finish();
  }
  // A file the stored attributes leave writable gets its date through the
  // handle still open: the same outcome as opening it again after the
  // attributes, without a second open.
  const bool stamp_now = finished && !MayEndReadOnly();
  if (stamp_now) file->file().SetDosStamp(FixDosDateTime(entry.dos_stamp));
  file.reset();
  if (finished) ApplyAttributesAndDate(output_name, stamp_now);

  const uint32_t crc = ~state.crc;
  if (crc == entry.crc32) {
    if (OnEndUnZip) OnEndUnZip(index, output_name);
    ++extracted_count_;
  } else {
    if (entry.Encrypted()) {
      std::string new_password = password_;
      if (OnBadPassword) OnBadPassword(index, new_password);
      if (OnBadPassword && new_password != password_) {
        password_ = new_password;
        retry_ = true;
      } else if (OnSkippingFile) {
        OnSkippingFile(SkipReason::kBadPassword, stored_path, index);
      }
    } else if (OnBadCRC) {
      OnBadCRC(crc, entry.crc32, index);
    }
    // Taken out of the figures; a retry counts its bytes again.
    done_bytes_ -= state.written;
    if (!retry_) {
      total_bytes_ -= entry.uncompressed_size;
      --selected_count_;
    }
    if (!file_system_.DeleteFile(output_name)) {
      // Stored attributes may have made the bad file read-only; it must not
      // stay behind looking extracted.
      const int32_t now = file_system_.GetAttributes(output_name);
      if (now != -1 && (now & platform::kAttrReadOnly) != 0 &&
          file_system_.SetAttributes(
              output_name,
              static_cast<uint32_t>(now) & ~platform::kAttrReadOnly)) {
        file_system_.DeleteFile(output_name);
      }
    }
  }
}

}  // namespace unzip
