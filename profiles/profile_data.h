#pragma once

#include <string>
#include <vector>

#include "install/product_profile.h"

namespace profiles {

// A product profile in full: what the install engine needs, and the licence
// the wizard shows. Texts are code page 1251. The icon and the side picture
// are resources of the program, made from each profile's assets.
struct ProfileData {
  install::ProductProfile product;
  std::vector<std::string> licence;  // one entry per line
};

// Both profiles, for tests that check every build's data in one run.
const ProfileData& Darvex();
const ProfileData& Plenta();

// The profile this build was configured with.
const ProfileData& Build();

}  // namespace profiles
