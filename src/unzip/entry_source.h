#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "unzip/buffer_stream.h"
#include "unzip/decoders/decode_state.h"

namespace unzip {

class ZipReader;

// The compressed bytes of the reader's current entry, read from the archive
// stream. Its remaining count is the current entry's compressed size, lowered
// by every read. Before each read, pending window messages run (when the
// reader's DoProcessMessages is set); a single-part archive that ends early
// raises EFatalUnzipError "Premature end of file reached", a multi-part one
// goes on in the next part; an encrypted entry is deciphered as it is read.
class EntrySource : public EntryInput {
 public:
  explicit EntrySource(ZipReader& reader) : reader_(reader) {}
  uint64_t Remaining() const override;
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override;

 private:
  ZipReader& reader_;
};

// An extracted file, written through the 8192-byte buffer. Unlike the plain
// buffered stream it remembers a flush that wrote short (a full disk), so the
// caller can refuse to call the file extracted.
class OutputFileStream : public FileBufferStream {
 public:
  OutputFileStream(platform::FileSystem& file_system, const std::string& name)
      : FileBufferStream(file_system, name, platform::OpenMode::kCreate) {}
  // Writes what the buffer holds; raises platform::EStreamError "Stream write
  // error" when any write of this file fell short.
  void Finish();
  bool write_failed() const { return write_failed_; }

 protected:
  bool FlushBuffer() override;

 private:
  bool write_failed_ = false;
};

// Where the decoders put an entry's bytes: the output file, with the run's
// progress figures and hooks.
class FileEntryOutput : public EntryOutput {
 public:
  FileEntryOutput(ZipReader& reader, OutputFileStream& file)
      : reader_(reader), file_(file) {}
  // The file is new and written front to back, so its position is the count
  // of bytes taken.
  int64_t Position() override { return position_; }
  void Write(const uint8_t* data, uint32_t count) override;
  void BlockWritten(uint32_t count) override;

 private:
  ZipReader& reader_;
  OutputFileStream& file_;
  int64_t position_ = 0;
};

}  // namespace unzip
