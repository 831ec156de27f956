#pragma once

#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "install/payload.h"
#include "install/product_profile.h"
#include "platform/errors.h"
#include "unzip/zip_reader.h"

namespace install {

// The services the sequence reaches the system through (src/platform).
// Filled in by the program with the real ones and by tests with fakes
// (install/install_services.h).
struct InstallServices;

// Entries of the archive that did not reach the destination folder (a failed
// CRC check, a file that could not be created...), named in the message. An
// entry the user chose not to replace is not among them.
class EFilesNotInstalled : public platform::Exception {
 public:
  explicit EFilesNotInstalled(std::vector<std::string> files);
  const std::vector<std::string>& Files() const { return files_; }

 private:
  std::vector<std::string> files_;
};

// The finished page's text for the product (code page 1251).
std::string FinishedText(const ProductProfile& profile);

// The wizard's side of the sequence's last two steps.
class InstallPages {
 public:
  virtual ~InstallPages() = default;
  // The second button becomes "Finish", bound to ending the program.
  virtual void OfferFinish() = 0;
  // Box, heading and first button hidden; the body shows `finished_text`.
  virtual void ShowFinishedPage(const std::string& finished_text) = 0;
};

class InstallJournal;

// The install sequence: everything "Yes" on the destination page does, in
// order, each thing made noted in `journal`. The first error ends it and
// escapes to the caller, after the staging and archive files are removed;
// the rest stays for "Yes" again, or for the journal's rollback when the
// person gives up. `caption` is the caption of the messages it shows (the
// application title); `key` is the key the payload is enciphered under.
void RunInstallSequence(const InstallServices& services,
                        const ProductProfile& profile, const PayloadKey& key,
                        const std::string& dest_dir, const std::string& caption,
                        cipher::GostCipher& gost, unzip::ZipReader& reader,
                        InstallPages& pages, InstallJournal& journal);
// One run with a journal of its own, nothing to take back afterwards.
void RunInstallSequence(const InstallServices& services,
                        const ProductProfile& profile, const PayloadKey& key,
                        const std::string& dest_dir, const std::string& caption,
                        cipher::GostCipher& gost, unzip::ZipReader& reader,
                        InstallPages& pages);

// What the destination page's "Yes" runs. The wizard owns the cipher and the
// reader; the program binds an InstallEngine, wizard tests a scripted one.
class Installer {
 public:
  virtual ~Installer() = default;
  virtual void Install(const std::string& dest_dir, cipher::GostCipher& gost,
                       unzip::ZipReader& reader, InstallPages& pages) = 0;
  // The person gave up after a failed install: what the failed runs made
  // is taken back. Nothing to do by default.
  virtual void RollBack() {}
};

}  // namespace install
