// The Plenta product's profile. Texts are written here in UTF-8 and become
// code page 1251 when compiled.
#include <string>

#include "platform/cp1251_literal.h"
#include "profiles/profile_data.h"

namespace profiles {

using platform::literals::operator""_cp1251;

namespace {

// Built by a plain function: clang 14 crashes trying to evaluate the whole
// aggregate initializer of a static as a constant.
ProfileData Make() {
  return ProfileData{
      .product =
          {
              .name = std::string("Plenta"_cp1251),
              .default_dest_dir =
                  std::string("C:\\Program Files\\Plenta\\"_cp1251),
              .maker_key = std::string("\\Software\\Quelmorin"_cp1251),
              .system_files =
                  {
                      {"tahoma.TTF", install::SystemFolder::kFonts,
                       std::string(
                           "Вы не закрыли все приложения. Пожалуйста\r"
                           "из рабочей директории программы установите \r"
                           "шрифт Tahoma.ttf для нормального отображения шрифтов"_cp1251)},
                  },
          },
      .licence =
          {
              "LICENSE AGREEMENT",
              "",
              "Please read this agreement before",
              "you install Plenta. By choosing",
              "Yes you accept its terms.",
              "",
              "1. You may install and use Plenta",
              "on one computer.",
              "2. Plenta is protected by copyright",
              "law. You may not sell, rent or",
              "lend copies of it.",
              "3. Plenta is provided \"as is\",",
              "without warranty of any kind.",
              "Quelmorin is not liable for any",
              "damage arising from its use.",
              "",
              "(C) Quelmorin. All rights reserved.",
          },
  };
}

}  // namespace

const ProfileData& Plenta() {
  static const ProfileData profile = Make();
  return profile;
}

}  // namespace profiles
