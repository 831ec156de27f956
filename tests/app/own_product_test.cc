// Each build's texts name only its own product: every box and page text made
// from a profile, for both profiles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/unattended.h"
#include "install/install_log.h"
#include "install/install_sequence.h"
#include "install/memory_file_system.h"
#include "profiles/profile_data.h"
#include "wizard/page_texts.h"

namespace app {
namespace {

// Gathers the texts a build shows that are made from its profile: the help box, the finished text,
// the wizard pages, the default folder, each system file's failure message, every licence line and
// the second-copy refusal box.
std::vector<std::string> TextsOf(const profiles::ProfileData& profile) {
  const std::string& name = profile.product.name;
  const wizard::PageTexts pages = wizard::TextsFor(name);
  std::vector<std::string> texts = {
      UsageText(name),           install::FinishedText(profile.product),
      pages.welcome_heading,     pages.welcome_body,
      pages.licence_heading,     pages.licence_question,
      pages.destination_heading, pages.destination_body,
      pages.confirmation,        profile.product.default_dest_dir};
  // A profile may list any number of system files, and each adds its own failure message.
  for (const auto& file : profile.product.system_files) {
    texts.push_back(file.failure_message);
  }
  texts.insert(texts.end(), profile.licence.begin(), profile.licence.end());
  testing_support::MemoryFileSystem disk;
  // Empty arguments mean wizard mode. In that mode RefuseSecondCopy puts its refusal in box_text,
  // which a silent run leaves empty.
  Launch launch = Prepare("", name, disk, [] { return int64_t{0}; });
  RefuseSecondCopy(launch, name);
  texts.push_back(launch.box_text);
  return texts;
}

TEST(OwnProduct, EveryTextOfABuildNamesOnlyItsOwnProduct) {
  const struct {
    const profiles::ProfileData& profile;
    std::string other;
  } builds[] = {{profiles::Darvex(), "Plenta"}, {profiles::Plenta(), "Darvex"}};
  for (const auto& build : builds) {
    SCOPED_TRACE(build.profile.product.name);
    int naming = 0;
    for (const std::string& text : TextsOf(build.profile)) {
      EXPECT_EQ(text.find(build.other), std::string::npos) << text;
      if (text.find(build.profile.product.name) != std::string::npos) ++naming;
    }
    // The check looks at texts that do name a product.
    EXPECT_GE(naming, 5);
  }
}

}  // namespace
}  // namespace app
