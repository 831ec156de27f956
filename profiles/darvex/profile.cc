// The Darvex product's profile. Texts are written here in UTF-8 and become
// code page 1251 when compiled.
#include <string>

#include "platform/cp1251_literal.h"
#include "profiles/profile_data.h"
#include "profiles/shared_profile.h"

namespace profiles {

using platform::literals::operator""_cp1251;

const ProfileData& Darvex() {
  static const ProfileData profile = SharedProfile(
      std::string("Darvex"_cp1251),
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
      });
  return profile;
}

}  // namespace profiles
