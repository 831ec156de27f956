/*
 * Table-driven tests of the setup command line. ParseCommandLine turns an argument string into
 * switches, a destination folder, a log file and an error text. ArgumentsOf strips the program
 * name from a whole process command line, and UsageText builds the help box for a product. Each
 * Case row runs through one parameterised test that compares every field, so a bad row also states
 * what was understood before the fault. Error rows match only a piece of the message, written in
 * code page 1251, so the wording around that piece can change without breaking them.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/cp1251_literal.h"

namespace app {
namespace {

using platform::literals::operator""_cp1251;

struct Case {
  // Trailing parameters have defaults, so Case{"/S", true} expects a good silent command line with
  // no help, no folder and no log.
  Case(std::string arguments_, bool silent_ = false, bool help_ = false,
       std::string dest_dir_ = "", std::string log_file_ = "",
       std::string error_ = "")
      : arguments(std::move(arguments_)),
        silent(silent_),
        help(help_),
        dest_dir(std::move(dest_dir_)),
        log_file(std::move(log_file_)),
        error(std::move(error_)) {}
  std::string arguments;
  bool silent;
  bool help;
  // Expected destination. Every accepted /D= row shows it ending in exactly one backslash:
  // "C:\Games" becomes "C:\Games\" and "D:\" stays "D:\".
  std::string dest_dir;
  std::string log_file;
  // A piece of the error; empty when the command line is good.
  std::string error;
};

// Code page 1251: "Игры" and "Дарвекс".
const std::string kGames = "\xC8\xE3\xF0\xFB";
const std::string kDarvex = "\xC4\xE0\xF0\xE2\xE5\xEA\xF1";

// TestWithParam makes one test per instantiated Case, named by suite prefix and row index.
class ParseCommandLineTest : public testing::TestWithParam<Case> {};

// Every field is compared whether or not the parse failed, so a failing row also pins the options
// set before the fault.
TEST_P(ParseCommandLineTest, GivesOptionsOrAnError) {
  const Case& c = GetParam();
  const CommandLine got = ParseCommandLine(c.arguments);
  // Prints the argument string alongside any failure, since a row is otherwise known only by its
  // index.
  SCOPED_TRACE(c.arguments);
  EXPECT_EQ(got.silent, c.silent);
  EXPECT_EQ(got.help, c.help);
  EXPECT_EQ(got.dest_dir, c.dest_dir);
  EXPECT_EQ(got.log_file, c.log_file);
  if (c.error.empty()) {
    // Streaming got.error shows the parser's message when a row meant to pass is refused.
    EXPECT_TRUE(got.ok()) << got.error;
  } else {
    EXPECT_FALSE(got.ok());
    // Only containment is checked: the row's piece must appear somewhere in the message, for
    // example "\"/X\"" inside the message for an unknown /X.
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
  }
}

// Rows expect switches to be matched without regard to case, with either / or - as the prefix, and
// repeats to be accepted. /LOG= takes its value up to the next blank unless quotes enclose either
// the value or the whole switch.
INSTANTIATE_TEST_SUITE_P(
    Switches, ParseCommandLineTest,
    testing::Values(
        Case{""}, Case{"   \t "}, Case{"/S", true}, Case{"-s", true},
        Case{"/s /S -S", true},  // repeated: the same request
        Case{"/?", false, true}, Case{"-?", false, true},
        Case{"/HELP", false, true}, Case{"-Help /? /help", false, true},
        Case{"/S /?", true, true},
        Case{"/LOG=setup.log", false, false, "", "setup.log"},
        Case{"-log=C:\\Logs\\a.txt /s", true, false, "", "C:\\Logs\\a.txt"},
        Case{"/LOG=\"C:\\My Logs\\setup.log\" /S", true, false, "",
             "C:\\My Logs\\setup.log"},
        Case{"\"/LOG=C:\\My Logs\\setup.log\"", false, false, "",
             "C:\\My Logs\\setup.log"},
        Case{"/S /LOG=x.log /D=C:\\Games", true, false, "C:\\Games\\",
             "x.log"}));

// /D= takes the rest of the line, spaces included ("My  Game" keeps both blanks), so it must come
// last. Trailing blanks are dropped and one backslash is added. Refused are a following switch,
// relative, rooted and drive-relative paths, a server without a share, an empty value, and names
// Windows would rewrite: "..", a component ending in a dot or space, or a doubled backslash.
// Characters such as * and : inside the path are refused too.
INSTANTIATE_TEST_SUITE_P(
    Destination, ParseCommandLineTest,
    testing::Values(
        Case{"/D=C:\\Games\\Darvex", false, false, "C:\\Games\\Darvex\\"},
        Case{"/S /D=C:\\Program Files\\My  Game", true, false,
             "C:\\Program Files\\My  Game\\"},
        Case{"/S /d=C:\\Some Folder\\ \t ", true, false, "C:\\Some Folder\\"},
        Case{"/D=D:\\", false, false, "D:\\"},
        Case{"/D=\"C:\\Program Files\\X\"", false, false,
             "C:\\Program Files\\X\\"},
        Case{"\"/D=C:\\Program Files\\X\"", false, false,
             "C:\\Program Files\\X\\"},
        Case{"/D=\\\\server\\share\\Darvex", false, false,
             "\\\\server\\share\\Darvex\\"},
        Case{"/S /D=C:\\" + kGames + "\\" + kDarvex, true, false,
             "C:\\" + kGames + "\\" + kDarvex + "\\"},
        // The rest of the line belongs to /D=, and a slash is no name's.
        Case{"/D=C:\\Games /S", false, false, "", "",
             std::string("поставьте его последним"_cp1251)},
        Case{"/S /D=Games\\Darvex", true, false, "", "",
             std::string("полным путём"_cp1251)},
        Case{"/D=\\Games", false, false, "", "",
             std::string("полным путём"_cp1251)},
        Case{"/D=C:Games", false, false, "", "",
             std::string("полным путём"_cp1251)},
        Case{"/D=C:", false, false, "", "", std::string("полным путём"_cp1251)},
        Case{"/D=\\\\server", false, false, "", "",
             std::string("полным путём"_cp1251)},
        Case{"/D=\\\\server\\share", false, false, "\\\\server\\share\\"},
        Case{"/D=", false, false, "", "", std::string("нужна папка"_cp1251)},
        Case{"/D", false, false, "", "", std::string("нужна папка"_cp1251)},
        Case{"/D=C:\\a\\..\\b", false, false, "", "",
             std::string("Windows изменила бы"_cp1251)},
        Case{"/D=C:\\a.\\b", false, false, "", "",
             std::string("Windows изменила бы"_cp1251)},
        Case{"/D=C:\\a \\b", false, false, "", "",
             std::string("Windows изменила бы"_cp1251)},
        Case{"/D=C:\\a\\\\b", false, false, "", "",
             std::string("Windows изменила бы"_cp1251)},
        Case{"/D=C:\\a*b", false, false, "", "", "\"*\""},
        Case{"/D=C:\\a:b", false, false, "", "", "\":\""}));

// Refused: unknown switches, bare words, a lone slash, a value given to /S, an empty /LOG= and a
// second /LOG=. Options parsed before the fault keep their values; the repeated /LOG= row still
// expects "a.log".
INSTANTIATE_TEST_SUITE_P(
    Errors, ParseCommandLineTest,
    testing::Values(Case{"/X", false, false, "", "",
                         std::string("Неизвестный параметр \"/X\""_cp1251)},
                    Case{"/VERYSILENT", false, false, "", "",
                         std::string("Неизвестный параметр"_cp1251)},
                    // What was understood stays: a bad silent command line
                    // stays silent and is still logged.
                    Case{"/LOG=l.txt /Q /S", true, false, "", "l.txt",
                         std::string("Неизвестный параметр"_cp1251)},
                    // The Cyrillic capital Es looks like S and is not it.
                    Case{"/\xD1", false, false, "", "",
                         std::string("Неизвестный параметр"_cp1251)},
                    Case{"setup", false, false, "", "",
                         std::string("Непонятный параметр \"setup\""_cp1251)},
                    Case{"/", false, false, "", "",
                         std::string("Непонятный параметр"_cp1251)},
                    Case{"/S=1", false, false, "", "",
                         std::string("не принимает значения"_cp1251)},
                    Case{"/LOG=", false, false, "", "",
                         std::string("нужно имя файла"_cp1251)},
                    Case{"/LOG", false, false, "", "",
                         std::string("нужно имя файла"_cp1251)},
                    Case{"/LOG=a.log /LOG=b.log", false, false, "", "a.log",
                         std::string("указан дважды"_cp1251)},
                    // The first fault is the one reported.
                    Case{"/X /Y", false, false, "", "", "\"/X\""}));

// The program name ends at the first blank, or at the closing quote when it starts with one, even
// with no blank after the quote. The blanks and tabs after it are dropped. An unclosed quote
// swallows the whole line, leaving no arguments.
TEST(ArgumentsOf, DropsTheProgramName) {
  struct {
    std::string line;
    std::string arguments;
  } cases[] = {
      {"install.exe", ""},
      {"install.exe /S", "/S"},
      {"install.exe  \t/S /D=C:\\A B", "/S /D=C:\\A B"},
      {"\"C:\\Program Files\\Setup\\install.exe\" /S", "/S"},
      {"\"C:\\Program Files\\Setup\\install.exe\"/S", "/S"},
      {"\"C:\\unclosed /S", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArgumentsOf(c.line), c.arguments) << c.line;
  }
}

TEST(UsageText, NamesEverySwitchAndExitCodeAndOnlyItsOwnProduct) {
  // Runs once for each product name, each time also requiring the other name to be absent from the
  // text.
  for (const auto& [product, other] :
       {std::pair{"Darvex", "Plenta"}, std::pair{"Plenta", "Darvex"}}) {
    SCOPED_TRACE(product);
    const std::string usage = UsageText(product);
    // Required pieces: every switch, and every exit code at the start of a line (a carriage
    // return, the number, then a space). Also an example line using the product's own folder, and
    // the exit-code heading.
    for (const std::string& piece : std::initializer_list<std::string>{
             "/S", "/D=", "/LOG=", "/?", "/HELP", "\r0 ", "\r1 ", "\r2 ",
             "\r3 ", "\r4 ", "\r1618 ",
             "/S /D=C:\\My Games\\" + std::string(product),
             std::string("Коды завершения:"_cp1251)}) {
      EXPECT_NE(usage.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(usage.find(other), std::string::npos);
    // Russian but for the switches, codes, paths and names: no English word
    // of the old list is left.
    std::string words = usage;
    // Every "Uninstall.exe" is cut out first because it contains the lowercase word "install",
    // which would trip the English-word check below.
    for (std::size_t at;
         (at = words.find("Uninstall.exe")) != std::string::npos;) {
      words.erase(at, std::string("Uninstall.exe").size());
    }
    for (const char* english : {"Switches", "Exit codes", "install"}) {
      EXPECT_EQ(words.find(english), std::string::npos) << english;
    }
    // Lines of a box's text are separated by carriage returns alone.
    EXPECT_EQ(usage.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace app
