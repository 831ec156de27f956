// Taking a product away by its record, over in-memory files and registry:
// what the install made goes, what others made or changed since stays, a
// file in use is asked about, and a record that is not this product's is
// refused before anything is touched.

#include "install/uninstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/install_log.h"
#include "install/install_record.h"
#include "memory_file_system.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/user_interface.h"

namespace {

using install::InstallRecord;
using platform::MessageButtons;
using platform::MessageResult;
using platform::RegistryRoot;
using platform::RegistryValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kDir[] = "C:\\Darvex\\";
constexpr char kGroup[] = "C:\\Menu\\Darvex";
constexpr char kMaker[] = "Software\\Quelmorin";
constexpr char kEntry[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Darvex";

std::string Text(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

RegistryValue Sz(const std::string& text) {
  return {platform::kRegString, text + '\0'};
}

// Answers each box by a function of its text, and keeps the boxes.
class ScriptedUi : public platform::NoUserInterface {
 public:
  std::function<MessageResult(const std::string&)> answer =
      [](const std::string&) { return MessageResult::kCancel; };
  std::vector<std::string> boxes;

  MessageResult MessageBox(const std::string& text, const std::string& caption,
                           MessageButtons buttons) override {
    EXPECT_EQ(caption, Text("Удаление Darvex"));
    EXPECT_EQ(buttons, MessageButtons::kRetryCancel);
    boxes.push_back(text);
    return answer(text);
  }
};

// Darvex installed into C:\Darvex\ (a folder it made, with a subfolder), its
// group and shortcuts, AppPath, the maker's key and the Apps & Features
// entry; a shared system file; the record and the uninstaller.
struct Installed {
  Installed() {
    files.folders = {"C:\\Darvex", "C:\\Darvex\\sub", "C:\\Menu", kGroup,
                     "C:\\WINDOWS"};
    for (const char* name :
         {"Darvex.exe", "Readme.txt", "sub\\Data.bin", "Uninstall.exe"}) {
      files.files[std::string(kDir) + name] = {1, 2, 3};
    }
    files.files["C:\\WINDOWS\\shared.dll"] = {4};
    files.files[std::string(kGroup) + "\\Darvex.lnk"] = {5};
    files.files[std::string(kGroup) + "\\Readme.lnk"] = {6};
    registry.Put(RegistryRoot::kLocalMachine, kMaker, "AppPath", Sz(kDir));
    registry.Put(RegistryRoot::kLocalMachine, kEntry, "DisplayName",
                 Sz("Darvex"));
    registry.Put(RegistryRoot::kLocalMachine, kEntry, "EstimatedSize",
                 {platform::kRegDword, std::string("\x20\x03\0\0", 4)});

    record.product = "Darvex";
    record.version = "1.0.0";
    record.dest_dir = kDir;
    record.folder_created = true;
    record.files = {
        {"Darvex.exe", 3, 0}, {"Readme.txt", 3, 0}, {"sub\\Data.bin", 3, 0}};
    record.folders = {"sub"};
    record.system_files = {"C:\\WINDOWS\\shared.dll"};
    record.values = {
        {RegistryRoot::kLocalMachine, kMaker, "AppPath", kDir},
        {RegistryRoot::kLocalMachine, kEntry, "DisplayName", "Darvex"},
        {RegistryRoot::kLocalMachine, kEntry, "EstimatedSize", "800"}};
    record.keys = {{RegistryRoot::kLocalMachine, kMaker},
                   {RegistryRoot::kLocalMachine, kEntry}};
    record.group_folder = kGroup;
    record.group_created = true;
    record.shortcuts = {std::string(kGroup) + "\\Darvex.lnk",
                        std::string(kGroup) + "\\Readme.lnk"};
  }

  std::vector<std::string> Uninstall() {
    install::WriteRecord(files, kDir, record);
    const InstallRecord loaded = install::LoadRecordOf(files, kDir, "Darvex");
    return install::Uninstall(loaded, {files, registry, ui, log, {}});
  }

  // The log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text(files.files["C:\\log.txt"].begin(),
                     files.files["C:\\log.txt"].end());
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      const std::string line = text.substr(start, end - start);
      lines.push_back(line.substr(line.find("] ") + 2));
      start = end + 2;
    }
    return lines;
  }

  testing_support::MemoryFileSystem files;
  platform::MemoryRegistry registry;
  ScriptedUi ui;
  install::InstallLog log{files.Create("C:\\log.txt"), [] { return 0; }};
  InstallRecord record;
};

class UninstallTest : public ::testing::Test, public Installed {};

TEST_F(UninstallTest, RemovesEverythingTheInstallMade) {
  EXPECT_THAT(Uninstall(), IsEmpty());
  // Only the shared system file, the log and what was there before remain.
  std::vector<std::string> left;
  for (const auto& [path, bytes] : files.files) left.push_back(path);
  EXPECT_THAT(left, ElementsAre("C:\\WINDOWS\\shared.dll", "C:\\log.txt"));
  EXPECT_THAT(files.folders, ElementsAre("C:\\Menu", "C:\\WINDOWS"));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::kLocalMachine, kMaker));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::kLocalMachine, kEntry));
  EXPECT_TRUE(registry.KeyExists(RegistryRoot::kLocalMachine,
                                 "Software\\Microsoft\\Windows"));
  EXPECT_THAT(ui.boxes, IsEmpty());
  EXPECT_EQ(log.problems(), 0);
  EXPECT_THAT(LogLines(),
              ::testing::Contains(
                  "kept the system file \"C:\\WINDOWS\\shared.dll\": other "
                  "programs share it"));
}

// Whatever others made or changed since the install stays: a file a person
// added (named, with the folders that hold it), another product's AppPath
// (and so the maker's key), a link in the group. A product file whose
// content changed is still the product's.
TEST_F(UninstallTest, KeepsWhatOthersMadeOrChanged) {
  files.files["C:\\Darvex\\sub\\notes.txt"] = {9};
  files.files["C:\\Darvex\\Readme.txt"] = {7, 7, 7, 7, 7};
  files.files[std::string(kGroup) + "\\Other.lnk"] = {8};
  registry.Put(RegistryRoot::kLocalMachine, kMaker, "AppPath",
               Sz("C:\\Plenta\\"));
  registry.Put(RegistryRoot::kLocalMachine, kMaker, "Other", Sz("x"));

  EXPECT_THAT(Uninstall(), ElementsAre("C:\\Darvex\\sub\\notes.txt"));
  EXPECT_EQ(files.files.count("C:\\Darvex\\Readme.txt"), 0u);
  EXPECT_EQ(files.folders.count("C:\\Darvex"), 1u);
  EXPECT_EQ(files.folders.count("C:\\Darvex\\sub"), 1u);
  EXPECT_EQ(files.folders.count(kGroup), 1u);
  EXPECT_EQ(files.files.count(std::string(kGroup) + "\\Darvex.lnk"), 0u);
  EXPECT_EQ(registry.Get(RegistryRoot::kLocalMachine, kMaker, "AppPath"),
            Sz("C:\\Plenta\\"));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::kLocalMachine, kEntry));
  EXPECT_EQ(files.files.count("C:\\Darvex\\Uninstall.dat"), 0u);
}

// A file in use: Retry once it is closed removes it; Cancel leaves it,
// names it and goes on with the rest.
TEST_F(UninstallTest, AsksAboutAFileInUse) {
  const std::string exe = "C:\\Darvex\\Darvex.exe";
  const std::string question = Text(
      "Файл C:\\Darvex\\Darvex.exe используется. Закройте Darvex и нажмите "
      "«Повтор».");
  struct Case {
    bool close_on_retry;
    std::vector<MessageResult> answers;
    std::vector<std::string> left;
  };
  for (const Case& c : std::vector<Case>{
           {true, {MessageResult::kRetry}, {}},
           {false, {MessageResult::kRetry, MessageResult::kCancel}, {exe}}}) {
    SCOPED_TRACE(c.answers.size());
    Installed fresh;
    fresh.files.in_use = {exe};
    std::size_t asked = 0;
    fresh.ui.answer = [&](const std::string&) {
      if (c.close_on_retry) fresh.files.in_use.clear();
      return c.answers[asked++];
    };
    EXPECT_EQ(fresh.Uninstall(), c.left);
    EXPECT_EQ(fresh.ui.boxes,
              std::vector<std::string>(c.answers.size(), question));
    EXPECT_EQ(fresh.files.files.count(exe), c.left.size());
    EXPECT_EQ(fresh.files.files.count("C:\\Darvex\\Readme.txt"), 0u);
    EXPECT_EQ(fresh.log.problems(), c.left.empty() ? 0 : 1);
  }
}

TEST_F(UninstallTest, RefusesARecordThatIsNotThisProductsHere) {
  EXPECT_THROW(install::LoadRecordOf(files, kDir, "Darvex"),
               install::ERecordDamaged);  // none at all
  install::WriteRecord(files, kDir, record);
  EXPECT_THROW(install::LoadRecordOf(files, kDir, "Plenta"),
               install::ERecordDamaged);
  // Carried over from another folder.
  files.files["C:\\Copy\\Uninstall.dat"] =
      files.files["C:\\Darvex\\Uninstall.dat"];
  EXPECT_THROW(install::LoadRecordOf(files, "C:\\Copy\\", "Darvex"),
               install::ERecordDamaged);
  // Folder names match without regard to case.
  record.dest_dir = "c:\\DARVEX";
  install::WriteRecord(files, kDir, record);
  EXPECT_EQ(install::LoadRecordOf(files, kDir, "Darvex"), record);
}

// A record that passed its checks still names nothing outside the folder.
TEST_F(UninstallTest, NeverReachesOutsideTheProductFolder) {
  files.files["C:\\WINDOWS\\win.ini"] = {1};
  record.files.push_back({"..\\WINDOWS\\win.ini", 1, 0});
  record.files.push_back({"C:\\WINDOWS\\win.ini", 1, 0});
  record.files.push_back({"\\WINDOWS\\win.ini", 1, 0});
  record.folders.push_back("..\\WINDOWS");
  EXPECT_THAT(Uninstall(), IsEmpty());
  EXPECT_EQ(files.files.count("C:\\WINDOWS\\win.ini"), 1u);
  EXPECT_EQ(files.folders.count("C:\\WINDOWS"), 1u);
}

TEST(UninstallTextTest, ClosingBoxNamesTwentyPathsThenHowManyMore) {
  std::vector<std::string> left;
  for (int i = 1; i <= 23; ++i) left.push_back("C:\\D\\f" + std::to_string(i));
  const std::string text = install::UninstallLeft("Darvex", left);
  EXPECT_THAT(text, ::testing::StartsWith(
                        Text("Программа Darvex удалена, но некоторые файлы не "
                             "удалось удалить:\rC:\\D\\f1\rC:\\D\\f2\r")));
  EXPECT_THAT(text, HasSubstr("\rC:\\D\\f20\r"));
  EXPECT_THAT(text,
              ::testing::EndsWith(Text("\r... и ещё 3\rУдалите их вручную.")));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("f21")));
  EXPECT_EQ(install::UninstallLeft("Darvex", {"C:\\x"}),
            Text("Программа Darvex удалена, но некоторые файлы не удалось "
                 "удалить:\rC:\\x\rУдалите их вручную."));
}

}  // namespace
