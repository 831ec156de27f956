/*
 * Builds a setup program from a product description, the product's files and a stub executable,
 * and parses the tool's command line. RunMksetup checks the arguments, then Run::Make works
 * through the steps in order. It parses the description and loads and checks the stub through
 * PeImage. It zips a folder or checks a ready zip, then enciphers the archive into a payload.
 * Finally it replaces the stub's payload, product values, version and picture resources and writes
 * the new image. Intermediate data live in ScratchFiles beside the output, whose destructor
 * deletes them, and the output itself changes only through the final ReplaceFile.
 */
#include "mksetup/mksetup.h"

#include <algorithm>
#include <memory>

#include "cipher/gost_cipher.h"
#include "install/payload.h"
#include "install/product_values.h"
#include "mksetup/description.h"
#include "mksetup/errors.h"
#include "mksetup/folder_zip.h"
#include "mksetup/install_names.h"
#include "mksetup/pe_resources.h"
#include "mksetup/pictures.h"
#include "mksetup/version_info.h"
#include "mksetup/zip_check.h"
#include "platform/folder_tree.h"

namespace mksetup {
namespace {

constexpr char kHelp[] =
    "Usage: mksetup PRODUCT.ini FILES -o SETUP.exe --stub STUB.exe\n"
    "       mksetup --help\n"
    "\n"
    "Makes a setup program for a product: the stub (a generic setup program)\n"
    "with the product's values, version resource, pictures and files as its\n"
    "payload. FILES is a folder, zipped here the same way every time, or a\n"
    "ready .zip archive, checked first with the setup program's own reader.\n"
    "The same inputs give the same bytes.\n"
    "\n"
    "Options:\n"
    "  -o FILE       the setup program to write (replaced when it exists)\n"
    "  --stub FILE   the stub to start from\n"
    "  --help        show this text\n"
    "\n"
    "Exit status:\n"
    "  0  written\n"
    "  1  the setup program could not be written\n"
    "  2  usage error\n"
    "  3  bad input: the description, the product's files or the stub; the\n"
    "     message names the file (and the line)\n";

// Most a payload may be: the program holding it must stay well inside a
// 32-bit process's 2 GB.
constexpr int64_t kPayloadLimit = 0x70000000;

// The tool's scratch files, next to the output so the last step is a rename
// on one volume; removed however the run ends.
class ScratchFiles {
 public:
  // Each name is the output path plus a suffix. For example, setup.exe gives
  // setup.exe.mksetup-zip, setup.exe.mksetup-payload and setup.exe.mksetup-exe.
  ScratchFiles(platform::FileSystem& fs, const std::string& output)
      : fs_(fs),
        zip(output + ".mksetup-zip"),
        payload(output + ".mksetup-payload"),
        program(output + ".mksetup-exe") {}
  // Runs on a normal return and while an exception unwinds alike. A name is deleted only when
  // GetAttributes does not report -1 (absent), so a step that never created its file leaves
  // nothing to do here.
  ~ScratchFiles() {
    for (const std::string* name : {&zip, &payload, &program}) {
      if (fs_.GetAttributes(*name) != -1) fs_.DeleteFile(*name);
    }
  }
  // A copy would give two destructors the same files to delete.
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

 private:
  // Held by reference, so the file system must outlive this object.
  platform::FileSystem& fs_;

 public:
  const std::string zip;
  const std::string payload;
  const std::string program;
};

// Copies byte for byte, with no terminator added.
std::vector<uint8_t> AsBytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::string Quad(const std::array<uint16_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
         std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// The suffix after kStubMark is compared whole with the decimal version. With version 1,
// "...product values 1" passes, while "...product values 10" or a trailing newline fails. A
// missing resource becomes an empty text, which fails the prefix test. Find returns the first
// CUSTOM/MKSETUP resource of any language.
void CheckStub(const PeImage& stub, const std::string& file) {
  const Resource* mark =
      stub.Find(ResourceId::Name("CUSTOM"), ResourceId::Name("MKSETUP"));
  const std::string text =
      mark == nullptr ? std::string()
                      : std::string(mark->data.begin(), mark->data.end());
  const std::string prefix = kStubMark;
  if (text.compare(0, prefix.size(), prefix) != 0) {
    throw EBadInput(file +
                    ": not a mksetup stub (no MKSETUP resource of type CUSTOM "
                    "with its mark)");
  }
  const std::string version = text.substr(prefix.size());
  if (version != std::to_string(install::kProductValuesVersion)) {
    throw EBadInput(file + ": a stub reading product values version " +
                    version + "; this mksetup writes version " +
                    std::to_string(install::kProductValuesVersion));
  }
}

struct Options {
  std::string description;
  std::string files;
  std::string output;
  std::string stub;
};

// Make either writes the output and one summary line to out_, or throws. If it throws, the
// ScratchFiles it created remove their files during unwinding.
class Run {
 public:
  Run(platform::FileSystem& fs, std::ostream& out) : fs_(fs), out_(out) {}

  void Make(const Options& o) {
    // The description is parsed before the stub is read, so a bad description is reported first.
    const Description d =
        ParseDescription(ReadWholeFile(fs_, o.description), o.description, fs_);
    const install::ProductValues& v = d.values;
    PeImage stub(AsBytes(ReadWholeFile(fs_, o.stub)), o.stub);
    CheckStub(stub, o.stub);
    // The pictures are read before the long part of the run.
    const std::string icon = d.icon.empty() ? "" : ReadWholeFile(fs_, d.icon);
    const std::string side =
        d.side_picture.empty() ? "" : ReadWholeFile(fs_, d.side_picture);

    // Created after all the cheap reads. From here on, every way out of Make removes the scratch
    // files.
    ScratchFiles scratch(fs_, o.output);
    std::string archive = o.files;
    std::string summary;
    const int32_t attributes = fs_.GetAttributes(o.files);
    if (attributes == -1) throw EBadInput(o.files + ": no such file or folder");
    if ((attributes & platform::kAttrDirectory) != 0) {
      std::vector<platform::FolderTreeFile> files;
      // Platform errors from listing are rewrapped with the folder name so they exit with 3 rather
      // than 1. An EBadInput is rethrown as is, keeping its own message.
      try {
        files = platform::ListFolderTree(o.files);
      } catch (const EBadInput&) {
        throw;
      } catch (const platform::Exception& e) {
        throw EBadInput(o.files + ": " + e.what());
      }
      // An empty folder is refused here, before any archive is written.
      if (files.empty()) throw EBadInput(o.files + ": holds no file");
      std::vector<std::string> paths;
      for (const auto& f : files) paths.push_back(f.relative);
      // In the archive's order, so a message names the same pair on every
      // system.
      std::sort(paths.begin(), paths.end());
      // CheckInstallNames sees the sorted copy, while ZipFolder takes the listing itself, moved,
      // so files is not used after this call.
      CheckInstallNames(paths, v.folders, o.files);
      const ZipSummary zipped = ZipFolder(fs_, std::move(files), scratch.zip);
      archive = scratch.zip;
      summary = std::to_string(zipped.files) + " files, " +
                std::to_string(zipped.bytes_in) + " bytes zipped to " +
                std::to_string(zipped.bytes_out);
    } else {
      // A ready zip is enciphered straight from o.files. The summary counts the entries
      // CheckReadyZip returns.
      summary = std::to_string(CheckReadyZip(fs_, o.files, v.folders).size()) +
                " files checked";
    }

    cipher::GostCipher gost;
    // The outcome flags separate the two sides. An archive that cannot be opened is bad input
    // (exit 3). A payload that cannot be created, a write error, or a read shorter than
    // archive_size is a failure (exit 1).
    const install::EncipherOutcome enciphered = install::EncipherArchiveFile(
        fs_, archive, scratch.payload, gost, v.key);
    if (!enciphered.archive_opened)
      throw EBadInput(archive + ": cannot be read");
    if (!enciphered.payload_created || enciphered.write_failed ||
        enciphered.bytes_read != enciphered.archive_size) {
      throw platform::Exception(scratch.payload + ": write failed");
    }
    // Checked on the figure the message reports. An archive of 0x6FFFFFF9 bytes gives 0x70000001,
    // which is over kPayloadLimit and refused.
    if (enciphered.archive_size + 8 > kPayloadLimit) {
      throw EBadInput(o.files + ": the payload would be " +
                      std::to_string(enciphered.archive_size + 8) +
                      " bytes, too large for a resource (at most " +
                      std::to_string(kPayloadLimit) + ")");
    }
    // The whole payload is held in memory and copied into a resource, which is what kPayloadLimit
    // bounds.
    const std::string payload = ReadWholeFile(fs_, scratch.payload);

    const ResourceId custom = ResourceId::Name("CUSTOM");
    // Put alone replaces only an entry of the same language. Removing by type and name first drops
    // copies in any other language, so exactly one AUTO resource remains.
    stub.Remove(custom, ResourceId::Name("AUTO"));
    stub.Put({custom, ResourceId::Name("AUTO"), kLanguageRussian, 0,
              AsBytes(payload)});
    stub.Remove(custom, ResourceId::Name("PRODUCT"));
    stub.Put({custom, ResourceId::Name("PRODUCT"), kLanguageRussian, 0,
              install::EncodeProductValues(v)});
    // The same remove-then-put pattern leaves a single version resource, type kRtVersion and id 1.
    const std::array<uint16_t, 4> version = install::VersionNumbers(v.version);
    stub.Remove(ResourceId::Number(kRtVersion), ResourceId::Number(1));
    stub.Put(
        {ResourceId::Number(kRtVersion), ResourceId::Number(1),
         kLanguageRussian, 0,
         BuildVersionInfo(version, {{"CompanyName", v.maker},
                                    {"FileDescription", d.file_description},
                                    {"FileVersion", Quad(version)},
                                    {"InternalName", "install"},
                                    {"OriginalFilename", "install.exe"},
                                    {"ProductName", v.name},
                                    {"ProductVersion", Quad(version)}})});
    // An empty string, whether no picture was named or the file was empty, puts no icon group.
    if (!icon.empty()) {
      PutIconGroup(stub, ResourceId::Name("MAINICON"), kLanguageRussian,
                   AsBytes(icon), d.icon);
    }
    if (!side.empty()) {
      PutBitmap(stub, ResourceId::Name("SIDE"), kLanguageRussian, AsBytes(side),
                d.side_picture);
    }
    // Write returns the complete image; nothing has touched the output path yet.
    const std::vector<uint8_t> program = stub.Write();

    {
      // The inner scope destroys the File before ReplaceFile, so the scratch file is closed when
      // it is moved onto the output.
      const std::unique_ptr<platform::File> file = fs_.Create(scratch.program);
      if (file->Write(program.data(), program.size()) != program.size()) {
        throw platform::Exception(scratch.program +
                                  ": write failed (disk full?)");
      }
    }
    // Reached only after a full write. Any earlier throw leaves an existing output file as it was.
    platform::ReplaceFile(scratch.program, o.output);
    out_ << "mksetup: wrote " << o.output << " (" << program.size()
         << " bytes; " << summary << ")\n";
  }

 private:
  platform::FileSystem& fs_;
  std::ostream& out_;
};

}  // namespace

// Options are recognised until "--"; after it every word is an operand. A lone "-" counts as an
// operand because of the size check. For example, "-o s.exe --stub st.exe p.ini -- -files" gives
// the operands p.ini and -files.
int RunMksetup(const std::vector<std::string>& args, platform::FileSystem& fs,
               std::ostream& out, std::ostream& err) {
  const auto usage = [&](const std::string& problem) {
    err << "mksetup: " << problem << " (mksetup --help tells more)\n";
    return kExitUsage;
  };
  Options o;
  std::vector<std::string> operands;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help returns at once, so the words after it are not checked.
    if (!options_done && (arg == "--help" || arg == "-h")) {
      out << kHelp;
      return kExitOk;
    }
    // The next word is taken as the value even if it starts with '-'. For example, "-o --stub"
    // sets the output to "--stub".
    if (!options_done && (arg == "-o" || arg == "--stub")) {
      if (i + 1 == args.size()) return usage(arg + " needs a value");
      std::string& slot = arg == "-o" ? o.output : o.stub;
      if (!slot.empty()) return usage(arg + " is given twice");
      slot = args[++i];
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2) {
    return usage("wants the description file and the product's files, got " +
                 std::to_string(operands.size()) + " names");
  }
  o.description = operands[0];
  o.files = operands[1];
  if (o.output.empty()) return usage("no output file (-o SETUP.exe)");
  if (o.stub.empty()) return usage("no stub (--stub STUB.exe)");
  // Compared as strings. For example, -o p.ini with the description p.ini is refused before
  // anything is read.
  for (const std::string* input : {&o.description, &o.files, &o.stub}) {
    if (*input == o.output) {
      return usage("the output would replace an input: " + o.output);
    }
  }
  // Input errors map to exit 3 and any other std::exception to exit 1. By the time a catch runs,
  // Make's scratch files have already been deleted.
  try {
    Run(fs, out).Make(o);
    return kExitOk;
  } catch (const EBadInput& e) {
    err << "mksetup: " << e.what() << "\n";
    return kExitBadInput;
  } catch (const install::EBadProductValues& e) {
    err << "mksetup: " << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    err << "mksetup: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace mksetup
