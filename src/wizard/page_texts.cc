#include "wizard/page_texts.h"

#include "platform/cp1251_literal.h"

namespace wizard {

using platform::literals::operator""_cp1251;

// Each text is put together the way its lines were first laid out: a run of
// carriage returns stands for the empty lines between two written ones.
PageTexts TextsFor(std::string_view product_name) {
  const std::string name(product_name);
  PageTexts texts;

  texts.welcome_heading =
      std::string("Добро пожаловать в программу установки \r"_cp1251) + name +
      std::string(". Эта программа установит на ваш\r компьютер  "_cp1251) +
      name + ".";

  texts.welcome_body = std::string(
      "Рекомендуется закрыть все программы Windows \r"
      "до запуска этой программы инсталятора."_cp1251);
  texts.welcome_body += "\r\r\r";
  texts.welcome_body += "Нажмите Cancel для выхода  из инсталятора"_cp1251;
  texts.welcome_body += "\r";
  texts.welcome_body += " Нажмите Next, что бы продолжить исталяцию."_cp1251;
  texts.welcome_body += "\r\r\r";
  texts.welcome_body += "Эта программа защищена законами об"_cp1251;
  texts.welcome_body += "\r";
  texts.welcome_body += "авторском праве."_cp1251;
  texts.welcome_body += "\r\r";
  texts.welcome_body += "(C) Quelmorin. Все права защищены."_cp1251;

  texts.licence_heading = std::string(
      " Пожалуйста прочитайте следующее \r"
      "   лицензионное соглашение. "_cp1251);

  texts.licence_question = std::string(
      "Вы согласны с  лицензионным соглашением?\r"
      "  Если да, нажмите на кнопку Yes .  Если вы выберите No,\r"
      "то инсталяция прекратится."_cp1251);

  texts.destination_heading =
      name + std::string(" будет установлен в следующею папку."_cp1251);

  texts.destination_body = std::string(
      "Для установки в другую папку, нажмите Browse и \r"
      "выберите папку"_cp1251);
  texts.destination_body += "\r\r\r";
  texts.destination_body += "Вы можете не устанавливать "_cp1251;
  texts.destination_body += name + ",";
  texts.destination_body += "\r";
  texts.destination_body += "нажав на Cancel."_cp1251;

  texts.confirmation = std::string(
                           "Установка не закончена. Если вы \r"
                           "выйдете из программы установки сейчас,\r"
                           " то "_cp1251) +
                       name + std::string(" не будет установлен."_cp1251);
  texts.confirmation += "\r";
  texts.confirmation += "\r";
  texts.confirmation += "Вы можете запустить установку"_cp1251;
  texts.confirmation += "\r";
  texts.confirmation += "программы позднее для завершения "_cp1251;
  texts.confirmation += "\r";
  texts.confirmation += "инсталяции."_cp1251;
  texts.confirmation += "\r";
  texts.confirmation += "\r";
  texts.confirmation += "Для продолжения  инсталяции нажмите"_cp1251;
  texts.confirmation += "\r";
  texts.confirmation += "Resume.  Для выхода из программы"_cp1251;
  texts.confirmation += "\r";
  texts.confirmation += " установки нажмите Exit Setup."_cp1251;

  return texts;
}

}  // namespace wizard
