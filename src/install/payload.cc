#include "install/payload.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/errors.h"

namespace install {
namespace {

// The component holds the key from Init on; whatever way a run ends, the key
// must not stay behind in it.
class WipeOnExit {
 public:
  explicit WipeOnExit(cipher::BlockCipher& gost) : gost_(gost) {}
  ~WipeOnExit() { gost_.Wipe(); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  cipher::BlockCipher& gost_;
};

constexpr int32_t kKeyBits = 8 * kPayloadKeySize;

}  // namespace

std::array<uint8_t, 8> StartPayloadChain(cipher::BlockCipher& gost,
                                         const PayloadKey& key) {
  // The check block is the key enciphered in place, so the work block goes
  // from key to check block without a second copy of the key.
  std::array<uint8_t, 8> work = key;
  gost.Init(work.data(), kKeyBits, nullptr);
  gost.EncryptCBC(work.data(), work.data(), 8);
  // The archive's chain starts from the IV again: the check block is not
  // part of it.
  gost.Reset();
  return work;
}

DecipherOutcome DecipherPayloadFile(platform::FileSystem& fs,
                                    const std::string& staging_path,
                                    platform::OpenMode staging_mode,
                                    const std::string& archive_path,
                                    cipher::BlockCipher& gost,
                                    const PayloadKey& key) {
  DecipherOutcome outcome;
  std::unique_ptr<platform::File> staging;
  std::unique_ptr<platform::File> archive;
  try {
    staging = fs.Open(staging_path, staging_mode);
    outcome.staging_opened = true;
    outcome.staging_size = staging->Size();
  } catch (const platform::EStreamError&) {
    // Nothing can be read, so the key check below fails.
  }
  try {
    archive = fs.Create(archive_path);
    outcome.archive_created = true;
  } catch (const platform::EStreamError&) {
    // The check and the reading still run; nothing reaches the archive.
  }

  const DecipherOutcome deciphered =
      DecipherPayloadFiles(staging.get(), archive.get(), gost, key);
  outcome.key_matched = deciphered.key_matched;
  outcome.bytes_read = deciphered.bytes_read;
  outcome.bytes_written = deciphered.bytes_written;
  return outcome;
}

DecipherOutcome DecipherPayloadFiles(platform::File* staging,
                                     platform::File* archive,
                                     cipher::BlockCipher& gost,
                                     const PayloadKey& key) {
  DecipherOutcome outcome;
  outcome.staging_opened = staging != nullptr;
  outcome.archive_created = archive != nullptr;
  WipeOnExit wipe(gost);
  const std::array<uint8_t, 8> expected = StartPayloadChain(gost, key);
  uint8_t check[8];
  const std::size_t got = staging ? staging->Read(check, sizeof check) : 0;
  outcome.key_matched =
      got == sizeof check && std::memcmp(check, expected.data(), 8) == 0;
  if (!outcome.key_matched) return outcome;

  std::vector<uint8_t> buffer(kPayloadPieceSize);
  std::size_t count;
  do {
    // A short read is the end of the payload or a failed read; either way it
    // is the last piece, and only the last piece may end in a partial block.
    count = staging->Read(buffer.data(), buffer.size());
    outcome.bytes_read += static_cast<int64_t>(count);
    gost.DecryptCBC(buffer.data(), buffer.data(), static_cast<int32_t>(count));
    if (archive && count > 0) {
      outcome.bytes_written +=
          static_cast<int64_t>(archive->Write(buffer.data(), count));
    }
  } while (count == kPayloadPieceSize);
  return outcome;
}

DecipherOutcome DecipherPayload(platform::FileSystem& fs,
                                const std::string& dest_dir,
                                cipher::BlockCipher& gost,
                                const PayloadKey& key) {
  // The destination folder ends in a backslash, so names append directly.
  return DecipherPayloadFile(fs, dest_dir + kStagingFileName,
                             platform::OpenMode::kReadWrite,
                             dest_dir + kArchiveFileName, gost, key);
}

EncipherOutcome EncipherArchiveFile(platform::FileSystem& fs,
                                    const std::string& archive_path,
                                    const std::string& payload_path,
                                    cipher::BlockCipher& gost,
                                    const PayloadKey& key) {
  EncipherOutcome outcome;
  std::unique_ptr<platform::File> archive;
  std::unique_ptr<platform::File> payload;
  try {
    archive = fs.Open(archive_path, platform::OpenMode::kReadDenyWrite);
    outcome.archive_opened = true;
    outcome.archive_size = archive->Size();
    payload = fs.Create(payload_path);
    outcome.payload_created = true;
  } catch (const platform::EStreamError&) {
    return outcome;
  }

  WipeOnExit wipe(gost);
  const std::array<uint8_t, 8> check = StartPayloadChain(gost, key);
  if (payload->Write(check.data(), check.size()) != check.size()) {
    outcome.write_failed = true;
    return outcome;
  }
  std::vector<uint8_t> buffer(kPayloadPieceSize);
  std::size_t count;
  do {
    // Every piece but the last is a multiple of 8 bytes, so the pieces chain
    // exactly as one call over the whole archive would.
    count = archive->Read(buffer.data(), buffer.size());
    outcome.bytes_read += static_cast<int64_t>(count);
    gost.EncryptCBC(buffer.data(), buffer.data(), static_cast<int32_t>(count));
    if (count > 0 && payload->Write(buffer.data(), count) != count) {
      outcome.write_failed = true;
      return outcome;
    }
  } while (count == kPayloadPieceSize);
  return outcome;
}

}  // namespace install
