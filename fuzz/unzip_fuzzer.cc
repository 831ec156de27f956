// Extracts an arbitrary archive into a scratch folder, as `zipx x` does.
// The first byte of the input chooses the settings (recreated folders, a
// password, a sort order, patterns instead of DoAll, replacing read-only
// files); the rest is the archive. Nothing prompts: existing files are always
// replaced and every dialog is cancelled. The output of a run is bounded: a
// run whose entries claim more than 4 MiB in all is stopped before it
// starts, and no entry may write past its own claim.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "platform/user_interface.h"
#include "unzip/zip_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxRunBytes = int64_t{4} << 20;

// One scratch folder per process: the archive beside an output folder that
// is emptied after every input.
class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    root_ =
        fs::temp_directory_path() /
        ("unzip_fuzzer-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(root_);
    archive_ = (root_ / "input.zip").string();
    output_ = (root_ / "out").string();
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& archive() const { return archive_; }
  const std::string& output() const { return output_; }
  void ClearOutput() const {
    std::error_code ignored;
    // Extracted files may have been made read-only, their folder never is.
    fs::remove_all(output_, ignored);
  }

 private:
  fs::path root_;
  std::string archive_;
  std::string output_;
};

const Scratch& TheScratch() {
  static const Scratch scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  const Scratch& scratch = TheScratch();
  fuzz_support::WriteInput(scratch.archive(), data + 1, size - 1);

  platform::NoUserInterface ui;
  unzip::ZipReader reader(platform::SystemFileSystem(), ui);
  try {
    reader.SetZipName(scratch.archive());
    reader.SetDestDir(scratch.output());
    reader.SetOverwriteMode(unzip::UZOverwriteMode::Always);
    reader.SetRecreateDirs((settings & 1) != 0);
    if (settings & 2) reader.SetPassword("secret");
    if (settings & 4) reader.SetSortMode(unzip::ZipSortMode::ByName);
    if (settings & 8) {
      reader.SetFilesList({"*.*", "*<a-m>", "<!x>*"});
    } else {
      reader.SetDoAll(true);
    }
    reader.SetReplaceReadOnly((settings & 16) != 0);
    if (settings & 32) {
      reader.SetIncompleteZipMode(unzip::IncompleteZipMode::izAssumeBad);
    }
    // Parts of a multi-part set are never there.
    reader.OnGetNextDisk = [](int, std::string& name) { name.clear(); };
    reader.OnStartUnZipInfo = [](int, int64_t total_bytes, bool& stop_now) {
      if (total_bytes > kMaxRunBytes) stop_now = true;
    };
    reader.UnZip();
  } catch (const std::exception&) {
    // Every failure of a hostile archive is an exception with a message.
  }
  scratch.ClearOutput();
  return 0;
}
