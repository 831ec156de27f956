// Reads the directory of an arbitrary file and lists it, as `zipx l` does.
// The input is written to a scratch file because the reader works on files;
// the sort mode, the incomplete-archive mode and the file's extension vary
// with the input's size, so every sort order, the rebuild from local headers
// and the self-extractor's scan offset get exercised.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/user_interface.h"
#include "unzip/zip_reader.h"
#include "zipx/listing.h"

namespace {

// One scratch file per process, removed when the process ends.
class ScratchFile {
 public:
  ScratchFile() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path() /
                      ("zip_directory_fuzzer-" + std::to_string(rd()));
    zip_ = base.string() + ".zip";
    exe_ = base.string() + ".EXE";
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(zip_, ignored);
    std::filesystem::remove(exe_, ignored);
  }
  const std::string& path(bool exe) const { return exe ? exe_ : zip_; }

 private:
  std::string zip_;
  std::string exe_;
};

const std::string& ScratchPath(bool exe) {
  static const ScratchFile scratch;
  return scratch.path(exe);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = ScratchPath((size / 16) % 2 == 1);
  fuzz_support::WriteInput(path, data, size);
  platform::NoUserInterface ui;
  unzip::ZipReader reader(platform::SystemFileSystem(), ui);
  reader.SetSortMode(static_cast<unzip::ZipSortMode>(size % 8));
  reader.SetIncompleteZipMode(
      static_cast<unzip::IncompleteZipMode>((size / 8) % 2));
  try {
    reader.SetZipName(path);
    reader.ReadZip();
    const std::string listing = zipx::FormatListing(reader, size % 2 == 0);
    for (int i = 0; i < reader.Count(); ++i) reader.Filename(i);
    (void)listing;
  } catch (const platform::Exception&) {
    // The reader's own failures: what it must do with bad input.
  }
  return 0;
}
