#include "unzip/entry_source.h"

#include <algorithm>

#include "platform/errors.h"
#include "unzip/errors.h"
#include "unzip/zip_reader.h"

namespace unzip {

uint64_t EntrySource::Remaining() const {
  return reader_.current_entry_->compressed_size;
}

uint32_t EntrySource::ReadEntryData(uint8_t* dest, uint32_t max) {
  ZipReader& r = reader_;
  if (r.do_process_messages_) r.ui_.ProcessMessages();
  ZipHeaderInfo& entry = *r.current_entry_;
  const auto len =
      static_cast<uint32_t>(std::min<uint64_t>(entry.compressed_size, max));
  entry.compressed_size -= len;
  std::size_t got = r.zip_stream_->Read(dest, len);
  while (got < len) {
    // Entry data may run on into the next part file of a multi-part set; the
    // part holding the end record is the last, so nothing follows it.
    if (r.end_central_->this_disk == 0 ||
        r.current_part_ + 1 >= r.part_count_) {
      throw EFatalUnzipError("Premature end of file reached");
    }
    BufferStream& next = r.OpenPart(r.current_part_ + 2);
    got += next.Read(dest + got, len - got);
  }
  if (entry.Encrypted()) r.keys_.DecipherBuffer(dest, len);
  return len;
}

void OutputFileStream::Finish() {
  if (!FlushBuffer() || write_failed_) {
    throw platform::EStreamError("Stream write error");
  }
}

bool OutputFileStream::FlushBuffer() {
  const bool complete = FileBufferStream::FlushBuffer();
  if (!complete) write_failed_ = true;
  return complete;
}

void FileEntryOutput::Write(const uint8_t* data, uint32_t count) {
  const std::size_t taken = file_.BufferStream::Write(data, count);
  position_ += static_cast<int64_t>(taken);
  // A flush inside Write that falls short drops bytes even when every byte
  // was taken into the buffer, so the stream's own record decides.
  if (taken != count || file_.write_failed()) {
    throw platform::EStreamError("Stream write error");
  }
}

void FileEntryOutput::BlockWritten(uint32_t count) {
  reader_.ReportProgress(position_, count);
}

}  // namespace unzip
