// The uninstaller end to end: the real Uninstall.exe of each build, started
// as Windows starts it (the Apps & Features entry's UninstallString, exactly
// as written, through CreateProcess), its boxes answered, its exit code and
// what it leaves on disk and in the registry read back. The product folder,
// its record, group, App Paths value and entry are laid out by the test the
// way an install leaves them.

#include <windows.h>

// After <windows.h>, which they need.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/support/dialogs.h"
#include "e2e/support/driver.h"
#include "e2e/support/screens.h"
#include "e2e/support/system.h"
#include "install/install_record.h"

namespace {

using e2e::kWaitMs;
using e2e::Utf8;

constexpr DWORD kRunMs = 30000;
const std::wstring kRoot = L"C:\\uninstall-e2e";
const std::wstring kMakerKey = L"Software\\Quelmorin";
const std::wstring kEntries =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct Product {
  std::wstring name;
  std::wstring uninstaller;  // the built Uninstall.exe
  std::wstring setup;        // the built Install.exe
};

const Product kDarvex{L"Darvex", e2e::WindowsPath(E2E_PROGRAM),
                      e2e::WindowsPath(E2E_DARVEX_SETUP)};
const Product kPlenta{L"Plenta", e2e::WindowsPath(E2E_PLENTA_PROGRAM),
                      e2e::WindowsPath(E2E_PLENTA_SETUP)};

const std::vector<std::wstring> kFiles = {L"Darvex.exe", L"Readme.txt",
                                          L"data\\table.bin"};

std::string Narrow(const std::wstring& text) { return e2e::ToCp1251(text); }

std::wstring FolderOf(const Product& p) {
  return kRoot + L"\\" + p.name + L"\\";
}
std::wstring GroupOf(const Product& p) {
  return e2e::ProgramsFolder() + L"\\" + p.name;
}
std::wstring EntryOf(const Product& p) { return kEntries + p.name; }
// Where a real install on NT makes its group: every user's Programs folder.
std::wstring CommonGroupOf(const Product& p) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0,
                              folder))) {
    return GroupOf(p);
  }
  return std::wstring(folder) + L"\\" + p.name;
}

std::optional<std::wstring> RegString(const std::wstring& key,
                                      const std::wstring& name) {
  const auto value = e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE, key, name);
  if (!value || value->type != REG_SZ || value->bytes.size() < 2) {
    return std::nullopt;
  }
  std::wstring text(reinterpret_cast<const wchar_t*>(value->bytes.data()),
                    value->bytes.size() / 2);
  return text.substr(0, text.find(L'\0'));
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

// The product's files, group, App Paths value, entry and record, as an
// install into FolderOf(p) leaves them (the folder made by it). The files'
// content is the product's name, which is all the uninstaller may not
// depend on.
void LayOut(const Product& p) {
  const std::wstring dir = FolderOf(p);
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) ||
              GetLastError() == ERROR_ALREADY_EXISTS);
  CreateDirectoryW((dir + L"data").c_str(), nullptr);
  install::InstallRecord record;
  record.product = Narrow(p.name);
  record.version = "1.0.0";
  record.dest_dir = Narrow(dir);
  record.folder_created = true;
  record.folders = {"data"};
  for (std::wstring name : kFiles) {
    if (name == L"Darvex.exe") name = p.name + L".exe";
    ASSERT_TRUE(e2e::WriteFileBytes(
        dir + name, std::vector<uint8_t>(p.name.begin(), p.name.end())));
    record.files.push_back({Narrow(name), p.name.size(), 0});
  }
  ASSERT_TRUE(CopyFileW(p.uninstaller.c_str(), (dir + L"Uninstall.exe").c_str(),
                        FALSE));
  const std::wstring group = GroupOf(p);
  CreateDirectoryW(group.c_str(), nullptr);
  record.group_folder = Narrow(group);
  record.group_created = true;
  for (const wchar_t* link : {L"\\Program.lnk", L"\\Readme.lnk"}) {
    ASSERT_TRUE(e2e::WriteFileBytes(group + link, {'L'}));
    record.shortcuts.push_back(Narrow(group + link));
  }
  const std::wstring quoted = L"\"" + dir + L"Uninstall.exe\"";
  const std::vector<std::pair<std::wstring, std::wstring>> entry = {
      {L"DisplayName", p.name},
      {L"Publisher", L"Quelmorin"},
      {L"InstallLocation", dir},
      {L"UninstallString", quoted},
      {L"QuietUninstallString", quoted + L" /S"}};
  if (!KeyExists(EntryOf(p))) {
    record.keys.push_back(
        {platform::RegistryRoot::kLocalMachine, Narrow(EntryOf(p))});
  }
  if (!KeyExists(kMakerKey)) {
    record.keys.push_back(
        {platform::RegistryRoot::kLocalMachine, Narrow(kMakerKey)});
  }
  for (const auto& [name, text] : entry) {
    ASSERT_TRUE(
        e2e::WriteRegistryString(HKEY_LOCAL_MACHINE, EntryOf(p), name, text));
    record.values.push_back({platform::RegistryRoot::kLocalMachine,
                             Narrow(EntryOf(p)), Narrow(name), Narrow(text)});
  }
  ASSERT_TRUE(
      e2e::WriteRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, L"AppPath", dir));
  record.values.push_back({platform::RegistryRoot::kLocalMachine,
                           Narrow(kMakerKey), "AppPath", Narrow(dir)});
  ASSERT_TRUE(e2e::WriteFileBytes(dir + L"Uninstall.dat",
                                  install::EncodeRecord(record)));
}

// Processes of this name (any case) that run now.
std::vector<DWORD> ProcessesNamed(const std::wstring& name) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
      ids.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return ids;
}

bool NoUninstallerLeft() {
  return e2e::WaitUntil(
      kWaitMs, [] { return ProcessesNamed(L"Uninstall.exe").empty(); });
}

// The uninstaller's box, whichever of its processes shows it (the copy it
// starts does the work).
std::optional<e2e::MessageBoxInfo> WaitForBox(const Product& p) {
  const std::wstring caption = L"Удаление " + p.name;
  HWND window = nullptr;
  e2e::WaitUntil(kRunMs, [&] {
    window = FindWindowW(L"#32770", caption.c_str());
    return window != nullptr && IsWindowVisible(window);
  });
  if (window == nullptr) return std::nullopt;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return e2e::WaitForMessageBox(process);
}

std::wstring Lines(std::initializer_list<std::wstring> lines) {
  std::wstring text;
  for (const auto& line : lines) text += (text.empty() ? L"" : L"\r") + line;
  return text;
}

// The uninstaller started by the entry's UninstallString, exactly as the
// system would; with QuietUninstallString when `quiet`.
std::wstring UninstallCommand(const Product& p, bool quiet) {
  const auto command = RegString(
      EntryOf(p), quiet ? L"QuietUninstallString" : L"UninstallString");
  return command.value_or(L"(no entry)");
}

// Answers the question, then the boxes `more` handles until the closing
// box, which is checked against `closing` and answered OK; the exit code.
DWORD RunWithQuestion(const Product& p, int answer, const std::wstring& closing,
                      const std::string& shot,
                      const std::function<void()>& more = nullptr,
                      const std::wstring& command = L"") {
  e2e::Process process(command.empty() ? UninstallCommand(p, false) : command);
  auto question = WaitForBox(p);
  EXPECT_TRUE(question) << e2e::DescribeWindowsOf(process.id());
  if (!question) return STILL_ACTIVE;
  EXPECT_EQ(question->text, L"Вы действительно хотите удалить " + p.name +
                                L" и все его компоненты?");
  if (!shot.empty()) e2e::Screenshot(question->window, "question");
  EXPECT_TRUE(e2e::Answer(*question, answer));
  if (more) more();
  if (!closing.empty()) {
    auto box = WaitForBox(p);
    EXPECT_TRUE(box);
    if (box) {
      EXPECT_EQ(box->text, closing) << e2e::ToString(*box);
      if (!shot.empty()) e2e::Screenshot(box->window, shot);
      EXPECT_TRUE(e2e::Answer(*box, IDOK));
    }
  }
  const DWORD code = process.Wait(kRunMs);
  EXPECT_TRUE(NoUninstallerLeft());
  return code;
}

void ExpectGone(const Product& p) {
  EXPECT_FALSE(e2e::FolderExists(FolderOf(p))) << Utf8(FolderOf(p));
  EXPECT_FALSE(e2e::FolderExists(GroupOf(p))) << Utf8(GroupOf(p));
  EXPECT_FALSE(KeyExists(EntryOf(p)));
}

void ExpectAllThere(const Product& p) {
  for (std::wstring name : kFiles) {
    if (name == L"Darvex.exe") name = p.name + L".exe";
    EXPECT_TRUE(e2e::FileExists(FolderOf(p) + name)) << Utf8(name);
  }
  EXPECT_TRUE(e2e::FileExists(FolderOf(p) + L"Uninstall.exe"));
  EXPECT_TRUE(e2e::FileExists(FolderOf(p) + L"Uninstall.dat"));
  EXPECT_TRUE(e2e::FileExists(GroupOf(p) + L"\\Readme.lnk"));
  EXPECT_EQ(RegString(EntryOf(p), L"DisplayName"), p.name);
}

class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::ForgetScreenshotsOfCurrentTest();
    Forget();
    CreateDirectoryW(kRoot.c_str(), nullptr);
  }
  void TearDown() override { Forget(); }
  static void Forget() {
    e2e::RemoveTree(kRoot);
    for (const Product* p : {&kDarvex, &kPlenta}) {
      e2e::RemoveTree(GroupOf(*p));
      e2e::RemoveTree(CommonGroupOf(*p));
      e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, EntryOf(*p));
    }
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kMakerKey);
  }
};

// The real thing: each build's Install.exe /S writes the uninstaller, its
// record and the entry; the entry's UninstallString with Yes then takes away
// the folder, the shortcuts and the group, AppPath, the maker's key and the
// entry, and no process of it stays.
TEST_F(UninstallTest, RealInstallThenUninstallOnBothBuilds) {
  e2e::WindowsVersionSetting version(L"Install.exe", L"win7");
  for (const Product* p : {&kDarvex, &kPlenta}) {
    SCOPED_TRACE(Utf8(p->name));
    const std::wstring dir = FolderOf(*p);
    e2e::Process setup(e2e::Quoted(p->setup) + L" /S /D=" + dir);
    ASSERT_EQ(setup.Wait(kRunMs), 0u);
    const auto bytes = e2e::ReadFileBytes(dir + L"Uninstall.dat");
    ASSERT_TRUE(bytes);
    const install::InstallRecord record = install::DecodeRecord(*bytes);
    EXPECT_EQ(record.product, Narrow(p->name));
    EXPECT_TRUE(record.folder_created);
    ASSERT_FALSE(record.shortcuts.empty());
    EXPECT_TRUE(e2e::FileExists(e2e::FromCp1251(record.shortcuts[0])));
    EXPECT_EQ(RegString(EntryOf(*p), L"UninstallString"),
              L"\"" + dir + L"Uninstall.exe\"");
    EXPECT_EQ(RegString(kMakerKey, L"AppPath"), dir);

    EXPECT_EQ(
        RunWithQuestion(
            *p, IDYES,
            L"Программа " + p->name + L" удалена с вашего компьютера.", ""),
        0u);
    ExpectGone(*p);
    for (const std::string& link : record.shortcuts) {
      EXPECT_FALSE(e2e::FileExists(e2e::FromCp1251(link))) << link;
    }
    EXPECT_FALSE(e2e::FolderExists(e2e::FromCp1251(record.group_folder)))
        << record.group_folder;
    EXPECT_FALSE(KeyExists(kMakerKey));
  }
}

// Yes: the folder with every file, the shortcuts and the group, AppPath,
// the maker's key and the entry all go, on both builds; no process stays.
TEST_F(UninstallTest, YesRemovesEverythingOnBothBuilds) {
  for (const Product* p : {&kDarvex, &kPlenta}) {
    SCOPED_TRACE(Utf8(p->name));
    LayOut(*p);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(RunWithQuestion(
                  *p, IDYES,
                  L"Программа " + p->name + L" удалена с вашего компьютера.",
                  p == &kDarvex ? "done" : ""),
              0u);
    ExpectGone(*p);
    EXPECT_FALSE(KeyExists(kMakerKey));
  }
  EXPECT_TRUE(e2e::FolderExists(kRoot));  // the parent was not the install's
}

// Also when started through the folder's short (8.3) name, which the record
// does not spell: it is the same folder.
TEST_F(UninstallTest, NoLeavesEverythingAndExits1) {
  LayOut(kDarvex);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(RunWithQuestion(kDarvex, IDNO, L"", ""), 1u);
  wchar_t short_path[MAX_PATH] = {};
  const std::wstring program = FolderOf(kDarvex) + L"Uninstall.exe";
  ASSERT_NE(GetShortPathNameW(program.c_str(), short_path, MAX_PATH), 0u);
  ASSERT_NE(std::wstring(short_path), program);
  EXPECT_EQ(
      RunWithQuestion(kDarvex, IDNO, L"", "", nullptr, e2e::Quoted(short_path)),
      1u);
  ExpectAllThere(kDarvex);
  EXPECT_EQ(RegString(kMakerKey, L"AppPath"), FolderOf(kDarvex));
}

// A file the person added stays with its folder and is named in the closing
// box; all the rest goes. Exit code 4.
TEST_F(UninstallTest, FileThePersonAddedStaysAndIsNamed) {
  LayOut(kDarvex);
  ASSERT_FALSE(HasFatalFailure());
  const std::wstring notes = FolderOf(kDarvex) + L"data\\notes.txt";
  ASSERT_TRUE(e2e::WriteFileBytes(notes, {'n'}));
  EXPECT_EQ(RunWithQuestion(kDarvex, IDYES,
                            Lines({L"Программа Darvex удалена, но некоторые "
                                   L"файлы не удалось удалить:",
                                   notes, L"Удалите их вручную."}),
                            "left"),
            4u);
  EXPECT_TRUE(e2e::FileExists(notes));
  EXPECT_EQ(e2e::FolderEntries(FolderOf(kDarvex)),
            std::vector<std::wstring>{L"data"});
  EXPECT_FALSE(e2e::FolderExists(GroupOf(kDarvex)));
  EXPECT_FALSE(KeyExists(EntryOf(kDarvex)));
}

// A product file held open: the Retry/Cancel box; Retry after it is closed
// removes it, Cancel leaves it and the closing box names it.
TEST_F(UninstallTest, FileInUseRetryAfterClosingOrCancel) {
  const std::wstring exe = FolderOf(kDarvex) + L"Darvex.exe";
  const std::wstring asked = L"Файл " + exe +
                             L" используется. Закройте Darvex и нажмите "
                             L"«Повтор».";
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    LayOut(kDarvex);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<e2e::LockedFile> lock;
    lock.emplace(exe);
    ASSERT_TRUE(lock->ok());
    const DWORD code = RunWithQuestion(
        kDarvex, IDYES,
        retry ? L"Программа Darvex удалена с вашего компьютера."
              : Lines({L"Программа Darvex удалена, но некоторые файлы не "
                       L"удалось удалить:",
                       exe, L"Удалите их вручную."}),
        "", [&] {
          auto box = WaitForBox(kDarvex);
          ASSERT_TRUE(box);
          EXPECT_EQ(box->text, asked);
          if (retry) e2e::Screenshot(box->window, "in-use");
          lock.reset();
          EXPECT_TRUE(e2e::Answer(*box, retry ? IDRETRY : IDCANCEL));
        });
    EXPECT_EQ(code, retry ? 0u : 4u);
    EXPECT_EQ(e2e::FileExists(exe), !retry);
    if (retry) ExpectGone(kDarvex);
    Forget();
    CreateDirectoryW(kRoot.c_str(), nullptr);
  }
}

// Both products installed, Plenta last (AppPath names its folder):
// uninstalling Darvex leaves Plenta's AppPath, the maker's key and all of
// Plenta.
TEST_F(UninstallTest, UninstallingDarvexLeavesPlenta) {
  LayOut(kDarvex);
  LayOut(kPlenta);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(
      RunWithQuestion(kDarvex, IDYES,
                      L"Программа Darvex удалена с вашего компьютера.", ""),
      0u);
  ExpectGone(kDarvex);
  EXPECT_EQ(RegString(kMakerKey, L"AppPath"), FolderOf(kPlenta));
  ExpectAllThere(kPlenta);
}

// A damaged record: the refusal, exit code 3, nothing deleted.
TEST_F(UninstallTest, DamagedRecordIsRefusedWithNothingDeleted) {
  LayOut(kDarvex);
  ASSERT_FALSE(HasFatalFailure());
  const std::wstring record = FolderOf(kDarvex) + L"Uninstall.dat";
  auto bytes = e2e::ReadFileBytes(record);
  ASSERT_TRUE(bytes);
  (*bytes)[bytes->size() / 2] ^= 0x20;
  ASSERT_TRUE(e2e::WriteFileBytes(record, *bytes));

  e2e::Process process(UninstallCommand(kDarvex, false));
  auto box = WaitForBox(kDarvex);
  ASSERT_TRUE(box) << e2e::DescribeWindowsOf(process.id());
  EXPECT_EQ(box->text,
            L"Сведения об установке Darvex не найдены или "
            L"повреждены. Удаление невозможно.");
  e2e::Screenshot(box->window, "refused");
  EXPECT_TRUE(e2e::Answer(*box, IDOK));
  EXPECT_EQ(process.Wait(kRunMs), 3u);
  EXPECT_TRUE(NoUninstallerLeft());
  ExpectAllThere(kDarvex);
  EXPECT_EQ(RegString(kMakerKey, L"AppPath"), FolderOf(kDarvex));
}

// /S through QuietUninstallString with /LOG=: no window, exit code 0, the
// log of every step; then with a file held open: exit code 4 and a PROBLEM
// line naming it.
TEST_F(UninstallTest, SilentUninstallWithALog) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "free");
    LayOut(kDarvex);
    ASSERT_FALSE(HasFatalFailure());
    const std::wstring exe = FolderOf(kDarvex) + L"Darvex.exe";
    std::optional<e2e::LockedFile> lock;
    if (held) lock.emplace(exe);
    const std::wstring log = kRoot + L"\\uninstall.log";
    e2e::Process process(UninstallCommand(kDarvex, true) + L" /LOG=" + log);
    bool window_seen = false;
    e2e::WaitUntil(kRunMs, [&] {
      window_seen =
          window_seen || FindWindowW(L"#32770", L"Удаление Darvex") != nullptr;
      return !process.Running();
    });
    EXPECT_FALSE(window_seen);
    EXPECT_EQ(process.Wait(kWaitMs), held ? 4u : 0u);
    EXPECT_TRUE(NoUninstallerLeft());
    const std::string text = e2e::LogText(log);
    EXPECT_NE(text.find("Darvex uninstall: silent"), std::string::npos) << text;
    // The work was done by the copy, which moved the waiting original away.
    EXPECT_NE(text.find("moved the running uninstaller \"" +
                        Narrow(FolderOf(kDarvex)) + "Uninstall.exe\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("deleted \"C:\\uninstall-e2e\\Darvex\\Readme.txt\""),
              std::string::npos)
        << text;
    if (held) {
      EXPECT_NE(text.find("PROBLEM: could not delete \"" + Narrow(exe) + "\""),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("exit code 4 (removed, something stayed)"),
                std::string::npos)
          << text;
    } else {
      EXPECT_EQ(text.find("PROBLEM"), std::string::npos) << text;
      EXPECT_NE(text.find("exit code 0 (removed)"), std::string::npos) << text;
      ExpectGone(kDarvex);
    }
    lock.reset();
    Forget();
    CreateDirectoryW(kRoot.c_str(), nullptr);
  }
}

// While the product's setup program runs, the uninstaller does nothing and
// exits 1618: silently with a log line, otherwise with the setup program's
// box.
TEST_F(UninstallTest, WhileTheSetupRunsItExits1618) {
  LayOut(kDarvex);
  ASSERT_FALSE(HasFatalFailure());
  e2e::Process setup(e2e::Quoted(kDarvex.setup));
  ASSERT_NE(e2e::WaitForWindow(setup.id(), L"Welcome"), nullptr)
      << e2e::DescribeWindowsOf(setup.id());

  const std::wstring log = kRoot + L"\\busy.log";
  e2e::Process silent(UninstallCommand(kDarvex, true) + L" /LOG=" + log);
  EXPECT_EQ(silent.Wait(kRunMs), 1618u);
  const std::string text = e2e::LogText(log);
  EXPECT_NE(text.find("another copy of the Darvex setup or uninstaller is "
                      "running: nothing was done"),
            std::string::npos)
      << text;

  e2e::Process asked(UninstallCommand(kDarvex, false));
  auto box = WaitForBox(kDarvex);
  ASSERT_TRUE(box) << e2e::DescribeWindowsOf(asked.id());
  EXPECT_EQ(box->text, L"Программа установки Darvex уже запущена.");
  e2e::Screenshot(box->window, "uninstall while the setup runs");
  EXPECT_TRUE(e2e::Answer(*box, IDOK));
  EXPECT_EQ(asked.Wait(kRunMs), 1618u);
  EXPECT_TRUE(NoUninstallerLeft());
  ExpectAllThere(kDarvex);
  setup.Kill();
}

// /? shows the switches and exit codes even with /S and exits 0; an unknown
// switch is a box with the same list and exit code 2 (none with /S). Both
// touch nothing.
TEST_F(UninstallTest, HelpAndBadSwitches) {
  LayOut(kDarvex);
  ASSERT_FALSE(HasFatalFailure());
  const std::wstring program = FolderOf(kDarvex) + L"Uninstall.exe";
  struct Case {
    std::wstring arguments;
    DWORD exit_code;
    bool box;
    std::wstring first_line;
  };
  for (const Case& c :
       std::vector<Case>{{L"/?", 0, true, L"Параметры:"},
                         {L"/S /HELP", 0, true, L"Параметры:"},
                         {L"/X", 2, true, L"Неизвестный параметр \"/X\"."},
                         {L"/S /X", 2, false, L""}}) {
    SCOPED_TRACE(Utf8(c.arguments));
    e2e::Process process(e2e::Quoted(program) + L" " + c.arguments);
    if (c.box) {
      auto box = WaitForBox(kDarvex);
      ASSERT_TRUE(box) << e2e::DescribeWindowsOf(process.id());
      EXPECT_EQ(box->text.rfind(c.first_line, 0), 0u) << e2e::ToString(*box);
      EXPECT_NE(box->text.find(L"4   удалено, но что-то осталось"),
                std::wstring::npos);
      EXPECT_NE(box->text.find(L"1618   уже запущена другая установка Darvex"),
                std::wstring::npos);
      EXPECT_EQ(box->text.find(L"Plenta"), std::wstring::npos);
      if (c.arguments == L"/?") e2e::Screenshot(box->window, "help");
      EXPECT_TRUE(e2e::Answer(*box, IDOK));
    }
    EXPECT_EQ(process.Wait(kRunMs), c.exit_code);
    EXPECT_TRUE(NoUninstallerLeft());
  }
  ExpectAllThere(kDarvex);
}

// Under Windows 98 the install places shared libraries in the system folder;
// the uninstall leaves them (other programs may use them) and says so, and
// takes away the rest, the group in the user's own Programs folder too.
TEST(UninstallWin9xTest, SharedSystemFilesStay) {
  e2e::WindowsVersionSetting version(L"Install.exe", L"win98");
  e2e::ScratchFolder root(kRoot);
  const std::wstring dir = FolderOf(kDarvex);
  e2e::Process setup(e2e::Quoted(kDarvex.setup) + L" /S /D=" + dir);
  ASSERT_EQ(setup.Wait(kRunMs), 0u);
  const auto bytes = e2e::ReadFileBytes(dir + L"Uninstall.dat");
  ASSERT_TRUE(bytes);
  const install::InstallRecord record = install::DecodeRecord(*bytes);
  ASSERT_FALSE(record.system_files.empty());

  const std::wstring log = kRoot + L"\\win98-uninstall.log";
  e2e::Process process(UninstallCommand(kDarvex, true) + L" /LOG=" + log);
  EXPECT_EQ(process.Wait(kRunMs), 0u);
  EXPECT_TRUE(NoUninstallerLeft());
  const std::string text = e2e::LogText(log);
  for (const std::string& path : record.system_files) {
    EXPECT_TRUE(e2e::FileExists(e2e::FromCp1251(path))) << path;
    EXPECT_NE(text.find("kept the system file \"" + path +
                        "\": other programs share it"),
              std::string::npos)
        << text;
  }
  EXPECT_FALSE(e2e::FolderExists(dir));
  EXPECT_FALSE(e2e::FolderExists(e2e::FromCp1251(record.group_folder)))
      << record.group_folder;
  EXPECT_FALSE(KeyExists(EntryOf(kDarvex)));
  EXPECT_FALSE(KeyExists(kMakerKey));
}

}  // namespace
