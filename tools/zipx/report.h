#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "commands.h"
#include "unzip/zip_reader.h"
#include "zipx/progress.h"
#include "zipx/volume_set.h"

namespace zipx {

// "bzip2 (method 12) is not supported"; a method without a name is given by
// its number alone.
std::string UnsupportedMethodText(uint16_t method);

// Watches the reading of the directory for a rebuild from the local headers.
// Binds OnInCompleteZip: an archive without an end record (cut off) is
// rebuilt rather than refused, except for the first part of a multi-part set,
// which the reader cannot read alone.
class RebuildCheck {
 public:
  RebuildCheck(unzip::ZipReader& reader, VolumeSetFileSystem& files,
               std::string archive);

  // Once the directory is read: when it was rebuilt, says so on standard
  // error with what the end record announced and what was found. Returns
  // kExitWarning unless every announced entry was found, kExitOk otherwise.
  int Report(ToolContext& context, const std::string& command) const;

  // The text of that message; empty when the directory was read as stored.
  std::string Message() const;

 private:
  unzip::ZipReader& reader_;
  std::string last_piece_;  // of a volume set
  bool no_end_record_ = false;
};

// What one extraction run did, entry by entry, as zipx x and zipx t report
// it: a line on standard output for every entry that did not come out
// cleanly, then a summary; the rebuilt-directory message and the progress
// line on standard error.
class RunReport {
 public:
  // Binds the reader's hooks; `command` prefixes every line ("zipx x").
  RunReport(unzip::ZipReader& reader, VolumeSetFileSystem& files,
            const std::string& archive, ToolContext& context,
            ProgressLine& progress, std::string command);

  // Prints the summary and returns the exit status.
  int Finish(const char* done_word);
  // For an exception that ended the run: says what it was and returns the
  // exit status.
  int Fail(const std::exception& error);

 private:
  void Line(const std::string& name, const std::string& what);
  void Raise(int status) { status_ = status > status_ ? status : status_; }

  unzip::ZipReader& reader_;
  ToolContext& context_;
  ProgressLine& progress_;
  std::string command_;
  RebuildCheck rebuild_;
  int extracted_ = 0;
  int kept_ = 0;      // existing files not replaced, as the user chose
  int failures_ = 0;  // skipped for another reason, or failed
  int status_ = kExitOk;
};

}  // namespace zipx
