#include "wizard/page_texts.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/cp1251_literal.h"

namespace wizard {

using platform::literals::operator""_cp1251;

namespace {

// The lines joined by carriage returns, the line break of the window
// layer's labels; an empty entry is an empty line.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (const std::string_view line : lines) {
    if (!first) text += '\r';
    first = false;
    text += line;
  }
  return text;
}

}  // namespace

// Each text is put together the way its lines were first laid out: a run of
// carriage returns stands for the empty lines between two written ones.
PageTexts TextsFor(std::string_view product_name) {
  const std::string name(product_name);
  PageTexts texts;

  texts.welcome_heading =
      std::string("Добро пожаловать в программу установки \r"_cp1251) + name +
      std::string(". Эта программа установит на ваш\r компьютер  "_cp1251) +
      name + ".";

  texts.welcome_body = Lines({
      "Рекомендуется закрыть все программы Windows "_cp1251,
      "до запуска этой программы инсталятора."_cp1251,
      "",
      "",
      "Нажмите Cancel для выхода  из инсталятора"_cp1251,
      " Нажмите Next, что бы продолжить исталяцию."_cp1251,
      "",
      "",
      "Эта программа защищена законами об"_cp1251,
      "авторском праве."_cp1251,
      "",
      "(C) Quelmorin. Все права защищены."_cp1251,
  });

  texts.licence_heading = std::string(
      " Пожалуйста прочитайте следующее \r"
      "   лицензионное соглашение. "_cp1251);

  texts.licence_question = std::string(
      "Вы согласны с  лицензионным соглашением?\r"
      "  Если да, нажмите на кнопку Yes .  Если вы выберите No,\r"
      "то инсталяция прекратится."_cp1251);

  texts.destination_heading =
      name + std::string(" будет установлен в следующею папку."_cp1251);

  texts.destination_body = Lines({
      "Для установки в другую папку, нажмите Browse и "_cp1251,
      "выберите папку"_cp1251,
      "",
      "",
      std::string("Вы можете не устанавливать "_cp1251) + name + ",",
      "нажав на Cancel."_cp1251,
  });

  texts.confirmation = Lines({
      "Установка не закончена. Если вы "_cp1251,
      "выйдете из программы установки сейчас,"_cp1251,
      std::string(" то "_cp1251) + name +
          std::string(" не будет установлен."_cp1251),
      "",
      "Вы можете запустить установку"_cp1251,
      "программы позднее для завершения "_cp1251,
      "инсталяции."_cp1251,
      "",
      "Для продолжения  инсталяции нажмите"_cp1251,
      "Resume.  Для выхода из программы"_cp1251,
      " установки нажмите Exit Setup."_cp1251,
  });

  return texts;
}

}  // namespace wizard
