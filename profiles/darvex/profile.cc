// The Darvex product's profile. Texts are written here in UTF-8 and become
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
              .name = std::string("Darvex"_cp1251),
              .default_dest_dir =
                  std::string("C:\\Program Files\\Darvex\\"_cp1251),
              .maker_key = std::string("\\Software\\Quelmorin"_cp1251),
              .system_files =
                  {
                      {"tahoma.TTF", install::SystemFolder::kFonts,
                       std::string(
                           "Вы не закрыли все приложения. Пожалуйста\r"
                           "из рабочей директории программы установите \r"
                           "шрифт Tahoma.ttf для нормального отображения шрифтов"_cp1251)},
                      {"riched.dll", install::SystemFolder::kSystem,
                       std::string(
                           "Вы не закрыли все приложения. Поэтому\r"
                           "программа не смогла скопировать riched.dll\r"
                           "необходимый файл для корректной работы программы.\r"
                           "Прочитайте Readme.txt и установите его вручную."_cp1251)},
                      {"riched20.dll", install::SystemFolder::kSystem,
                       std::string(
                           "Вы не закрыли все приложения. Поэтому\r"
                           "программа не смогла скопировать riched20.dll\r"
                           "необходимый файл для корректной работы программы.\r"
                           "Прочитайте Readme.txt и установите его вручную."_cp1251)},
                      {"riched32.dll", install::SystemFolder::kSystem,
                       std::string(
                           "Вы не закрыли все приложения. Поэтому\r"
                           "программа не смогла скопировать riched32.dll\r"
                           "необходимый файл для корректной работы программы.\r"
                           "Прочитайте Readme.txt и установите его вручную."_cp1251)},
                  },
          },
      .licence =
          {
              "LICENSE AGREEMENT",
              "",
              "Please read this agreement before",
              "you install Darvex. By choosing",
              "Yes you accept its terms.",
              "",
              "1. You may install and use Darvex",
              "on one computer.",
              "2. Darvex is protected by copyright",
              "law. You may not sell, rent or",
              "lend copies of it.",
              "3. Darvex is provided \"as is\",",
              "without warranty of any kind.",
              "Quelmorin is not liable for any",
              "damage arising from its use.",
              "",
              "(C) Quelmorin. All rights reserved.",
          },
  };
}

}  // namespace

const ProfileData& Darvex() {
  static const ProfileData profile = Make();
  return profile;
}

}  // namespace profiles
