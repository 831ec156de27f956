/*
 * Parses the arguments into a command, its files and an optional key, then runs build, check or
 * open through a Tool that holds the file system and the two output streams. Build and Open hand
 * the cipher work to EncipherArchiveFile and DecipherPayloadFile and turn their outcome flags into
 * messages and exit codes, deleting any output left half done. Open runs the same key-check block
 * comparison as check before the archive is created. The key lives in a KeyHolder for the whole
 * run and is overwritten when RunMkpayload returns.
 */
#include "mkpayload/mkpayload.h"

#include <cstring>
#include <memory>
#include <optional>

#include "cipher/gost_cipher.h"
#include "cipher/secure_wipe.h"
#include "platform/errors.h"

namespace install {
namespace {

constexpr char kHelp[] =
    "Usage: mkpayload build [--key HEX] ARCHIVE PAYLOAD\n"
    "       mkpayload check [--key HEX] PAYLOAD\n"
    "       mkpayload open  [--key HEX] PAYLOAD ARCHIVE\n"
    "       mkpayload --help\n"
    "\n"
    "Makes and checks the enciphered payload of the setup program: an 8-byte\n"
    "key-check block followed by the GOST 28147-89 CBC ciphertext of a zip\n"
    "archive, exactly as long as the archive. Files are read and written in\n"
    "8192-byte pieces, so memory use does not grow with their size.\n"
    "\n"
    "Commands:\n"
    "  build   encipher ARCHIVE into PAYLOAD (created or overwritten)\n"
    "  check   compare the key-check block of PAYLOAD with the key\n"
    "  open    decipher PAYLOAD into ARCHIVE (created or overwritten) the way\n"
    "          the setup program does; ARCHIVE is not touched when the key\n"
    "          check fails\n"
    "\n"
    "Options:\n"
    "  --key HEX   the payload key, exactly 16 hex digits (8 bytes); without\n"
    "              it the product profile's key is used\n"
    "  --help      show this text\n"
    "\n"
    "Exit status:\n"
    "  0  done (check: the key-check block matches)\n"
    "  1  a file could not be opened, created, read or written\n"
    "  2  usage error\n"
    "  3  key check failed: another key, a damaged or foreign payload, or a\n"
    "     payload shorter than 8 bytes\n";

// Holds the key for one run and overwrites it when the run ends.
class KeyHolder {
 public:
  // The holder keeps its own copy, so --key overwrites only this copy and the caller's default key
  // is never changed.
  explicit KeyHolder(const PayloadKey& key) : key_(key) {}
  // Every return from RunMkpayload destroys the holder, so the key bytes are zeroed on usage
  // errors as well as after a command.
  ~KeyHolder() { cipher::SecureFill(key_.data(), key_.size(), 0); }
  // Copying is refused so that no second copy of the key can escape the wipe in the destructor.
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  PayloadKey& key() { return key_; }

 private:
  PayloadKey key_;
};

// Any character outside 0-9, a-f and A-F gives -1, which ParseKey takes as a reason to reject the
// whole key.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each pair of digits becomes one byte, high digit first: "A0" gives 10 * 16 + 0 = 160. A bad pair
// stops the loop with earlier bytes already written, but the caller then returns a usage error, so
// that mixed key is never used.
bool ParseKey(const std::string& hex, PayloadKey& key) {
  if (hex.size() != 2 * key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = HexDigit(hex[2 * i]);
    const int lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

struct Command {
  std::string name;
  std::vector<std::string> files;
  bool help = false;
};

class Tool {
 public:
  Tool(platform::FileSystem& fs, std::ostream& out, std::ostream& err)
      : fs_(fs), out_(out), err_(err) {}

  // Every usage problem leaves through here with one line on err and the usage exit code.
  int Usage(const std::string& problem) {
    err_ << "mkpayload: " << problem << " (mkpayload --help tells more)\n";
    return kExitUsage;
  }
  int Fail(const std::string& file, const std::string& cause, int code) {
    err_ << "mkpayload: " << file << ": " << cause << "\n";
    return code;
  }

  // The file services say only that an open failed; the attributes tell the
  // likely cause.
  int CannotOpen(const std::string& file) {
    // GetAttributes gives -1 when nothing exists at the path, which tells a missing file from a
    // folder or a locked file.
    const int32_t attributes = fs_.GetAttributes(file);
    if (attributes == -1)
      return Fail(file, "cannot open: no such file", kExitIoError);
    if ((attributes & platform::kAttrDirectory) != 0) {
      return Fail(file, "cannot open: it is a folder", kExitIoError);
    }
    return Fail(file, "cannot open: access denied or in use", kExitIoError);
  }
  int CannotCreate(const std::string& file) {
    const int32_t attributes = fs_.GetAttributes(file);
    // A missing path here is the expected case for a new output, so only an existing folder gets
    // its own message.
    if (attributes != -1 && (attributes & platform::kAttrDirectory) != 0) {
      return Fail(file, "cannot create: it is a folder", kExitIoError);
    }
    return Fail(file, "cannot create: missing folder, access denied or in use",
                kExitIoError);
  }

  int Build(const std::string& archive, const std::string& payload,
            const PayloadKey& key) {
    cipher::GostCipher gost;
    const EncipherOutcome r =
        EncipherArchiveFile(fs_, archive, payload, gost, key);
    // The checks follow the order in which the encipher step can stop: it opens the input, creates
    // the output and then reads and writes.
    if (!r.archive_opened) return CannotOpen(archive);
    if (!r.payload_created) return CannotCreate(payload);
    // A half-written payload would fail later in the setup program in a less
    // obvious way, so it goes.
    if (r.write_failed) {
      fs_.DeleteFile(payload);
      return Fail(payload, "write failed (disk full?)", kExitIoError);
    }
    // A read that stopped early leaves a payload shorter than the archive, so it is deleted just
    // as a failed write is.
    if (r.bytes_read != r.archive_size) {
      fs_.DeleteFile(payload);
      return Fail(archive,
                  "read failed after " + std::to_string(r.bytes_read) + " of " +
                      std::to_string(r.archive_size) + " bytes",
                  kExitIoError);
    }
    // The size shown adds the 8-byte key-check block to the ciphertext, which is as long as the
    // archive: a 1000-byte archive gives 1008 bytes.
    out_ << "mkpayload: wrote " << payload << " (" << 8 + r.bytes_read
         << " bytes)\n";
    return kExitOk;
  }

  // kExitOk when the key-check block matches; otherwise the exit code with
  // its message already written.
  int CheckBlock(const std::string& payload, const PayloadKey& key) {
    std::unique_ptr<platform::File> file;
    try {
      // Only a failed open is caught here; read errors reach the catch in RunMkpayload.
      file = fs_.Open(payload, platform::OpenMode::kReadShared);
    } catch (const platform::EStreamError&) {
      return CannotOpen(payload);
    }
    cipher::GostCipher gost;
    // Only these 8 expected bytes are needed from the cipher, so its state is wiped at once.
    const std::array<uint8_t, 8> expected = StartPayloadChain(gost, key);
    gost.Wipe();
    uint8_t check[8];
    // A payload under 8 bytes has no complete check block and counts as a failed key check, not as
    // an I/O error.
    if (file->Read(check, sizeof check) != sizeof check) {
      return Fail(payload, "key check failed: shorter than 8 bytes",
                  kExitKeyCheckFailed);
    }
    if (std::memcmp(check, expected.data(), sizeof check) != 0) {
      return Fail(payload,
                  "key check failed (another key, or a damaged or foreign "
                  "payload)",
                  kExitKeyCheckFailed);
    }
    return kExitOk;
  }

  int Check(const std::string& payload, const PayloadKey& key) {
    const int code = CheckBlock(payload, key);
    if (code == kExitOk)
      out_ << "mkpayload: " << payload << ": key check passed\n";
    return code;
  }

  int Open(const std::string& payload, const std::string& archive,
           const PayloadKey& key) {
    // The setup program empties the archive file before it checks the key;
    // checking first keeps a wrong key or a wrong name from emptying an
    // archive that is already there.
    const int code = CheckBlock(payload, key);
    if (code != kExitOk) return code;
    cipher::GostCipher gost;
    const DecipherOutcome r = DecipherPayloadFile(
        fs_, payload, platform::OpenMode::kReadShared, archive, gost, key);
    if (!r.staging_opened) return CannotOpen(payload);
    if (!r.archive_created) return CannotCreate(archive);
    // The decipher step checks the key again on its own, so a mismatch here still deletes the new
    // archive.
    if (!r.key_matched) {
      fs_.DeleteFile(archive);
      return Fail(payload, "key check failed", kExitKeyCheckFailed);
    }
    // The 8 bytes of the check block are not counted in bytes_read: a 1008-byte payload should
    // give 1000 bytes read, and the message adds the 8 back to report the position within the
    // payload.
    if (r.bytes_read != r.staging_size - 8) {
      fs_.DeleteFile(archive);
      return Fail(payload,
                  "read failed after " + std::to_string(8 + r.bytes_read) +
                      " of " + std::to_string(r.staging_size) + " bytes",
                  kExitIoError);
    }
    // Fewer bytes written than read means the archive on disk is incomplete, so it is removed.
    if (r.bytes_written != r.bytes_read) {
      fs_.DeleteFile(archive);
      return Fail(archive, "write failed (disk full?)", kExitIoError);
    }
    out_ << "mkpayload: wrote " << archive << " (" << r.bytes_written
         << " bytes)\n";
    return kExitOk;
  }

 private:
  platform::FileSystem& fs_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunMkpayload(const std::vector<std::string>& args, platform::FileSystem& fs,
                 const PayloadKey& default_key, std::ostream& out,
                 std::ostream& err) {
  Tool tool(fs, out, err);
  KeyHolder key(default_key);
  std::string command;
  std::vector<std::string> files;
  bool options_done = false;
  // Options are recognised anywhere until "--"; after it every argument is a command or a file
  // name. A lone "-" is taken as a name, and the first name given is the command.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && (arg == "--help" || arg == "-h")) {
      out << kHelp;
      return kExitOk;
    }
    if (!options_done && arg == "--key") {
      if (i + 1 == args.size()) return tool.Usage("--key needs a value");
      // The index moves past the value so that the key digits are not read again as a file name.
      if (!ParseKey(args[++i], key.key())) {
        return tool.Usage("--key wants exactly 16 hex digits (8 bytes)");
      }
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return tool.Usage("unknown option " + arg);
    } else if (command.empty()) {
      command = arg;
    } else {
      files.push_back(arg);
    }
  }

  // For an unknown command this count is never used, because the name check below returns first.
  const std::size_t wanted = command == "check" ? 1 : 2;
  if (command.empty()) return tool.Usage("no command given");
  if (command != "build" && command != "check" && command != "open") {
    return tool.Usage("unknown command " + command);
  }
  // Names beyond the expected count are refused, not ignored.
  if (files.size() != wanted) {
    return tool.Usage(command + " takes " +
                      (wanted == 1 ? "one file" : "two files") + ", got " +
                      std::to_string(files.size()));
  }
  // Creating the output first would empty the input.
  if (wanted == 2 && files[0] == files[1]) {
    return tool.Usage("input and output are the same file: " + files[0]);
  }
  // Any platform exception not handled inside a command is reported with its own text and treated
  // as an I/O failure.
  try {
    if (command == "build") return tool.Build(files[0], files[1], key.key());
    if (command == "check") return tool.Check(files[0], key.key());
    return tool.Open(files[0], files[1], key.key());
  } catch (const platform::Exception& e) {
    err << "mkpayload: " << e.what() << "\n";
    return kExitIoError;
  }
}

}  // namespace install
