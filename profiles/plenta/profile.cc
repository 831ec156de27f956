// The Plenta product's profile. Texts are written here in UTF-8 and become
// code page 1251 when compiled.
#include <string>
#include <vector>

#include "platform/cp1251_literal.h"
#include "profiles/profile_data.h"
#include "profiles/shared_profile.h"

namespace profiles {
namespace {

using platform::literals::operator""_cp1251;

// Built by a plain function: clang 14 crashes trying to evaluate a static's
// initializer as a constant when the texts are written in it.
ProfileData Make() {
  return SharedProfile(std::string("Plenta"_cp1251), {FontFile()});
}

}  // namespace

const ProfileData& Plenta() {
  static const ProfileData profile = Make();
  return profile;
}

}  // namespace profiles
