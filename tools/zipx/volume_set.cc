#include "zipx/volume_set.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"

namespace zipx {
namespace {

// How far past the first missing piece the search for later pieces looks:
// a set with a hole is refused, and a hole of a few pieces is as likely as
// one of one.
constexpr int kGapProbe = 8;

std::string PieceName(const std::string& base, int number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return base + "." + digits;
}

bool IsFile(platform::FileSystem& files, const std::string& path) {
  const int32_t attributes = files.GetAttributes(path);
  return attributes != -1 && (attributes & platform::kAttrDirectory) == 0;
}

}  // namespace

bool BeginsWithSpanningMarker(platform::FileSystem& files,
                              const std::string& path) {
  try {
    const auto file = files.Open(path, platform::OpenMode::kReadShared);
    char head[4] = {};
    if (file->Read(head, sizeof head) != sizeof head) return false;
    return std::memcmp(head, "PK\x07\x08", 4) == 0 ||
           std::memcmp(head, "PK00", 4) == 0;
  } catch (const platform::EStreamError&) {
    return false;
  }
}

std::vector<std::string> FindVolumePieces(platform::FileSystem& files,
                                          const std::string& archive) {
  const std::size_t dot = archive.find_last_of('.');
  if (dot == std::string::npos) return {};
  const std::string digits = archive.substr(dot + 1);
  // Six digits are a million pieces; more would not fit the count below.
  if (digits.size() < 2 || digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  // A name that is not there is the reader's to report, as for any archive.
  if (!IsFile(files, archive)) return {};
  const std::string base = archive.substr(0, dot);
  const std::size_t width = digits.size();
  const int given = std::stoi(digits);
  // 7-Zip counts from 1, split -d from 0.
  const int first = IsFile(files, PieceName(base, 0, width)) ? 0 : 1;
  std::vector<std::string> pieces;
  int missing = first;
  while (IsFile(files, PieceName(base, missing, width))) {
    pieces.push_back(PieceName(base, missing, width));
    ++missing;
  }
  if (!pieces.empty() && BeginsWithSpanningMarker(files, pieces.front())) {
    return {};
  }
  // A lone numbered file (report.2024) is an archive of its own: a set
  // lacking its first piece still has others near the start.
  bool later_piece = !pieces.empty() && given > missing;
  for (int k = 1; k <= kGapProbe && !later_piece; ++k) {
    later_piece = IsFile(files, PieceName(base, missing + k, width));
  }
  if (later_piece) {
    throw EMissingVolume(
        "missing piece " + std::to_string(missing - first + 1) +
        " of the volume set: " + PieceName(base, missing, width));
  }
  return pieces;
}

VolumeSetFile::VolumeSetFile(platform::FileSystem& files,
                             std::vector<std::string> pieces,
                             platform::OpenMode mode)
    : files_(files), pieces_(std::move(pieces)), mode_(mode) {
  for (const std::string& piece : pieces_) {
    const auto file = files_.Open(piece, mode_);
    starts_.push_back(size_);
    size_ += file->Size();
    stamp_ = file->GetDosStamp();
  }
}

std::size_t VolumeSetFile::Read(void* dest, std::size_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  std::size_t total = 0;
  while (count > 0 && position_ < size_) {
    // The last piece starting at or before the position: empty pieces share
    // their start with the next one and are passed over.
    const auto index = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), position_) -
        starts_.begin() - 1);
    const int64_t piece_end =
        index + 1 < starts_.size() ? starts_[index + 1] : size_;
    if (!open_ || open_index_ != index) {
      open_.reset();
      open_ = files_.Open(pieces_[index], mode_);
      open_index_ = index;
      open_position_ = 0;
    }
    const int64_t within = position_ - starts_[index];
    if (open_position_ != within) {
      open_position_ = open_->Seek(within, platform::SeekOrigin::kBegin);
    }
    const auto wanted = static_cast<std::size_t>(
        std::min<int64_t>(static_cast<int64_t>(count), piece_end - position_));
    const std::size_t got = open_->Read(out, wanted);
    open_position_ += static_cast<int64_t>(got);
    position_ += static_cast<int64_t>(got);
    out += got;
    total += got;
    count -= got;
    // A piece shorter than it was when measured: the set ends here.
    if (got < wanted) break;
  }
  return total;
}

std::size_t VolumeSetFile::Write(const void*, std::size_t) { return 0; }

int64_t VolumeSetFile::Seek(int64_t offset, platform::SeekOrigin origin) {
  const int64_t base = origin == platform::SeekOrigin::kBegin     ? 0
                       : origin == platform::SeekOrigin::kCurrent ? position_
                                                                  : size_;
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > INT64_MAX - offset)) {
    throw platform::EStreamError("Stream seek error");
  }
  position_ = base + offset;
  return position_;
}

VolumeSetFileSystem::VolumeSetFileSystem(platform::FileSystem& files,
                                         const std::string& archive)
    : ForwardingFileSystem(files),
      archive_(archive),
      pieces_(FindVolumePieces(files, archive)) {}

std::unique_ptr<platform::File> VolumeSetFileSystem::Open(
    const std::string& path, platform::OpenMode mode) {
  const bool reading = mode == platform::OpenMode::kReadShared ||
                       mode == platform::OpenMode::kReadDenyWrite;
  if (IsVolumeSet() && reading && path == archive_) {
    return std::make_unique<VolumeSetFile>(inner_, pieces_, mode);
  }
  return inner_.Open(path, mode);
}

}  // namespace zipx
