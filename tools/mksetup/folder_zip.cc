/*
 * Writes a zip archive of a list of files so that equal input gives equal bytes: ZipFolder sorts
 * the files, gives each an OEM name and a DOS stamp, and hands it to AddFile, which streams it
 * through raw deflate into an Output while filling its Entry with offset, sums and sizes. After
 * the last file the central directory is written from the saved entries, then the end record.
 * Output counts every byte it appends and refuses to pass 4 GB, since every size and offset in
 * these records is 32 bits.
 */
#include "mksetup/folder_zip.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "mksetup/errors.h"
#include "mksetup/install_names.h"

namespace mksetup {
namespace {

// The size of each read from a product file and of each deflate output buffer.
constexpr std::size_t kPiece = 1 << 16;
constexpr uint16_t kVersion20 = 20;  // deflate needs 2.0; host 0 is FAT
constexpr uint32_t kArchiveAttribute = 0x20;
// The largest size or offset a 32-bit zip field holds; passing it throws EBadInput rather than
// writing a truncated field.
constexpr int64_t kZipLimit = 0xFFFFFFFF;

// Builds records with numbers low byte first: U32(0x01020304) appends 04 03 02 01.
class Bytes {
 public:
  void U16(uint32_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::string& s) {
    out_.insert(out_.end(), s.begin(), s.end());
  }
  const std::vector<uint8_t>& data() const { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// One archive member: ZipFolder sets the name and stamp, AddFile the rest, and the central
// directory reads it all again.
struct Entry {
  std::string stored_name;  // OEM, "/" separators
  uint32_t stamp = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t packed = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

class Deflater {
 public:
  Deflater() {
    // Raw deflate (negative window bits): the zip entry holds no zlib
    // header. The settings are fixed so the bytes depend on the input only.
    if (deflateInit2(&stream_, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw platform::Exception("zlib: deflate could not start");
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

// position_ counts the bytes appended, which is also the offset the next record will start at.
class Output {
 public:
  Output(std::unique_ptr<platform::File> file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}
  void Write(const void* data, std::size_t size) {
    if (file_->Write(data, size) != size) {
      throw platform::Exception(name_ + ": write failed (disk full?)");
    }
    position_ += static_cast<int64_t>(size);
    if (position_ > kZipLimit) {
      throw EBadInput(name_ +
                      ": the archive would pass 4 GB, too large for a setup "
                      "program");
    }
  }
  void Write(const Bytes& bytes) {
    Write(bytes.data().data(), bytes.data().size());
  }
  // Rewrites bytes already written and returns to the end without moving position_, so the patch
  // must not be longer than what it covers.
  void PatchAt(int64_t at, const Bytes& bytes) {
    file_->Seek(at, platform::SeekOrigin::kBegin);
    if (file_->Write(bytes.data().data(), bytes.data().size()) !=
        bytes.data().size()) {
      throw platform::Exception(name_ + ": write failed (disk full?)");
    }
    file_->Seek(position_, platform::SeekOrigin::kBegin);
  }
  int64_t position() const { return position_; }

 private:
  std::unique_ptr<platform::File> file_;
  std::string name_;
  int64_t position_ = 0;
};

// The general flag and the extra field length are 0; method 0 stores, 8 deflates.
Bytes LocalHeader(const Entry& e) {
  Bytes b;
  b.U32(0x04034b50);
  b.U16(kVersion20);
  b.U16(0);
  b.U16(e.method);
  b.U32(e.stamp);
  b.U32(e.crc);
  b.U32(e.packed);
  b.U32(e.size);
  b.U16(static_cast<uint32_t>(e.stored_name.size()));
  b.U16(0);
  b.Text(e.stored_name);
  return b;
}

// Streams one file into the archive; the local header is written first with
// empty sums and filled in once they are known, so no file is held whole.
void AddFile(platform::FileSystem& fs, const platform::FolderTreeFile& file,
             Entry& entry, Output& out, ZipSummary& summary) {
  std::unique_ptr<platform::File> in;
  try {
    in = fs.Open(file.path, platform::OpenMode::kReadShared);
  } catch (const platform::EStreamError&) {
    throw EBadInput(file.path + ": cannot be read");
  }
  // Taken before the header is written, because the central directory points at the local header,
  // not the data.
  entry.offset = static_cast<uint32_t>(out.position());
  // An empty file is stored rather than deflated, so its data is zero bytes long.
  entry.method = file.size == 0 ? 0 : 8;
  out.Write(LocalHeader(entry));
  const int64_t data_start = out.position();

  Deflater deflater;
  z_stream& z = deflater.stream();
  std::vector<uint8_t> input(kPiece), output(kPiece);
  uLong crc = crc32(0, nullptr, 0);
  int64_t size = 0;
  bool end = false;
  while (!end) {
    const std::size_t got = in->Read(input.data(), input.size());
    // A short read marks the end; a file whose size is a multiple of kPiece needs one more read of
    // zero bytes, which then finishes the stream with no input.
    end = got < input.size();
    crc = crc32(crc, input.data(), static_cast<uInt>(got));
    size += static_cast<int64_t>(got);
    if (size > kZipLimit) {
      throw EBadInput(file.path +
                      ": 4 GB or more, too large for a setup "
                      "program");
    }
    // A file listed as empty is stored with no data; if bytes are read now, the file is refused.
    if (entry.method == 0) {
      if (got != 0) {
        throw EBadInput(file.path + ": changed while it was being zipped");
      }
      break;
    }
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(got);
    int status;
    // Drains deflate while its output buffer comes back full; on the last piece it also keeps
    // going until Z_STREAM_END so every pending byte reaches the archive.
    do {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      status = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) {
        throw platform::Exception("zlib: deflate failed");
      }
      out.Write(output.data(), output.size() - z.avail_out);
    } while (z.avail_out == 0 || (end && status != Z_STREAM_END));
  }
  entry.crc = static_cast<uint32_t>(crc);
  entry.size = static_cast<uint32_t>(size);
  entry.packed = static_cast<uint32_t>(out.position() - data_start);
  // The name is unchanged, so the rebuilt header is exactly as long as the one it replaces.
  out.PatchAt(entry.offset, LocalHeader(entry));
  ++summary.files;
  summary.bytes_in += size;
}

}  // namespace

uint32_t DosStampOf(int64_t utc_seconds) {
  constexpr int64_t k1980 = 315532800;   // 1980-01-01 00:00:00 UTC
  constexpr int64_t k2108 = 4354819200;  // 2108-01-01 00:00:00 UTC
  // k2108 - 2 keeps the latest stamp within 2107, whose year offset 127 is the largest seven bits
  // hold.
  utc_seconds = std::clamp<int64_t>(utc_seconds, k1980, k2108 - 2);
  const int64_t days = utc_seconds / 86400;
  const int64_t seconds = utc_seconds % 86400;
  // Days since 1970 to a civil date (the proleptic Gregorian calendar).
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Example: 315532800 gives 1980-01-01, so date = 0 << 9 | 1 << 5 | 1 = 33 and, at midnight, the
  // stamp is 0x00210000.
  const int64_t date = (year - 1980) << 9 | month << 5 | day;
  // Seconds are stored halved, odd ones rounded down: 13:45:31 gives 13 << 11 | 45 << 5 | 15 =
  // 28079.
  const int64_t time =
      (seconds / 3600) << 11 | (seconds / 60 % 60) << 5 | (seconds % 60) / 2;
  return static_cast<uint32_t>(date << 16 | time);
}

ZipSummary ZipFolder(platform::FileSystem& fs,
                     std::vector<platform::FolderTreeFile> files,
                     const std::string& zip_path) {
  // The end record stores the entry count in 16 bits.
  if (files.size() > 0xFFFF) {
    throw EBadInput("more than 65535 files, too many for a setup program");
  }
  // Sorting fixes the entry order whatever order the files were listed in.
  std::sort(
      files.begin(), files.end(),
      [](const platform::FolderTreeFile& a, const platform::FolderTreeFile& b) {
        return a.relative < b.relative;
      });
  Output out(fs.Create(zip_path), zip_path);
  ZipSummary summary;
  std::vector<Entry> entries(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string name;
    try {
      name = AnsiToOem(files[i].relative);
    } catch (const platform::Exception& e) {
      throw EBadInput(files[i].path + ": " + e.what());
    }
    // Zip names use '/' between components.
    std::replace(name.begin(), name.end(), '\\', '/');
    entries[i].stored_name = name;
    entries[i].stamp = DosStampOf(files[i].modified);
    AddFile(fs, files[i], entries[i], out, summary);
  }

  // The central directory repeats each entry's fields plus its local header's offset, in the same
  // sorted order.
  const int64_t directory_start = out.position();
  for (const Entry& e : entries) {
    Bytes b;
    b.U32(0x02014b50);
    b.U16(kVersion20);
    b.U16(kVersion20);
    b.U16(0);
    b.U16(e.method);
    b.U32(e.stamp);
    b.U32(e.crc);
    b.U32(e.packed);
    b.U32(e.size);
    b.U16(static_cast<uint32_t>(e.stored_name.size()));
    b.U16(0);  // extra field
    b.U16(0);  // comment
    b.U16(0);  // disk
    b.U16(0);  // internal attributes
    // External attributes hold only the archive bit, the same for every file.
    b.U32(kArchiveAttribute);
    b.U32(e.offset);
    b.Text(e.stored_name);
    out.Write(b);
  }
  const int64_t directory_size = out.position() - directory_start;
  Bytes end;
  // The end record: disk numbers 0, the entry count on this disk and in all, the directory's size
  // and offset, and no comment.
  end.U32(0x06054b50);
  end.U16(0);
  end.U16(0);
  end.U16(static_cast<uint32_t>(entries.size()));
  end.U16(static_cast<uint32_t>(entries.size()));
  end.U32(static_cast<uint32_t>(directory_size));
  end.U32(static_cast<uint32_t>(directory_start));
  end.U16(0);
  out.Write(end);
  summary.bytes_out = out.position();
  return summary;
}

}  // namespace mksetup
