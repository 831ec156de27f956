#pragma once

// A product, its payload and a destination folder under a temporary folder,
// installed through the sequence with every service faked and every call
// noted in one trace.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_services.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "install/install_journal.h"
#include "install/install_sequence.h"
#include "install/install_services.h"
#include "install/payload.h"
#include "install/product_profile.h"
#include "unzip/zip_reader.h"

namespace install_testing {

using install::ProductProfile;
using testing_support::ZipEntrySpec;

inline constexpr install::PayloadKey kKey = {0xA1, 0xB2, 0xC3, 0xD4,
                                             0xE5, 0xF6, 0x07, 0x18};
inline constexpr install::PayloadKey kOtherKey = {1, 2, 3, 4, 5, 6, 7, 8};

// The two products, as their builds' profiles hold them.
ProductProfile Darvex();
ProductProfile Plenta();

// The files of the product's archive: its program, the read-me (stored under
// a folder, which extraction drops), the font and, for Darvex, the three
// rich-edit libraries.
std::vector<ZipEntrySpec> ProductEntries(const ProductProfile& profile);

// An 8-byte key-check block and the archive's CBC ciphertext.
std::vector<uint8_t> MakePayload(const std::string& archive,
                                 const install::PayloadKey& key = kKey);

// Pages that note what the sequence asks of them.
class RecordingPages : public install::InstallPages {
 public:
  explicit RecordingPages(testing_support::Trace& trace) : trace_(trace) {}
  void OfferFinish() override {
    trace_.Add("OfferFinish");
    finish_offered = true;
  }
  void ShowFinishedPage(const std::string& text) override {
    trace_.Add("ShowFinishedPage");
    finished_text = text;
  }
  bool finish_offered = false;
  std::optional<std::string> finished_text;

 private:
  testing_support::Trace& trace_;
};

// Everything one install needs. The layout under the temporary folder:
//   dest\        the destination folder (made by the sequence)
//   windows\FONTS\, windows\system32\   the platform's folders
//   Programs\    the user's Programs folder, named in the fake registry
//   Common Programs\   every user's, which the platform facts name
// The runs share one journal, as the program's runs do.
class InstallBench {
 public:
  explicit InstallBench(ProductProfile profile);

  std::string Path(const std::string& relative) const {
    return root + "\\" + relative;
  }
  bool Exists(const std::string& relative) const;
  // Size in bytes, or -1 when missing.
  int64_t SizeOf(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& bytes) const;

  void SetPayload(const std::vector<uint8_t>& payload) {
    resources.Add("AUTO", "CUSTOM", payload);
  }
  void SetProduct(const std::vector<ZipEntrySpec>& entries) {
    SetPayload(MakePayload(testing_support::BuildZip(entries)));
  }

  // Runs the sequence; the message of the error that ended it, or nothing.
  std::optional<std::string> Run();
  void RollBack() { journal.RollBack(services); }

  ProductProfile profile;
  testing_support::TempDir temp;
  std::string root;
  std::string dest;
  std::string caption = "Install";
  testing_support::Trace trace;
  testing_support::FakeFileSystem disk;
  testing_support::TracingFileSystem files;
  testing_support::FakeUserInterface user;
  testing_support::TracingUserInterface ui;
  testing_support::FakeResources resources;
  testing_support::FakeRegistry registry;
  testing_support::FakePlatformFacts facts;
  testing_support::FakeShellLinks shell_links;
  install::InstallServices services;
  cipher::GostCipher gost;
  unzip::ZipReader reader;
  RecordingPages pages;
  install::InstallJournal journal;
};

// The uninstaller's bytes the bench's program carries.
inline const std::vector<uint8_t> kUninstallerBytes = {'M', 'Z', 'u', 'n'};

}  // namespace install_testing
