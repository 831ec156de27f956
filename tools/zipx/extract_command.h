#pragma once

#include <string>

#include "platform/file_system.h"
#include "unzip/zip_reader.h"

namespace zipx {

// What one extraction run did, entry by entry, as zipx x and zipx t report
// it: a line on standard output for every entry that did not come out
// cleanly, then a summary.
class RunReport {
 public:
  // Binds the reader's skip, CRC and completion hooks; `command` prefixes
  // every line ("zipx x").
  RunReport(unzip::ZipReader& reader, std::string command);

  // Prints the summary and returns the exit status: 0 when every entry came
  // out cleanly or was kept by the user's own choice, 1 otherwise.
  int Finish(const char* done_word);

  int failures() const { return failures_; }

 private:
  void Line(const std::string& name, const std::string& what);

  unzip::ZipReader& reader_;
  std::string command_;
  int extracted_ = 0;
  int kept_ = 0;      // existing files not replaced, as the user chose
  int failures_ = 0;  // skipped for another reason, or failed
};

// Part files of a multi-part set, for the reader's OnGetNextDisk: the last
// part is the archive named on the command line (it holds the end record);
// the others are found as the default handler names them (name.001,
// name.002, ...) or, failing that, as zip -s names them (name.z01, ...).
void UsePartFiles(unzip::ZipReader& reader, platform::FileSystem& files,
                  const std::string& archive);

}  // namespace zipx
