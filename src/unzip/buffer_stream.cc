/*
 * Buffers reads and writes to a platform::File through one buffer of kStreamBufferSize bytes,
 * which holds either read-ahead or pending output, as state_ records. underlying_ follows the
 * file's own position, and LogicalPosition derives the caller's position from it, cursor_ and
 * end_. Switching direction settles the buffer first: a read flushes pending output, and a write
 * seeks the file back over unread read-ahead. Seek and Size work on logical positions, and
 * FileBufferStream also owns the file it opens.
 */
#include "unzip/buffer_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "unzip/string_table.h"

namespace unzip {

BufferStream::BufferStream(platform::File& stream)
    : stream_(stream),
      buffer_(std::make_unique<uint8_t[]>(kStreamBufferSize)) {}

BufferStream::~BufferStream() { FlushPending(); }

void BufferStream::FlushPending() {
  if (state_ != State::kWriting) return;
  try {
    FlushBuffer();
  } catch (...) {
    // Nothing can be reported from a destructor; the output file simply lacks
    // the bytes, as with any short write.
  }
}

// A zero-byte read means end of file and leaves the stream idle with an empty buffer, so Read
// stops.
bool BufferStream::FillBuffer() {
  const std::size_t got = stream_.Read(buffer_.get(), kStreamBufferSize);
  underlying_ += static_cast<int64_t>(got);
  cursor_ = 0;
  end_ = got;
  state_ = got > 0 ? State::kReading : State::kIdle;
  return got > 0;
}

bool BufferStream::FlushBuffer() {
  // After a Seek, cursor_ is kUnset, which counts as nothing pending.
  const std::size_t pending = cursor_ == kUnset ? 0 : cursor_;
  const std::size_t written =
      pending > 0 ? stream_.Write(buffer_.get(), pending) : 0;
  underlying_ += static_cast<int64_t>(written);
  cursor_ = 0;
  state_ = State::kIdle;
  // A short write is reported as false; the unwritten bytes are dropped all the same.
  return written == pending;
}

// Example: a fill of 4096 bytes leaves underlying_ at 4096, and with cursor_ at 100 the caller
// stands at 4096 - (4096 - 100) = 100.
int64_t BufferStream::LogicalPosition() {
  const int64_t underlying = underlying_;
  switch (state_) {
    case State::kReading:
      return underlying - static_cast<int64_t>(end_ - cursor_);
    case State::kWriting:
      return underlying + static_cast<int64_t>(cursor_);
    case State::kIdle:
      break;
  }
  return underlying;
}

std::size_t BufferStream::Read(void* dest, std::size_t count) {
  if (state_ != State::kReading) {
    // Pending output goes out first, so the bytes read are the file's.
    if (state_ == State::kWriting) FlushBuffer();
    // With cursor_ equal to end_, the loop's first pass refills the buffer.
    cursor_ = 0;
    end_ = 0;
  }
  auto* out = static_cast<uint8_t*>(dest);
  std::size_t total = 0;
  while (count > 0) {
    if (cursor_ == end_ && !FillBuffer()) break;
    const std::size_t n = std::min(end_ - cursor_, count);
    std::memcpy(out, buffer_.get() + cursor_, n);
    cursor_ += n;
    out += n;
    total += n;
    count -= n;
  }
  return total;
}

std::size_t BufferStream::Write(const void* src, std::size_t count) {
  if (state_ != State::kWriting) {
    if (state_ == State::kReading) {
      // Bytes read ahead are dropped: the file is written at the logical
      // position, not at the end of the read-ahead.
      underlying_ =
          stream_.Seek(LogicalPosition(), platform::SeekOrigin::kBegin);
      state_ = State::kIdle;
    }
    cursor_ = 0;
    // While writing, end_ marks the buffer's capacity rather than the end of valid data.
    end_ = kStreamBufferSize;
  }
  const auto* in = static_cast<const uint8_t*>(src);
  std::size_t total = 0;
  while (count > 0) {
    const std::size_t n = std::min(end_ - cursor_, count);
    std::memcpy(buffer_.get() + cursor_, in, n);
    cursor_ += n;
    in += n;
    total += n;
    count -= n;
    // A full buffer goes out at once; after a short write the loop stops, though total already
    // counts the copied bytes.
    if (cursor_ == end_) {
      state_ = State::kWriting;
      if (!FlushBuffer()) break;
    }
  }
  // FlushBuffer leaves the state idle, so bytes still in the buffer need kWriting set again.
  if (cursor_ != 0) state_ = State::kWriting;
  return total;
}

int64_t BufferStream::Seek(int64_t offset, int origin) {
  const int64_t current = LogicalPosition();
  int64_t target = 0;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      // Modular arithmetic: an absurd offset gives a position the file
      // refuses, not an overflow.
      target = static_cast<int64_t>(static_cast<uint64_t>(current) +
                                    static_cast<uint64_t>(offset));
      break;
    case 2: {
      // Pending output may reach past the file's current end, so the logical position can exceed
      // the file's size. Example: a size of 1000 and an offset of -10 give a target of 990.
      const int64_t size = std::max(stream_.Size(), current);
      const uint64_t magnitude = offset < 0 ? 0 - static_cast<uint64_t>(offset)
                                            : static_cast<uint64_t>(offset);
      target = static_cast<int64_t>(static_cast<uint64_t>(size) - magnitude);
      break;
    }
    default:
      throw platform::Exception(FormatStr(kSInvalidSeekOrigin, origin));
  }
  // Seeking to the current position keeps the buffer as it is, which lets Size query the position
  // cheaply.
  if (target == current) return target;
  if (state_ == State::kWriting && !FlushBuffer()) {
    throw platform::Exception(LoadStr(kSSeekError));
  }
  underlying_ = stream_.Seek(target, platform::SeekOrigin::kBegin);
  cursor_ = kUnset;
  end_ = 0;
  state_ = State::kIdle;
  return target;
}

int64_t BufferStream::Size() {
  // Seek(0, 1) reports the position without moving it.
  const int64_t position = Seek(0, 1);
  const int64_t size = Seek(0, 2);
  Seek(position, 0);
  return size;
}

FileBufferStream::FileBufferStream(platform::FileSystem& file_system,
                                   const std::string& name,
                                   platform::OpenMode mode)
    : FileBufferStream(mode == platform::OpenMode::kCreate
                           ? file_system.Create(name)
                           : file_system.Open(name, mode)) {}

// The base class gets the reference while the parameter still owns the file, because base classes
// are initialized before file_.
FileBufferStream::FileBufferStream(std::unique_ptr<platform::File> file)
    : BufferStream(*file), file_(std::move(file)) {}

// file_ is destroyed before the base destructor runs, so pending output must be flushed here. The
// base class's own flush then finds the stream idle.
FileBufferStream::~FileBufferStream() { FlushPending(); }

}  // namespace unzip
