#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace unzip {

// Every buffered stream of the reader uses this one size.
inline constexpr std::size_t kStreamBufferSize = 8192;

// A byte stream buffered through one 8192-byte block. A stream is used either
// for reading (the buffer holds bytes read ahead) or for writing (the buffer
// holds bytes not yet written); the logical position is the underlying
// stream's position corrected by what the buffer holds.
class BufferStream {
 public:
  // The underlying stream is not owned and must outlive this object.
  explicit BufferStream(platform::File& stream);
  BufferStream(const BufferStream&) = delete;
  BufferStream& operator=(const BufferStream&) = delete;
  // Writes pending output; a short write then goes unreported.
  virtual ~BufferStream();

  // Bytes delivered; fewer than asked only at the end of the data.
  std::size_t Read(void* dest, std::size_t count);
  // Bytes taken into the buffer (a failed flush stops the copy early).
  std::size_t Write(const void* src, std::size_t count);
  // origin 0 from the beginning, 1 from the current position, 2 from the end
  // (the offset's sign is then ignored); returns the new logical position.
  // Raises platform::Exception for another origin or a failed flush.
  int64_t Seek(int64_t offset, int origin);
  int64_t Position() { return Seek(0, 1); }
  void SetPosition(int64_t position) { Seek(position, 0); }
  // Seeks to the end and back, so a read-ahead buffer is dropped.
  int64_t Size();

  enum class State : uint8_t { kIdle = 0, kReading = 1, kWriting = 2 };
  State state() const { return state_; }

 protected:
  // Reads up to a buffer's worth; false when nothing came.
  virtual bool FillBuffer();
  // Writes the bytes before the cursor; false on a short write.
  virtual bool FlushBuffer();
  // For a descendant whose members go away before this base: writes pending
  // output while the underlying stream still exists.
  void FlushPending();

 private:
  int64_t LogicalPosition();

  platform::File& stream_;
  std::unique_ptr<uint8_t[]> buffer_;
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
  std::size_t cursor_ = kUnset;  // offset into buffer_, or kUnset
  std::size_t end_ = 0;          // one past the last valid byte
  State state_ = State::kIdle;
  // The underlying stream's position, kept here so that asking for the
  // logical position costs no call to the system.
  int64_t underlying_ = 0;
};

// A buffered stream on a file it opens and owns.
class FileBufferStream : public BufferStream {
 public:
  // Raises platform::EFOpenError / EFCreateError when the file cannot be
  // opened.
  FileBufferStream(platform::FileSystem& file_system, const std::string& name,
                   platform::OpenMode mode);
  // On a file opened already.
  explicit FileBufferStream(std::unique_ptr<platform::File> file);
  ~FileBufferStream() override;

  // The file's last-write stamp in DOS form.
  uint32_t DosStamp() { return file_->GetDosStamp(); }
  platform::File& file() { return *file_; }

 private:
  std::unique_ptr<platform::File> file_;
};

}  // namespace unzip
