#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace zipx {

// A piece of a byte-split volume set is missing; the message names it.
class EMissingVolume : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "PK\7\8" opens the first part of a set the archiver split itself, "PK00"
// one that ended up fitting in one part: such parts are archives of their
// own, read part by part, not one run of bytes.
bool BeginsWithSpanningMarker(platform::FileSystem& files,
                              const std::string& path);

// The pieces, in order, of the byte-split volume set `archive` belongs to:
// a zip archive cut into NAME.001, NAME.002, ... (or NAME.00, NAME.01, ...
// as split -d numbers them), read back as the concatenation of the pieces.
// Empty when `archive` is no such piece: its extension is not a number, or
// the set's first piece begins with a spanning marker, which makes it the
// first part of a multi-part set whose parts are archives of their own.
// Throws EMissingVolume, naming the first missing piece, when a piece is
// missing in front of one that exists.
std::vector<std::string> FindVolumePieces(platform::FileSystem& files,
                                          const std::string& archive);

// The pieces as one read-only file. Only one piece is open at a time.
class VolumeSetFile : public platform::File {
 public:
  // Opens every piece once to learn its size; `mode` is the reader's.
  VolumeSetFile(platform::FileSystem& files, std::vector<std::string> pieces,
                platform::OpenMode mode);

  std::size_t Read(void* dest, std::size_t count) override;
  std::size_t Write(const void* src, std::size_t count) override;
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // The last piece's: the set is whole only once it is written.
  uint32_t GetDosStamp() override { return stamp_; }
  void SetDosStamp(uint32_t) override {}

 private:
  platform::FileSystem& files_;
  std::vector<std::string> pieces_;
  platform::OpenMode mode_;
  std::vector<int64_t> starts_;  // offset of each piece in the whole
  int64_t size_ = 0;
  uint32_t stamp_ = 0;
  int64_t position_ = 0;
  std::unique_ptr<platform::File> open_;
  std::size_t open_index_ = 0;
  int64_t open_position_ = 0;  // within the open piece
};

// The files as the reader sees them when the archive named on the command
// line is a piece of a byte-split set: that name opens the whole set;
// everything else is the underlying file system's.
class VolumeSetFileSystem : public platform::ForwardingFileSystem {
 public:
  // Throws EMissingVolume (FindVolumePieces).
  VolumeSetFileSystem(platform::FileSystem& files, const std::string& archive);

  bool IsVolumeSet() const { return !pieces_.empty(); }
  // The set's last piece found; empty when the archive is no volume set.
  std::string LastPiece() const {
    return pieces_.empty() ? std::string() : pieces_.back();
  }

  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override;

 private:
  std::string archive_;
  std::vector<std::string> pieces_;
};

}  // namespace zipx
