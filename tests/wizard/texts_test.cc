// Every text the wizard and the exit confirmation show, byte for byte in code
// page 1251, for both products. The expected texts are written here line by
// line in UTF-8 and converted by the platform's run-time converter, not by
// the compile-time one the program's texts go through.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/cp1251_literal.h"
#include "wizard/page_texts.h"
#include "wizard/wizard_driver.h"

namespace {

using wizard_testing::Driver;

// The lines in 1251, joined by carriage returns, "Darvex" replaced by the
// product's name.
std::string Text(const std::vector<std::string>& utf8_lines,
                 const std::string& name) {
  // Lines are joined by a bare carriage return, with none after the last, and the whole text goes
  // through the run-time converter once.
  std::string joined;
  for (std::size_t i = 0; i < utf8_lines.size(); ++i) {
    if (i > 0) joined += '\r';
    std::string line = utf8_lines[i];
    // The search resumes after the inserted name, so a name that itself contains Darvex is not
    // replaced again; for Darvex itself the search moves on six bytes.
    for (auto at = line.find("Darvex"); at != std::string::npos;
         at = line.find("Darvex", at + name.size())) {
      line.replace(at, 6, name);
    }
    joined += line;
  }
  return platform::Utf8ToCp1251(joined);
}

// Leading, trailing and doubled spaces belong to the expected text, since every comparison is byte
// for byte.
const std::vector<std::string> kWelcomeHeading = {
    "Добро пожаловать в программу установки ",
    "Darvex. Эта программа установит на ваш",
    " компьютер  Darvex.",
};
const std::vector<std::string> kWelcomeBody = {
    "Рекомендуется закрыть все программы Windows ",
    "до запуска этой программы инсталятора.",
    "",
    "",
    "Нажмите Cancel для выхода  из инсталятора",
    " Нажмите Next, что бы продолжить исталяцию.",
    "",
    "",
    "Эта программа защищена законами об",
    "авторском праве.",
    "",
    "(C) Quelmorin. Все права защищены.",
};
const std::vector<std::string> kLicenceHeading = {
    " Пожалуйста прочитайте следующее ",
    "   лицензионное соглашение. ",
};
const std::vector<std::string> kLicenceQuestion = {
    "Вы согласны с  лицензионным соглашением?",
    "  Если да, нажмите на кнопку Yes .  Если вы выберите No,",
    "то инсталяция прекратится.",
};
const std::vector<std::string> kDestinationHeading = {
    "Darvex будет установлен в следующею папку.",
};
const std::vector<std::string> kDestinationBody = {
    "Для установки в другую папку, нажмите Browse и ",
    "выберите папку",
    "",
    "",
    "Вы можете не устанавливать Darvex,",
    "нажав на Cancel.",
};
const std::vector<std::string> kConfirmation = {
    "Установка не закончена. Если вы ",
    "выйдете из программы установки сейчас,",
    " то Darvex не будет установлен.",
    "",
    "Вы можете запустить установку",
    "программы позднее для завершения ",
    "инсталяции.",
    "",
    "Для продолжения  инсталяции нажмите",
    "Resume.  Для выхода из программы",
    " установки нажмите Exit Setup.",
};
// Besides the joined text, each element is compared with the memo's line of the same index.
const std::vector<std::string> kLicence = {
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
};

class PageTextsTest : public ::testing::TestWithParam<const char*> {
 protected:
  const profiles::ProfileData& Profile() const {
    // Darvex selects its own profile, and any other parameter selects Plenta.
    return std::string_view(GetParam()) == "Darvex" ? profiles::Darvex()
                                                    : profiles::Plenta();
  }
  std::string Expected(const std::vector<std::string>& lines) const {
    return Text(lines, GetParam());
  }
};

TEST_P(PageTextsTest, EveryPageShowsItsTextsByteForByte) {
  Driver d(Profile());
  auto& w = d.wizard();
  const std::string name = GetParam();
  // The installer stub offers finishing and shows a finished page with this body, which the last
  // page check reads back.
  d.installer.run = [](const std::string&, install::InstallPages& pages) {
    pages.OfferFinish();
    pages.ShowFinishedPage("\xC3\xEE\xF2\xEE\xE2\xEE");
  };
  // Runs while the wizard is shown. Each first_button click moves to the next page, so the checks
  // follow the page order.
  d.on_wizard = [&] {
    EXPECT_EQ(w.Caption(), "Welcome");
    EXPECT_EQ(w.heading().Text(), Expected(kWelcomeHeading));
    EXPECT_EQ(w.body().Text(), Expected(kWelcomeBody));
    EXPECT_EQ(w.first_button().Text(), "Next");
    EXPECT_EQ(w.second_button().Text(), "Cancel");

    w.first_button().Click();
    EXPECT_EQ(w.Caption(), "License Agreement");
    EXPECT_EQ(w.heading().Text(), Expected(kLicenceHeading));
    EXPECT_EQ(w.body().Text(), Expected(kLicenceQuestion));
    EXPECT_EQ(w.licence_memo().Text(), Expected(kLicence));
    ASSERT_EQ(w.licence_memo().Lines().size(), kLicence.size());
    for (std::size_t i = 0; i < kLicence.size(); ++i) {
      // Each line converted alone must match the memo's line, so the memo splits at the carriage
      // returns that Text inserts.
      EXPECT_EQ(w.licence_memo().Lines()[i], Text({kLicence[i]}, name));
    }
    EXPECT_EQ(w.first_button().Text(), "Yes");
    EXPECT_EQ(w.second_button().Text(), "No");

    w.first_button().Click();
    EXPECT_EQ(w.Caption(), Text({"Выберите путь"}, name));
    EXPECT_EQ(w.heading().Text(), Expected(kDestinationHeading));
    EXPECT_EQ(w.body().Text(), Expected(kDestinationBody));
    EXPECT_EQ(w.dest_box().Text(), "Destination Folder");
    // The destination defaults to the product's folder under C:\\Program Files, with a trailing
    // backslash.
    EXPECT_EQ(w.dest_label().Text(), "C:\\Program Files\\" + name + "\\");
    EXPECT_EQ(w.browse_button().Text(), "Browse...");
    EXPECT_EQ(w.first_button().Text(), "Yes");
    EXPECT_EQ(w.second_button().Text(), "Cancel");

    w.first_button().Click();
    EXPECT_EQ(w.Caption(), Text({"Выберите путь"}, name));
    EXPECT_EQ(w.body().Text(), "\xC3\xEE\xF2\xEE\xE2\xEE");
    EXPECT_EQ(w.second_button().Text(), "Finish");
  };
  d.Run();

  // The exit confirmation and the backdrop are checked after Run returns.
  auto& c = d.confirmation();
  EXPECT_EQ(c.Caption(), "Install");
  EXPECT_EQ(c.message().Text(), Expected(kConfirmation));
  // What the windows were told is what the model holds.
  EXPECT_EQ(d.system.WindowOf(c.message())->text, Expected(kConfirmation));
  EXPECT_EQ(d.backdrop().title().Text(), name);
  EXPECT_EQ(d.backdrop().Caption(), name);
}

TEST_P(PageTextsTest, TextsForTheProductNameAreTheListedLines) {
  // TextsFor must yield the same texts for the product name without driving any window.
  const wizard::PageTexts texts = wizard::TextsFor(GetParam());
  EXPECT_EQ(texts.welcome_heading, Expected(kWelcomeHeading));
  EXPECT_EQ(texts.welcome_body, Expected(kWelcomeBody));
  EXPECT_EQ(texts.licence_heading, Expected(kLicenceHeading));
  EXPECT_EQ(texts.licence_question, Expected(kLicenceQuestion));
  EXPECT_EQ(texts.destination_heading, Expected(kDestinationHeading));
  EXPECT_EQ(texts.destination_body, Expected(kDestinationBody));
  EXPECT_EQ(texts.confirmation, Expected(kConfirmation));
}

INSTANTIATE_TEST_SUITE_P(BothProducts, PageTextsTest,
                         ::testing::Values("Darvex", "Plenta"));

TEST(Cp1251LiteralTest, AgreesWithTheRunTimeConverterOnEveryByte) {
  using platform::literals::operator""_cp1251;
  // Fixed points, written as bytes.
  EXPECT_EQ("Выберите путь"_cp1251,
            "\xC2\xFB\xE1\xE5\xF0\xE8\xF2\xE5 \xEF\xF3\xF2\xFC");
  EXPECT_EQ("Ёё№"_cp1251, "\xA8\xB8\xB9");
  EXPECT_EQ("a\rb"_cp1251, "a\rb");
  EXPECT_EQ(""_cp1251, "");
  // The constant-evaluated converter run at run time over all 256 bytes.
  for (int byte = 1; byte < 256; ++byte) {
    // Byte 0 is skipped. Each other byte goes to UTF-8 and back through Utf8To1251Bytes, which
    // must report a length of 1 and write that same byte.
    const std::string one(1, static_cast<char>(byte));
    const std::string utf8 = platform::Cp1251ToUtf8(one);
    char out[4] = {};
    ASSERT_EQ(platform::Utf8To1251Bytes(utf8, out), 1u) << byte;
    EXPECT_EQ(static_cast<uint8_t>(out[0]), byte);
  }
  char out[8] = {};
  // A character with no 1251 byte, a lone lead byte, an overlong two-byte form and a four-byte
  // sequence each raise invalid_argument.
  EXPECT_THROW(platform::Utf8To1251Bytes("\xE4\xB8\xAD", out),  // U+4E2D
               std::invalid_argument);
  EXPECT_THROW(platform::Utf8To1251Bytes("\xD0", out), std::invalid_argument);
  EXPECT_THROW(platform::Utf8To1251Bytes("\xC0\x80", out),
               std::invalid_argument);
  EXPECT_THROW(platform::Utf8To1251Bytes("\xF0\x9F\x98\x80", out),
               std::invalid_argument);
}

}  // namespace
