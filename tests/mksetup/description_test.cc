/*
 * Checks ParseDescription on setup descriptions read against an in-memory file system that holds a
 * licence file next to the description. One test walks a description using every key, another the
 * defaults of the optional keys, and a table of broken descriptions checks each error message with
 * its file name and, where given, line number. Parsed text is held in code page 1251, so expected
 * strings are converted with the _cp1251 literal and error messages back to UTF-8.
 */
#include "mksetup/description.h"

#include <gtest/gtest.h>

#include <string>

#include "install/memory_file_system.h"
#include "mksetup/errors.h"
#include "platform/codepage.h"
#include "platform/cp1251_literal.h"

namespace mksetup {
namespace {

using platform::literals::operator""_cp1251;

// A complete description: every key of both sections.
constexpr char kFull[] =
    "\xEF\xBB\xBF; Пролёт's setup\r\n"
    "[product]\r\n"
    "name = Пролёт\r\n"
    "version = 2.1\r\n"
    "maker = Северный ветер\r\n"
    "key = A1b2c3d4e5f60718\r\n"
    "licence = licence.txt\r\n"
    "folder = D:\\Apps\\Пролёт\r\n"
    "folders = keep\r\n"
    "icon = art/p.ico\r\n"
    "side-picture = /abs/side.bmp\r\n"
    "description = Установка\r\n"
    "\r\n"
    "# the font\r\n"
    "[system-file]\r\n"
    "name = tahoma.TTF\r\n"
    "folder = fonts\r\n"
    "message = Шрифт \\n не скопирован: C:\\\\Fonts  \r\n"
    "[ system-file ]\n"
    "name=riched20.dll\n"
    "folder=system\n"
    "message=x";

// Each test gets its own file system seeded with dir/licence.txt; the licence key is resolved
// relative to the description's directory, so "licence.txt" in dir/p.ini reads that file.
class DescriptionTest : public ::testing::Test {
 protected:
  DescriptionTest() {
    // CRLF and bare LF endings plus an empty line: the parse must yield three lines, the middle
    // one empty.
    const std::string licence = "LICENCE\r\n\r\nПункт 1.\n";
    fs_.files["dir/licence.txt"] = {licence.begin(), licence.end()};
  }
  Description Parse(const std::string& text) {
    return ParseDescription(text, "dir/p.ini", fs_);
  }
  // Only EBadInput is caught, and its message is in code page 1251, hence the conversion; a
  // description that parses returns "(parsed)" so a missing error shows as a mismatch rather than
  // a crash.
  std::string Error(const std::string& text) {
    try {
      Parse(text);
    } catch (const EBadInput& e) {
      return platform::Cp1251ToUtf8(e.what());
    }
    return "(parsed)";
  }

  testing_support::MemoryFileSystem fs_;
};

TEST_F(DescriptionTest, EveryKeyReachesItsValue) {
  const Description d = Parse(kFull);
  const install::ProductValues& v = d.values;
  EXPECT_EQ(v.name, "Пролёт"_cp1251);
  EXPECT_EQ(v.version, "2.1");
  EXPECT_EQ(v.maker, "Северный ветер"_cp1251);
  EXPECT_EQ(v.key, (install::PayloadKey{0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6,
                                        0x07, 0x18}));
  EXPECT_EQ(v.licence, (std::vector<std::string>{
                           "LICENCE", "", std::string("Пункт 1."_cp1251)}));
  EXPECT_EQ(v.default_dest_dir, "D:\\Apps\\Пролёт\\"_cp1251);
  EXPECT_EQ(v.folders, install::FolderMode::kKeep);
  EXPECT_EQ(d.icon, "dir/art/p.ico");
  EXPECT_EQ(d.side_picture, "/abs/side.bmp");
  EXPECT_EQ(d.file_description, "Установка"_cp1251);
  ASSERT_EQ(v.system_files.size(), 2u);
  EXPECT_EQ(v.system_files[0].name, "tahoma.TTF");
  EXPECT_EQ(v.system_files[0].folder, install::SystemFolder::kFonts);
  EXPECT_EQ(v.system_files[0].failure_message,
            "Шрифт \r не скопирован: C:\\Fonts"_cp1251);
  EXPECT_EQ(v.system_files[1].folder, install::SystemFolder::kSystem);
}

TEST_F(DescriptionTest, DefaultsOfTheOptionalKeys) {
  const Description d = Parse(
      "[product]\nname=Darvex\nversion=1.0.0\nmaker=Quelmorin\n"
      "key=a1b2c3d4e5f60718\nlicence=licence.txt\n");
  EXPECT_EQ(d.values.default_dest_dir, "C:\\Program Files\\Darvex\\");
  EXPECT_EQ(d.values.folders, install::FolderMode::kFlat);
  EXPECT_EQ(d.file_description, "Darvex Setup");
  EXPECT_TRUE(d.icon.empty());
  EXPECT_TRUE(d.side_picture.empty());
  EXPECT_TRUE(d.values.system_files.empty());
}

TEST_F(DescriptionTest, BadFilesAreNamedWithTheirLine) {
  const std::string head =
      "[product]\nname=Darvex\nversion=1.0.0\nmaker=Quelmorin\n"
      "licence=licence.txt\n";  // lines 1 to 5
  const std::string key = "key=a1b2c3d4e5f60718\n";
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {head + key + "colour = red\n",
       "dir/p.ini:7: unknown key \"colour\" in [product]"},
      {head + key + "[files]\n",
       "dir/p.ini:7: unknown section [files] (known: [product], "
       "[system-file])"},
      {"name = x\n", "dir/p.ini:1: \"name\" stands before any section"},
      {head + key + "just words\n",
       "dir/p.ini:7: expected key = value, a [section] or a comment"},
      {head + key + "[product\n", "dir/p.ini:7: a section header ends in ]"},
      {head + key + "name = again\n",
       "dir/p.ini:7: \"name\" is given twice in [product]"},
      {head + key + "[product]\n", "dir/p.ini:7: a second [product] section"},
      {"; nothing\n", "dir/p.ini: no [product] section"},
      {head, "dir/p.ini:1: [product] needs a value for \"key\""},
      {head + "key =\n", "dir/p.ini:1: [product] needs a value for \"key\""},
      {head + "key = a1b2c3d4e5f6071\n",
       "dir/p.ini:6: the key is not 16 hex digits"},
      {head + "key = a1b2c3d4e5f6071g\n",
       "dir/p.ini:6: the key is not 16 hex digits"},
      {"[product]\nname = Darvex\xC4\x81\n",
       "dir/p.ini:2: the text holds a character code page 1251 cannot hold "
       "(or is not UTF-8)"},
      {"[product]\nname = \xC3\n",
       "dir/p.ini:2: the text holds a character code page 1251 cannot hold "
       "(or is not UTF-8)"},
      {"[product]\nname=Darvex\nversion=1.x\n",
       "dir/p.ini:3: version \"1.x\" is not one to four numbers of 0 to 65535 "
       "joined by dots"},
      {head + key + "folders = nested\n",
       "dir/p.ini:7: folders is keep or flat"},
      {head + key + "folder = Program Files\\D\n",
       "dir/p.ini: the default folder \"Program Files\\D\\\" is not a full "
       "path (X:\\...) ending in a backslash"},
      {head + key + "licence2 = x\n",
       "dir/p.ini:7: unknown key \"licence2\" in [product]"},
      {"[product]\nname=D\nversion=1\nmaker=Q\nkey=a1b2c3d4e5f60718\n"
       "licence=missing.txt\n",
       "dir/missing.txt: cannot be read"},
      {head + key + "[system-file]\nname=a.dll\nfolder=windows\n",
       "dir/p.ini:9: folder is fonts or system"},
      {head + key + "[system-file]\nname=a.dll\nfolder=system\n",
       "dir/p.ini:7: [system-file] needs a value for \"message\""},
      {head + key + "[system-file]\nname=a.dll\nfolder=system\nmessage=a\\b\n",
       "dir/p.ini:10: a backslash in a message starts \\n (a line break) or "
       "\\\\ (a backslash)"},
      {head + key +
           "[system-file]\nname=a.dll\nfolder=system\nmessage=m\n"
           "[system-file]\nname=A.DLL\nfolder=fonts\nmessage=m\n",
       "dir/p.ini: the system file \"A.DLL\" is named twice"},
  };
  // The text is printed with a failure so the failing case can be told apart.
  for (const auto& c : cases) {
    EXPECT_EQ(Error(c.text), c.message) << c.text;
  }
}

// The licence's second line holds a character code page 1251 cannot hold, and the error names the
// licence file and that line, not the description.
TEST_F(DescriptionTest, LicenceTextOutsideCodePage1251IsNamedByLine) {
  const std::string bad = "ok\r\nsmile \xF0\x9F\x99\x82\r\n";
  fs_.files["dir/licence.txt"] = {bad.begin(), bad.end()};
  EXPECT_EQ(Error("[product]\nname=D\nversion=1\nmaker=Q\n"
                  "key=a1b2c3d4e5f60718\nlicence=licence.txt\n"),
            "dir/licence.txt:2: the text holds a character code page 1251 "
            "cannot hold (or is not UTF-8)");
}

}  // namespace
}  // namespace mksetup
