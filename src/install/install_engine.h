#pragma once

#include <string>

#include "install/install_journal.h"
#include "install/install_sequence.h"
#include "install/install_services.h"
#include "install/payload.h"
#include "install/product_profile.h"
#include "profile/payload_key.h"

namespace install {

// The system's own services (src/platform), living for the whole process.
InstallServices SystemInstallServices();

// The installer the program binds to the destination page's "Yes": the
// install sequence over the given services, for one product. `caption` is
// the application title, the caption of the messages the sequence shows.
// Every profile holds the same payload key, so the build's key is the
// default. One journal serves every run of the program, so that a run after
// a failed one still knows what the failed one made.
class InstallEngine : public Installer {
 public:
  InstallEngine(const InstallServices& services, const ProductProfile& profile,
                std::string caption, const PayloadKey& key = kProfilePayloadKey)
      : services_(services),
        profile_(profile),
        caption_(std::move(caption)),
        key_(key) {}

  void Install(const std::string& dest_dir, cipher::GostCipher& gost,
               unzip::ZipReader& reader, InstallPages& pages) override {
    RunInstallSequence(services_, profile_, key_, dest_dir, caption_, gost,
                       reader, pages, journal_);
  }
  void RollBack() override { journal_.RollBack(services_); }

 private:
  InstallServices services_;
  ProductProfile profile_;
  std::string caption_;
  PayloadKey key_;
  InstallJournal journal_;
};

}  // namespace install
