#include "unzip/zip_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "unzip/entry_names.h"
#include "unzip/errors.h"
#include "unzip/extra_fields.h"
#include "unzip/string_table.h"

namespace unzip {
namespace {

// A file the caller holds, read through the reader's stream without being
// closed by it.
class HeldFileView : public platform::File {
 public:
  explicit HeldFileView(platform::File& file) : file_(file) {
    file_.Seek(0, platform::SeekOrigin::kBegin);
  }
  std::size_t Read(void* dest, std::size_t count) override {
    return file_.Read(dest, count);
  }
  std::size_t Write(const void* src, std::size_t count) override {
    return file_.Write(src, count);
  }
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
    return file_.Seek(offset, origin);
  }
  int64_t Size() override { return file_.Size(); }
  uint32_t GetDosStamp() override { return file_.GetDosStamp(); }
  void SetDosStamp(uint32_t stamp) override { file_.SetDosStamp(stamp); }

 private:
  platform::File& file_;
};

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// The end record is looked for in one read of at most this many bytes from
// the end of the file.
constexpr int64_t kEndSearchWindow = 0xFFF8;
// A self-extractor's program comes first; its archive starts after it.
constexpr int64_t kSfxScanStart = 14000;
constexpr int kBytesPerMessageRun = 10240;

// The Zip64 end record and its locator, which comes right before the
// classic end record.
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;

constexpr uint32_t kDescriptorSignature = 0x08074B50;
// The shapes a data descriptor comes in: with or without its signature, and
// with 32-bit or (for large entries) 64-bit sizes. Tried in this order at
// each place one could end, the common signed 32-bit shape first.
struct DescriptorShape {
  std::size_t size;
  bool has_signature;
  bool wide_sizes;
};
constexpr std::array<DescriptorShape, 4> kDescriptorShapes = {{
    {16, true, false},
    {24, true, true},
    {12, false, false},
    {20, false, true},
}};
constexpr std::size_t kLongestDescriptor = 24;
// What the descriptor search reads at a time.
constexpr std::size_t kSearchChunk = 4096;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) {
  return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Local headers and central records hold the same seven fields in the same
// order, from "version needed to extract" to "uncompressed size"; only where
// the run starts differs.
void ReadSharedFields(ZipHeaderInfo& entry, const uint8_t* p) {
  entry.version_needed = Get16(p);
  entry.flags = Get16(p + 2);
  entry.compression_method = Get16(p + 4);
  entry.dos_stamp = FixDosDateTime(Get32(p + 6));
  entry.crc32 = Get32(p + 10);
  entry.compressed_size = Get32(p + 14);
  entry.uncompressed_size = Get32(p + 18);
}

// A local header, a central record or the end record: what may directly
// follow an entry's data descriptor.
bool IsRecordSignature(const uint8_t* p) {
  if (p[0] != 'P' || p[1] != 'K') return false;
  return (p[2] == 3 && p[3] == 4) || (p[2] == 1 && p[3] == 2) ||
         (p[2] == 5 && p[3] == 6);
}

// The descriptor of `shape` ending at window[end] (window[0] is at file
// offset window_start), when it is there and agrees with the entry whose
// data starts at data_start: its compressed size is exactly the data in
// front of it, and a stored entry's sizes match.
bool TakeDescriptor(const std::vector<uint8_t>& window, std::size_t end,
                    int64_t window_start, int64_t data_start,
                    const DescriptorShape& shape, ZipHeaderInfo& entry) {
  if (end < shape.size) return false;
  const std::size_t start = end - shape.size;
  // Only the entry's own bytes can hold its descriptor.
  if (window_start + static_cast<int64_t>(start) < data_start) return false;
  const uint8_t* p = window.data() + start;
  if (shape.has_signature) {
    if (Get32(p) != kDescriptorSignature) return false;
    p += 4;
  }
  const uint32_t crc = Get32(p);
  const uint64_t compressed = shape.wide_sizes ? Get64(p + 4) : Get32(p + 4);
  const uint64_t uncompressed = shape.wide_sizes ? Get64(p + 12) : Get32(p + 8);
  const auto data_length = static_cast<uint64_t>(
      window_start + static_cast<int64_t>(start) - data_start);
  if (compressed != data_length) return false;
  if (entry.compression_method == 0 &&
      compressed != uncompressed + (entry.Encrypted() ? 12u : 0u)) {
    return false;
  }
  entry.crc32 = crc;
  entry.compressed_size = compressed;
  entry.uncompressed_size = uncompressed;
  return true;
}

// Case folding of code page 1251 for comparing file names: Latin and
// Cyrillic letters, Yo included.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0) return static_cast<unsigned char>(c - 32);
  if (c == 0xB8) return 0xA8;
  return c;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) !=
        FoldCase(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The folder part of a path, with its separator; empty when there is none.
std::string FolderPart(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

// The extension with its dot; empty when the last path element has none.
std::size_t ExtensionStart(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '.') return i - 1;
    if (IsPathSeparator(path[i - 1])) break;
  }
  return path.size();
}

std::string ThreeDigits(int n) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%3.3d", n);
  return text.data();
}

std::string DriveRoot(const std::string& path) {
  std::string root = path.substr(0, 3);
  for (auto& c : root)
    c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return root;
}

// Splits an entry's stored path (already with "\" separators) at the last
// "\" or ":".
void SetPath(ZipHeaderInfo& entry, const std::string& path) {
  std::size_t split = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '\\' || path[i - 1] == ':') {
      split = i;
      break;
    }
  }
  entry.SetFileName(path.substr(split));
  entry.SetDirectory(path.substr(0, split));
}

// Passes over bytes by reading them: a seek would drop the read-ahead buffer,
// and the directory is read record after record through it. At the end of
// the data this leaves the stream where a seek past the end would: any read
// there delivers nothing.
void SkipForward(BufferStream& stream, std::size_t count) {
  std::array<uint8_t, 512> scratch;
  while (count > 0) {
    const std::size_t n = std::min(count, scratch.size());
    if (stream.Read(scratch.data(), n) != n) return;
    count -= n;
  }
}

class CursorScope {
 public:
  explicit CursorScope(platform::UserInterface& ui) : ui_(ui) {
    ui_.SetCursor(platform::Cursor::kHourglass);
  }
  ~CursorScope() { ui_.SetCursor(platform::Cursor::kDefault); }
  CursorScope(const CursorScope&) = delete;
  CursorScope& operator=(const CursorScope&) = delete;

 private:
  platform::UserInterface& ui_;
};

}  // namespace

ZipReader::ZipReader(platform::FileSystem& file_system,
                     platform::UserInterface& ui)
    : file_system_(file_system),
      ui_(ui),
      end_central_(std::make_unique<EndCentral>()),
      current_entry_(std::make_unique<ZipHeaderInfo>()) {
  OnGetNextDisk = [this](int next_disk, std::string& fname) {
    DefaultGetNextDisk(next_disk, fname);
  };
}

ZipReader::ZipReader()
    : ZipReader(platform::SystemFileSystem(), platform::SystemUserInterface()) {
}

ZipReader::~ZipReader() { ClearZip(); }

void ZipReader::SetZipName(const std::string& value) {
  if (SameTextIgnoringCase(value, zip_name_)) return;
  std::string name = value;
  if (!value.empty() && value.back() == '?') {
    std::string folder = FolderPart(value);
    if (folder.empty() || !file_system_.FolderExists(folder)) folder = "C:\\";
    auto chosen = ui_.OpenFileDialog(LoadStr(kSOpenZipFile),
                                     LoadStr(kSZipFilter), folder);
    if (!chosen) throw EUserCanceled(LoadStr(kSCanceledZipName));
    name = *chosen;
  }
  zip_name_ = name;
  DropDirectory();
  archive_stamp_ = 0;
  end_central_->Clear();
  zip_stream_.reset();
  rebuilt_ = false;
  last_part_name_.clear();
  last_part_number_ = 0;
}

void ZipReader::SetRootDir(const std::string& value) {
  root_dir_ = value;
  if (!root_dir_.empty() && root_dir_.back() != '\\') root_dir_ += '\\';
}

void ZipReader::ReadZip() {
  OpenZip();
  CloseZip();
}

void ZipReader::OpenZip() {
  if (!zip_stream_) {
    zip_stream_ =
        archive_file_ != nullptr
            ? std::make_unique<FileBufferStream>(
                  std::make_unique<HeldFileView>(*archive_file_))
            : std::make_unique<FileBufferStream>(
                  file_system_, zip_name_, platform::OpenMode::kReadDenyWrite);
  }
  if (directory_ && StampOf(*zip_stream_) == archive_stamp_) return;
  try {
    ReadDirectory();
  } catch (...) {
    // A directory read part-way must not pass for the archive's directory on
    // the next OpenZip, which would find the stamp unchanged.
    DropDirectory();
    throw;
  }
}

void ZipReader::CloseZip() {
  if (!keep_zip_open_) zip_stream_.reset();
}

void ZipReader::ClearZip() {
  zip_stream_.reset();
  DropDirectory();
  end_central_->Clear();
  rebuilt_ = false;
  archive_stamp_ = 0;
  part_count_ = 1;
  part_mode_ = 0;
  zip_name_.clear();
  last_part_name_.clear();
  last_part_number_ = 0;
}

void ZipReader::DropDirectory() {
  view_.reset();
  directory_.reset();
}

double ZipReader::StampOf(FileBufferStream& stream) {
  return DosStampToDateTime(stream.DosStamp()).value_or(0.0);
}

void ZipReader::ReadDirectory() {
  archive_stamp_ = StampOf(*zip_stream_);
  if (directory_ && directory_->Count() > 0) DropDirectory();
  // The flag describes the list about to be built, not the last one: a stale
  // flag would send every central record of a sound archive to the merge.
  rebuilt_ = false;

  EndCentral& end = *end_central_;
  if (FindEndCentral(*zip_stream_)) {
    current_part_ = static_cast<int>(end.this_disk);
    last_part_name_ = zip_name_;
    last_part_number_ = static_cast<int>(end.this_disk) + 1;
    if (end.this_disk == 0) {
      part_mode_ = 0;
    } else {
      const std::string root = DriveRoot(zip_name_);
      if (root.size() >= 2 && root[1] == ':') {
        part_mode_ =
            file_system_.GetDriveType(root) == platform::DriveType::kRemovable
                ? 1
                : 2;
      } else {
        part_mode_ = 2;
      }
    }
    // A count of 0 may be 65,536 entries written by a tool that knows no
    // Zip64 record; the directory's size tells.
    if (end.total_entries > 0 || end.central_size > 0) {
      if (part_mode_ != 0 &&
          static_cast<int>(end.central_disk) != current_part_) {
        OpenPart(end.central_disk + 1);
      }
      zip_stream_->Seek(static_cast<int64_t>(end.central_offset), 0);
      std::array<uint8_t, 4> signature{};
      if (zip_stream_->Read(signature.data(), 4) == 4 &&
          Get32(signature.data()) == kCentralSignature) {
        zip_stream_->Seek(-4, 1);
      } else {
        RebuildFromLocalHeaders();
      }
    }
  } else {
    last_part_name_.clear();
    last_part_number_ = 0;
    unzip::IncompleteZipMode mode = incomplete_zip_mode_;
    if (OnInCompleteZip) {
      OnInCompleteZip(mode);
      incomplete_zip_mode_ = mode;
    }
    if (incomplete_zip_mode_ == IncompleteZipMode::izAssumeMulti) {
      ClearZip();
      throw EIncompleteZip(LoadStr(kSIncompleteZip));
    }
    RebuildFromLocalHeaders();
  }

  if (!directory_ || directory_->Count() == 0) {
    directory_ = std::make_unique<SortedZip>(Duplicates::kError);
    view_.reset();
  }

  // The end record's count is not trusted over the directory: records that
  // follow the announced ones are read as long as there are any (a 16-bit
  // count that wrapped, or a Zip64 count a tool left out), while fewer than
  // announced means entries were lost.
  const uint64_t announced = end.total_entries;
  for (uint64_t i = 0;; ++i) {
    const bool expected = i < announced;
    auto entry = std::make_unique<ZipHeaderInfo>();
    if (!ReadCentralRecord(*entry, expected && part_mode_ != 0 && !rebuilt_)) {
      // After a rebuild the central records are only a bonus: the scanned
      // entries stand on their own. Otherwise an entry would be left
      // pointing nowhere.
      if (rebuilt_ || !expected) break;
      ClearZip();
      throw EBadZipFile(LoadStr(kSBadZipFile));
    }
    const bool has_comment = entry->file_comment_length > 0;
    if (rebuilt_) {
      int index = 0;
      if (directory_->Find(*entry, index)) {
        ZipHeaderInfo& scanned = directory_->Items(index);
        const int64_t offset = scanned.relative_offset;
        scanned.Assign(*entry);
        scanned.relative_offset = offset;
      }
    } else {
      directory_->Add(std::move(entry));
    }
    if (end.this_disk > 0 && has_comment &&
        i < static_cast<uint64_t>(directory_->Count())) {
      // Kept in memory so that the part holding it need not be asked for
      // again later.
      ZipHeaderInfo& item = directory_->Items(static_cast<int>(i));
      const int64_t resume = zip_stream_->Position();
      zip_stream_->Seek(item.central_offset +
                            static_cast<int64_t>(kCentralRecordSize) +
                            item.filename_length + item.extra_field_length,
                        0);
      std::string comment(item.file_comment_length, '\0');
      comment.resize(zip_stream_->Read(comment.data(), comment.size()));
      item.file_comment = std::move(comment);
      zip_stream_->Seek(resume, 0);
    }
  }

  if (end.this_disk > 0 && end.comment_length > 0) {
    if (current_part_ != static_cast<int>(end.this_disk)) {
      OpenPart(static_cast<int>(end.this_disk) + 1);
    }
    zip_stream_->Seek(end.comment_position, 0);
    std::string comment(end.comment_length, '\0');
    comment.resize(zip_stream_->Read(comment.data(), comment.size()));
    end.comment = std::move(comment);
  }
  part_count_ = static_cast<int>(end.this_disk) + 1;
  current_part_ = static_cast<int>(end.this_disk);
  BuildEntryView(sort_mode_);
}

void ZipReader::BuildEntryView(ZipSortMode mode) {
  view_.reset();
  if (!directory_ || mode == ZipSortMode::ByNone) return;
  view_ = std::make_unique<SortedZipView>(Duplicates::kAccept, mode);
  for (int i = 0; i < directory_->Count(); ++i) {
    view_->Add(&directory_->Items(i));
  }
}

bool ZipReader::FindEndCentral(BufferStream& stream) {
  const int64_t size = stream.Size();
  if (size < static_cast<int64_t>(kEndRecordSize)) return false;
  const int64_t window = std::min(size, kEndSearchWindow);
  std::vector<uint8_t> buffer(static_cast<std::size_t>(window));
  stream.Seek(size - window, 0);
  if (stream.Read(buffer.data(), buffer.size()) != buffer.size()) return false;
  for (std::size_t i = buffer.size() - kEndRecordSize + 1; i > 0; --i) {
    const uint8_t* p = buffer.data() + i - 1;
    if (p[0] != 'P' || Get32(p) != EndCentral::kSignature) continue;
    EndCentral& end = *end_central_;
    end.this_disk = Get16(p + 4);
    end.central_disk = Get16(p + 6);
    end.entries_this_disk = Get16(p + 8);
    end.total_entries = Get16(p + 10);
    end.central_size = Get32(p + 12);
    end.central_offset = Get32(p + 16);
    end.comment_length = Get16(p + 20);
    end.comment_position = size - static_cast<int64_t>(end.comment_length);
    end.zip64 = false;
    if (i - 1 >= kZip64LocatorSize) {
      ReadZip64End(stream, buffer.data() + i - 1 - kZip64LocatorSize);
    }
    return true;
  }
  return false;
}

void ZipReader::ReadZip64End(BufferStream& stream, const uint8_t* locator) {
  if (Get32(locator) != kZip64LocatorSignature) return;
  EndCentral& end = *end_central_;
  const uint32_t record_disk = Get32(locator + 4);
  const uint64_t record_offset = Get64(locator + 8);
  // The record is read only from the part at hand: a Zip64 set whose
  // record lies elsewhere keeps the classic figures.
  if (end.this_disk != UINT16_MAX && record_disk != end.this_disk) return;
  if (record_offset > static_cast<uint64_t>(INT64_MAX)) return;
  std::array<uint8_t, kZip64EndSize> record{};
  stream.Seek(static_cast<int64_t>(record_offset), 0);
  if (stream.Read(record.data(), record.size()) != record.size() ||
      Get32(record.data()) != kZip64EndSignature) {
    return;
  }
  const uint8_t* r = record.data();
  end.this_disk = Get32(r + 16);
  end.central_disk = Get32(r + 20);
  end.entries_this_disk = Get64(r + 24);
  end.total_entries = Get64(r + 32);
  end.central_size = Get64(r + 40);
  end.central_offset = Get64(r + 48);
  end.zip64 = true;
}

bool ZipReader::ReadCentralRecord(ZipHeaderInfo& entry,
                                  bool continuation_allowed) {
  const int64_t start = zip_stream_->Position();
  std::array<uint8_t, kCentralRecordSize> record{};
  std::size_t got = zip_stream_->Read(record.data(), record.size());
  if (continuation_allowed &&
      (got == 0 || (got >= 4 && got < record.size() &&
                    Get32(record.data()) == kCentralSignature))) {
    // The directory runs on into the next part.
    OpenPart(current_part_ + 2);
    got += zip_stream_->Read(record.data() + got, record.size() - got);
  }
  if (got != record.size() || Get32(record.data()) != kCentralSignature) {
    zip_stream_->Seek(start, 0);
    return false;
  }
  const uint8_t* r = record.data();
  const uint16_t name_length = Get16(r + 28);
  std::string path(name_length, '\0');
  if (zip_stream_->Read(path.data(), path.size()) != path.size()) {
    zip_stream_->Seek(start, 0);
    return false;
  }
  const uint16_t extra_length = Get16(r + 30);
  const uint16_t comment_length = Get16(r + 32);
  std::string extra(extra_length, '\0');
  extra.resize(zip_stream_->Read(extra.data(), extra.size()));
  SkipForward(*zip_stream_, comment_length);

  entry.version_made_by = Get16(r + 4);
  ReadSharedFields(entry, r + 6);
  entry.filename_length = name_length;
  entry.extra_field_length = extra_length;
  entry.file_comment_length = comment_length;
  entry.disk_number_start = Get16(r + 34);
  entry.internal_attributes = Get16(r + 36);
  entry.external_attributes = Get32(r + 38);
  entry.relative_offset = Get32(r + 42);
  ApplyZip64Extra(entry, extra, false);
  SetPath(entry, StoredPathTo1251(path, entry.flags, extra, name_code_page_));
  entry.central_offset = static_cast<int32_t>(start);
  entry.file_comment.reset();
  entry.Selected = false;
  return true;
}

bool ZipReader::ReadLocalRecord(ZipHeaderInfo& entry, BufferStream& stream,
                                bool& zip64_sizes) {
  const int64_t start = stream.Position();
  std::array<uint8_t, kLocalHeaderSize> header{};
  if (stream.Read(header.data(), header.size()) != header.size() ||
      Get32(header.data()) != kLocalSignature) {
    stream.Seek(start, 0);
    return false;
  }
  const uint8_t* h = header.data();
  const uint16_t name_length = Get16(h + 26);
  std::string path(name_length, '\0');
  if (stream.Read(path.data(), path.size()) != path.size()) {
    stream.Seek(start, 0);
    return false;
  }
  std::string extra(Get16(h + 28), '\0');
  extra.resize(stream.Read(extra.data(), extra.size()));

  entry.version_made_by = 0;
  ReadSharedFields(entry, h + 4);
  entry.filename_length = name_length;
  entry.extra_field_length = Get16(h + 28);
  entry.file_comment_length = 0;
  entry.disk_number_start = 0;
  entry.internal_attributes = 0;
  entry.external_attributes = 0;
  entry.central_offset = 0;
  entry.relative_offset = start;
  ApplyZip64Extra(entry, extra, true);
  zip64_sizes = FindExtraBlock(extra, kZip64ExtraId).has_value();
  SetPath(entry, StoredPathTo1251(path, entry.flags, extra, name_code_page_));
  entry.file_comment.reset();
  entry.Selected = false;
  return true;
}

bool ZipReader::ScanLocalHeaders() {
  rebuilt_ = true;
  DropDirectory();
  BufferStream& stream = *zip_stream_;
  const std::size_t ext = ExtensionStart(zip_name_);
  stream.Seek(
      SameTextIgnoringCase(zip_name_.substr(ext), ".EXE") ? kSfxScanStart : 0,
      0);

  static constexpr std::array<uint8_t, 4> kWanted = {'P', 'K', 3, 4};
  std::size_t matched = 0;
  int examined = 0;
  while (matched < kWanted.size()) {
    uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1) return false;
    if (byte == kWanted[matched]) {
      ++matched;
      continue;
    }
    // A broken match starts over with this byte.
    matched = byte == 'P' ? 1 : 0;
    if (matched == 0) CountScanned(examined);
  }
  stream.Seek(-4, 1);
  directory_ = std::make_unique<SortedZip>(Duplicates::kError);
  view_.reset();

  for (;;) {
    auto entry = std::make_unique<ZipHeaderInfo>();
    bool zip64_sizes = false;
    if (!ReadLocalRecord(*entry, stream, zip64_sizes)) break;
    if (entry->HasDataDescriptor() && entry->compressed_size == 0) {
      // Written as a stream: the header could not know the sizes or the
      // CRC-32, and only the descriptor after the data tells where the data
      // ends. Without a descriptor that fits, nothing says where the next
      // entry starts.
      const std::optional<int64_t> next =
          FindDataDescriptor(stream, *entry, examined);
      directory_->Add(std::move(entry));
      if (!next) break;
      stream.Seek(*next, 0);
      continue;
    }
    // A Zip64 size may claim more than any file holds: the scan then ends
    // with this entry rather than seek out of reach (or back).
    if (entry->compressed_size > uint64_t{1} << 62) {
      directory_->Add(std::move(entry));
      break;
    }
    auto skip = static_cast<int64_t>(entry->compressed_size);
    // The data descriptor: CRC-32 and both sizes, after its signature; the
    // sizes take 64 bits each in an entry with Zip64 sizes.
    if (entry->HasDataDescriptor()) {
      skip += zip64_sizes ? 24 : 16;
    }
    directory_->Add(std::move(entry));
    stream.Seek(skip, 1);
  }

  EndCentral& end = *end_central_;
  end.this_disk = 0;
  current_part_ = 0;
  end.central_offset = static_cast<uint64_t>(stream.Position());
  end.total_entries = static_cast<uint64_t>(directory_->Count());
  part_count_ = 1;
  return true;
}

void ZipReader::CountScanned(int& examined) {
  if (++examined < kBytesPerMessageRun) return;
  examined = 0;
  if (do_process_messages_) ui_.ProcessMessages();
}

std::optional<int64_t> ZipReader::FindDataDescriptor(BufferStream& stream,
                                                     ZipHeaderInfo& entry,
                                                     int& examined) {
  const int64_t data_start = stream.Position();
  // The bytes from window_start on; `at` is the place being tried as the
  // descriptor's end. Each byte is read once, and only the few a descriptor
  // ending further on could still cover are kept, so the search is one pass
  // over the entry's bytes whatever the data holds.
  std::vector<uint8_t> window;
  window.reserve(kLongestDescriptor + kSearchChunk);
  int64_t window_start = data_start;
  std::size_t at = 0;
  bool at_end = false;
  for (;;) {
    if (at + 4 > window.size() && !at_end) {
      const std::size_t drop =
          at > kLongestDescriptor ? at - kLongestDescriptor : 0;
      window.erase(window.begin(),
                   window.begin() + static_cast<std::ptrdiff_t>(drop));
      window_start += static_cast<int64_t>(drop);
      at -= drop;
      const std::size_t kept = window.size();
      window.resize(kept + kSearchChunk);
      const std::size_t got = stream.Read(window.data() + kept, kSearchChunk);
      window.resize(kept + got);
      at_end = got == 0;
      continue;
    }
    // Too few bytes left for a signature: the end of the file is the last
    // place a descriptor can end.
    const bool end_of_file = at + 4 > window.size();
    if (end_of_file) at = window.size();
    if (end_of_file || IsRecordSignature(window.data() + at)) {
      for (const DescriptorShape& shape : kDescriptorShapes) {
        if (TakeDescriptor(window, at, window_start, data_start, shape,
                           entry)) {
          return window_start + static_cast<int64_t>(at);
        }
      }
      // A signature without a descriptor in front of it is part of the data.
      if (end_of_file) return std::nullopt;
    }
    ++at;
    CountScanned(examined);
  }
}

void ZipReader::RebuildFromLocalHeaders() {
  bool rebuilt = false;
  {
    CursorScope hourglass(ui_);
    rebuilt = ScanLocalHeaders();
  }
  if (!rebuilt) {
    ClearZip();
    throw EBadZipFile(LoadStr(kSBadZipFile));
  }
}

bool ZipReader::PartLabelMatches(int n) {
  if (part_mode_ != 1) return true;
  std::string label = file_system_.VolumeLabel(DriveRoot(zip_name_));
  if (label.size() > 11) label.resize(11);
  const std::string wanted = ThreeDigits(n);
  return label.size() >= 3 && label.substr(label.size() - 3) == wanted;
}

BufferStream& ZipReader::OpenPart(int n) {
  zip_stream_.reset();
  std::string name = zip_name_;
  for (;;) {
    if (OnGetNextDisk) OnGetNextDisk(n, name);
    const bool label_passes =
        !check_part_labels_ || name.empty() || PartLabelMatches(n);
    if (label_passes) {
      if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
      const int32_t attributes = file_system_.GetAttributes(name);
      if (attributes != -1 && (attributes & platform::kAttrDirectory) == 0) {
        break;
      }
      // Part files side by side get one proposal: asking again would propose
      // the same missing file for ever. A disk prompt can be answered anew.
      if (part_mode_ != 1) {
        throw EUserCanceled("User canceled loading new disk.");
      }
    }
    // Without a hook nothing would change on the next round.
    if (!OnGetNextDisk) throw EUserCanceled("User canceled loading new disk.");
  }
  zip_stream_ = std::make_unique<FileBufferStream>(
      file_system_, name, platform::OpenMode::kReadShared);
  current_part_ = n - 1;
  archive_stamp_ = StampOf(*zip_stream_);
  zip_name_ = name;
  return *zip_stream_;
}

void ZipReader::DefaultGetNextDisk(int next_disk, std::string& fname) {
  if (part_mode_ == 1) {
    ui_.SetCursor(platform::Cursor::kDefault);
    const std::string text = LoadStr(kSInsertDisk) + std::to_string(next_disk) +
                             LoadStr(kSOfMultiDiskSet);
    if (ui_.MessageBox(text, "", platform::MessageButtons::kOkCancel) ==
        platform::MessageResult::kCancel) {
      fname.clear();
    }
    ui_.SetCursor(platform::Cursor::kHourglass);
    return;
  }
  if (next_disk == last_part_number_ && !last_part_name_.empty()) {
    // The part holding the end record is the file the set was opened by,
    // named as the user chose (set.zip, not set.003).
    fname = last_part_name_;
    return;
  }
  fname = fname.substr(0, ExtensionStart(fname)) + "." + ThreeDigits(next_disk);
}

int ZipReader::Count() const { return directory_ ? directory_->Count() : 0; }

void ZipReader::IndexError(int index) const {
  throw platform::EListError(FormatStr(kSIndexOutOfRange, index));
}

const ZipHeaderInfo& ZipReader::Entry(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return view_ ? view_->Items(index) : directory_->Items(index);
}

std::string ZipReader::Filename(int index) const {
  return Entry(index).FileName();
}

}  // namespace unzip
