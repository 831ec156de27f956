// The Darvex product's profile. Texts are written here in UTF-8 and become
// code page 1251 when compiled.
#include <string>
#include <vector>

#include "platform/cp1251_literal.h"
#include "profiles/profile_data.h"
#include "profiles/shared_profile.h"

namespace profiles {
namespace {

using platform::literals::operator""_cp1251;

// The three rich-edit libraries' messages differ only by the file's name.
std::string RichEditMessage(const std::string& file) {
  return std::string(
             "Вы не закрыли все приложения. Поэтому\r"
             "программа не смогла скопировать "_cp1251) +
         file +
         std::string(
             "\r"
             "необходимый файл для корректной работы программы.\r"
             "Прочитайте Readme.txt и установите его вручную."_cp1251);
}

std::vector<install::SystemFile> SystemFiles() {
  std::vector<install::SystemFile> files;
  files.push_back(FontFile());
  for (const char* library : {"riched.dll", "riched20.dll", "riched32.dll"}) {
    files.push_back(
        {library, install::SystemFolder::kSystem, RichEditMessage(library)});
  }
  return files;
}

// Built by a plain function: clang 14 crashes trying to evaluate a static's
// initializer as a constant when the texts are written in it.
ProfileData Make() {
  return SharedProfile(std::string("Darvex"_cp1251), SystemFiles());
}

}  // namespace

const ProfileData& Darvex() {
  static const ProfileData profile = Make();
  return profile;
}

}  // namespace profiles
