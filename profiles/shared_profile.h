#pragma once

// What the products' profiles share: every text but the product's name is
// the same, and the name stands in the destination folder and the licence.
// Each profile gives its name and the system files it installs.

#include <string>
#include <utility>
#include <vector>

#include "platform/cp1251_literal.h"
#include "profiles/profile_data.h"

namespace profiles {

// The font both products place in the fonts folder, with what is said when
// it cannot be copied there.
inline install::SystemFile FontFile() {
  using platform::literals::operator""_cp1251;
  return {"tahoma.TTF", install::SystemFolder::kFonts,
          std::string(
              "Вы не закрыли все приложения. Пожалуйста\r"
              "из рабочей директории программы установите \r"
              "шрифт Tahoma.ttf для нормального отображения шрифтов"_cp1251)};
}

// `name` in code page 1251.
inline ProfileData SharedProfile(
    const std::string& name, std::vector<install::SystemFile> system_files) {
  return ProfileData{
      .product =
          {
              .name = name,
              .default_dest_dir = "C:\\Program Files\\" + name + "\\",
              .maker_key = "\\Software\\Quelmorin",
              // From the profile's product.cmake, through its library.
              .version = PRODUCT_VERSION,
              .publisher = PRODUCT_PUBLISHER,
              .system_files = std::move(system_files),
          },
      .licence =
          {
              "LICENSE AGREEMENT",
              "",
              "Please read this agreement before",
              "you install " + name + ". By choosing",
              "Yes you accept its terms.",
              "",
              "1. You may install and use " + name,
              "on one computer.",
              "2. " + name + " is protected by copyright",
              "law. You may not sell, rent or",
              "lend copies of it.",
              "3. " + name + " is provided \"as is\",",
              "without warranty of any kind.",
              "Quelmorin is not liable for any",
              "damage arising from its use.",
              "",
              "(C) Quelmorin. All rights reserved.",
          },
  };
}

}  // namespace profiles
