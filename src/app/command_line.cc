#include "app/command_line.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/cp1251_literal.h"

namespace app {

namespace {

using platform::literals::operator""_cp1251;

// What a bad command line is told, in the program's language; switch names
// stay as they are typed.
constexpr std::string_view kDestinationNeeded =
    "Для /D= нужна папка, например /D=C:\\Games\\."_cp1251;
constexpr std::string_view kNotFullPath =
    "Папка в /D= должна быть полным путём, например C:\\Games\\: "_cp1251;
constexpr std::string_view kForbiddenCharacter =
    "Папка в /D= не может содержать символ "_cp1251;
constexpr std::string_view kPutItLast =
    " (/D= занимает остаток строки: поставьте его последним)"_cp1251;
constexpr std::string_view kNameWindowsWouldChange =
    "В папке /D= есть имя, которое Windows изменила бы: "_cp1251;
constexpr std::string_view kUnexpectedArgument = "Непонятный параметр "_cp1251;
constexpr std::string_view kSwitchesStart =
    ": параметры начинаются с / или -."_cp1251;
constexpr std::string_view kTheSwitch = "Параметр "_cp1251;
constexpr std::string_view kTakesNoValue = " не принимает значения."_cp1251;
constexpr std::string_view kLogNameNeeded =
    "Для /LOG= нужно имя файла, например /LOG=setup.log."_cp1251;
constexpr std::string_view kLogTwice = "/LOG= указан дважды."_cp1251;
constexpr std::string_view kUnknownSwitch = "Неизвестный параметр "_cp1251;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters that no file or folder name may hold on Windows; ":" is allowed
// only after the drive letter, which the caller has already taken off.
bool IsForbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

std::string Quoted(std::string_view text) {
  // Appended piece by piece: "literal" + std::string&& draws a false
  // -Wrestrict from GCC 12 at -O3.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// The destination folder of /D=, with its trailing backslash, or an error.
// Windows drops blanks and full stops that end a name, so a folder named so
// would be made under another name than the one recorded in the registry;
// "." and ".." would record a path that is not the folder's own.
std::string CheckDestination(std::string_view value, std::string& folder) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = TrimBlanks(value.substr(1, value.size() - 2));
  }
  if (value.empty()) return std::string(kDestinationNeeded);

  std::size_t names_start = 0;
  if (value.size() >= 3 && IsDriveLetter(value[0]) && value[1] == ':' &&
      value[2] == '\\') {
    names_start = 3;
  } else if (value.size() >= 2 && value[0] == '\\' && value[1] == '\\') {
    // \\server\share: both names are required, like the folder names after
    // them.
    names_start = 2;
  } else {
    return std::string(kNotFullPath) + Quoted(value) + ".";
  }

  std::string path(value.substr(0, names_start));
  std::string_view rest = value.substr(names_start);
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  int names = 0;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('\\');
    const std::string_view name = rest.substr(0, cut);
    for (char c : name) {
      if (IsForbidden(c)) {
        std::string message =
            std::string(kForbiddenCharacter) + Quoted(std::string_view(&c, 1));
        if (c == '/') message += kPutItLast;
        return message + ": " + Quoted(value) + ".";
      }
    }
    if (name.empty() || name == "." || name == ".." || IsBlank(name.back()) ||
        name.back() == '.') {
      return std::string(kNameWindowsWouldChange) + Quoted(value) + ".";
    }
    path.append(name);
    path.push_back('\\');
    ++names;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (names_start == 2 && names < 2) {
    return std::string(kNotFullPath) + Quoted(value) + ".";
  }
  folder = path;
  return "";
}

// One argument up to the next blank outside double quotes, the quotes
// dropped: /LOG="C:\My Logs\setup.log" names a file with a space.
std::string_view NextToken(std::string_view& rest, std::string& token) {
  token.clear();
  bool quoted = false;
  std::size_t i = 0;
  for (; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    token.push_back(c);
  }
  const std::string_view raw = rest.substr(0, i);
  rest.remove_prefix(i);
  return raw;
}

// Whether the argument at the start of `rest` is /D=, a leading quote
// allowed.
bool StartsDestination(std::string_view rest) {
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  return rest.size() >= 3 && (rest[0] == '/' || rest[0] == '-') &&
         LowerAscii(rest[1]) == 'd' && rest[2] == '=';
}

std::string Example(const std::string& product) {
  return "      /S /D=C:\\My Games\\" + product;
}

void Fail(CommandLine& result, const std::string& message) {
  if (result.error.empty()) result.error = message;
}

}  // namespace

// The lines of a box's text, separated by carriage returns.
std::string JoinedLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (const std::string_view line : lines) {
    if (!first) text += '\r';
    text += line;
    first = false;
  }
  return text;
}

std::string AnotherInstallLine(const std::string& product) {
  return std::string("1618   уже запущена другая установка "_cp1251) + product;
}

std::string_view ArgumentsOf(std::string_view command_line) {
  std::size_t i = 0;
  if (!command_line.empty() && command_line.front() == '"') {
    // A quoted name ends at its closing quote, even with no blank after it.
    const std::size_t close = command_line.find('"', 1);
    i = close == std::string_view::npos ? command_line.size() : close + 1;
  } else {
    while (i < command_line.size() && !IsBlank(command_line[i])) ++i;
  }
  std::string_view rest = command_line.substr(i);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return rest;
}

CommandLine ParseCommandLine(std::string_view arguments) {
  CommandLine result;
  std::string_view rest = arguments;
  std::string token;
  for (;;) {
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) break;

    if (StartsDestination(rest)) {
      std::string_view value = rest.substr(rest.find('=') + 1);
      if (rest.front() == '"' && !value.empty() && value.back() == '"') {
        value.remove_suffix(1);
      }
      std::string folder;
      const std::string problem = CheckDestination(value, folder);
      if (problem.empty()) {
        result.dest_dir = folder;
      } else {
        Fail(result, problem);
      }
      break;
    }

    const std::string_view raw = NextToken(rest, token);
    if (token.size() < 2 || (token[0] != '/' && token[0] != '-')) {
      Fail(result, std::string(kUnexpectedArgument) + Quoted(raw) +
                       std::string(kSwitchesStart));
      continue;
    }
    const std::size_t equals = token.find('=');
    const std::string name = LowerAscii(token.substr(1, equals - 1));
    const bool has_value = equals != std::string::npos;
    const std::string value = has_value ? token.substr(equals + 1) : "";

    if (name == "s" || name == "?" || name == "help") {
      if (has_value) {
        Fail(result, std::string(kTheSwitch) + Quoted(raw) +
                         std::string(kTakesNoValue));
      } else if (name == "s") {
        result.silent = true;
      } else {
        result.help = true;
      }
    } else if (name == "log") {
      if (value.empty()) {
        Fail(result, std::string(kLogNameNeeded));
      } else if (!result.log_file.empty()) {
        Fail(result, std::string(kLogTwice));
      } else {
        result.log_file = value;
      }
    } else if (name == "d") {
      // /D without "=": the form with "=" was taken above.
      Fail(result, std::string(kDestinationNeeded));
    } else {
      Fail(result, std::string(kUnknownSwitch) + Quoted(raw) + ".");
    }
  }
  return result;
}

std::string UsageText(const std::string& product) {
  // No tabs: a message box does not line them up. Each build names only its
  // own product. (Lines as views joined here: clang 14 crashes checking a
  // local string whose initializer holds these texts.)
  return JoinedLines({
      "Параметры:"_cp1251,
      "/S   установка без окон"_cp1251,
      "/D=папка   папка установки, полный путь;"_cp1251,
      "      до конца строки, пробелы допустимы:"_cp1251,
      Example(product),
      "/LOG=файл   записать журнал установки"_cp1251,
      "/? или /HELP   показать этот список"_cp1251,
      "",
      "Удаление: Uninstall.exe в папке программы,"_cp1251,
      "      те же /S, /LOG=файл и /?"_cp1251,
      "",
      "Коды завершения:"_cp1251,
      "0   установлено (а также после /?)"_cp1251,
      "1   отменено пользователем (Exit Setup)"_cp1251,
      "2   ошибка в командной строке"_cp1251,
      "3   установка не удалась (причина в журнале)"_cp1251,
      "4   установлено с ошибками: системный файл"_cp1251,
      "      не скопирован, ярлык не создан или"_cp1251,
      "      файл не удалён"_cp1251,
      AnotherInstallLine(product),
  });
}

}  // namespace app
