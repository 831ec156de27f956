// The setup program end to end, as a person meets it: the real Install.exe of
// each build started in the Wine prefix, driven through its windows, with
// what it leaves on disk, in the registry and in the Start menu checked
// afterwards. One program, three runs (tests/e2e/CMakeLists.txt): the main
// prefix, a throwaway copy for the Windows 98 and Me settings (their install
// writes into the system folders), and an English-locale prefix.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cipher/gost_cipher.h"
#include "e2e/support/dialogs.h"
#include "e2e/support/driver.h"
#include "e2e/support/screens.h"
#include "e2e/support/system.h"
#include "install/payload.h"
#include "platform/platform.h"
#include "profile/payload_key.h"

namespace {

using e2e::kWaitMs;
using e2e::Utf8;

// An install extracts under a megabyte; under a loaded machine it still
// takes seconds, never a minute.
constexpr DWORD kInstallMs = 60000;

// ------------------------------------------------------------- the builds

struct Build {
  std::string id;
  std::wstring name;  // product name
  std::string program;
  std::string archive;  // the product's zip archive as built
  std::string stage;    // the folder of the files zipped, under their names
  std::vector<std::wstring> libraries;  // into the system folder

  std::wstring DefaultDir() const {
    return L"C:\\Program Files\\" + name + L"\\";
  }
  std::wstring StageFile(const std::wstring& file) const {
    return e2e::WindowsPath(stage) + L"\\" + file;
  }
};

const Build& Darvex() {
  static const Build build{
      "darvex",           L"Darvex",
      E2E_DARVEX_PROGRAM, E2E_DARVEX_ARCHIVE,
      E2E_DARVEX_STAGE,   {L"riched.dll", L"riched20.dll", L"riched32.dll"}};
  return build;
}

const Build& Plenta() {
  static const Build build{"plenta",           L"Plenta",
                           E2E_PLENTA_PROGRAM, E2E_PLENTA_ARCHIVE,
                           E2E_PLENTA_STAGE,   {}};
  return build;
}

std::string BuildName(const ::testing::TestParamInfo<const Build*>& info) {
  return info.param->id;
}

// ------------------------------------------------------------- the archive

struct ArchiveEntry {
  std::wstring name;
  uint32_t dos_stamp = 0;  // date << 16 | time
  uint32_t header_offset = 0;
  size_t central_offset = 0;
};

uint32_t Get(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | b.at(at + static_cast<size_t>(i));
  }
  return v;
}

// The central directory of a plain archive (one part, no comment needed).
std::vector<ArchiveEntry> ListArchive(const std::vector<uint8_t>& zip) {
  std::vector<ArchiveEntry> entries;
  if (zip.size() < 22) return entries;
  size_t end = zip.size() - 22;
  while (end > 0 && Get(zip, end, 4) != 0x06054b50) --end;
  const uint32_t count = Get(zip, end + 10, 2);
  size_t at = Get(zip, end + 16, 4);
  for (uint32_t i = 0; i < count && Get(zip, at, 4) == 0x02014b50; ++i) {
    ArchiveEntry entry;
    entry.central_offset = at;
    entry.dos_stamp = (Get(zip, at + 14, 2) << 16) | Get(zip, at + 12, 2);
    entry.header_offset = Get(zip, at + 42, 4);
    const uint32_t name_length = Get(zip, at + 28, 2);
    for (uint32_t k = 0; k < name_length; ++k) {
      entry.name += static_cast<wchar_t>(zip.at(at + 46 + k));
    }
    entries.push_back(entry);
    at += 46 + name_length + Get(zip, at + 30, 2) + Get(zip, at + 32, 2);
  }
  return entries;
}

std::vector<uint8_t> ArchiveBytes(const Build& build) {
  return e2e::ReadFileBytes(e2e::WindowsPath(build.archive))
      .value_or(std::vector<uint8_t>{});
}

// ------------------------------------------------------ programs for tests

// A copy of the build's program whose payload is replaced: the archive
// enciphered with the given key. Made with the resource functions of
// Windows on a copy in a folder of its own, so its title stays "Install".
std::wstring ProgramWithPayload(const Build& build,
                                const std::vector<uint8_t>& archive,
                                const install::PayloadKey& key,
                                const std::wstring& folder) {
  const std::wstring program = folder + L"\\Install.exe";
  const std::wstring zip = folder + L"\\archive.zip";
  const std::wstring payload = folder + L"\\payload.bin";
  if (!CopyFileW(e2e::WindowsPath(build.program).c_str(), program.c_str(),
                 FALSE) ||
      !e2e::WriteFileBytes(zip, archive)) {
    return {};
  }
  cipher::GostCipher gost;
  install::EncipherArchiveFile(platform::SystemFileSystem(), e2e::ToCp1251(zip),
                               e2e::ToCp1251(payload), gost, key);
  const auto bytes = e2e::ReadFileBytes(payload);
  if (!bytes || bytes->size() != archive.size() + 8) return {};
  const HANDLE update = BeginUpdateResourceW(program.c_str(), FALSE);
  if (update == nullptr) return {};
  const WORD russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
  auto* data = const_cast<uint8_t*>(bytes->data());
  const bool ok = UpdateResourceW(update, L"CUSTOM", L"AUTO", russian, data,
                                  static_cast<DWORD>(bytes->size())) &&
                  EndUpdateResourceW(update, FALSE);
  if (!ok) return {};
  DeleteFileW(zip.c_str());
  DeleteFileW(payload.c_str());
  return program;
}

// ------------------------------------------------------------- the program

const std::wstring kWelcomeCaption = L"Welcome";
const std::wstring kLicenceCaption = L"License Agreement";
const std::wstring kDestinationCaption = L"Выберите путь";
const std::wstring kTitle = L"Install";

std::wstring Join(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += L'\r';
    text += lines[i];
  }
  return text;
}

std::wstring ConfirmationText(const Build& build) {
  return Join(
      {L"Установка не закончена. Если вы ",
       L"выйдете из программы установки сейчас,",
       L" то " + build.name + L" не будет установлен.", L"",
       L"Вы можете запустить установку", L"программы позднее для завершения ",
       L"инсталяции.", L"", L"Для продолжения  инсталяции нажмите",
       L"Resume.  Для выхода из программы", L" установки нажмите Exit Setup."});
}

std::wstring FinishedText(const Build& build) {
  return Join({build.name + L" успешно был установлен на вашу систему,",
               L" пожалуйста перезагрузите компьютер",
               L"для корректной работы программы"});
}

std::wstring WelcomeHeading(const Build& build) {
  return Join({L"Добро пожаловать в программу установки ",
               build.name + L". Эта программа установит на ваш",
               L" компьютер  " + build.name + L"."});
}

std::wstring LibraryMessage(const std::wstring& library) {
  return Join({L"Вы не закрыли все приложения. Поэтому",
               L"программа не смогла скопировать " + library,
               L"необходимый файл для корректной работы программы.",
               L"Прочитайте Readme.txt и установите его вручную."});
}

enum class Page { kWelcome, kLicence, kDestination, kFinished };

const char* PageName(Page page) {
  switch (page) {
    case Page::kWelcome:
      return "welcome";
    case Page::kLicence:
      return "licence";
    case Page::kDestination:
      return "destination";
    case Page::kFinished:
      return "finished";
  }
  return "?";
}

// The setup program running, with its windows found as they appear.
class SetupProgram {
 public:
  explicit SetupProgram(const Build& build, const std::wstring& program = L"")
      : build_(build),
        process_(e2e::Quoted(program.empty() ? e2e::WindowsPath(build.program)
                                             : program)) {}

  e2e::Process& process() { return process_; }
  DWORD id() const { return process_.id(); }
  const Build& build() const { return build_; }

  // A visible form (window class PlatformForm) with this caption.
  HWND Form(const std::wstring& caption, DWORD timeout_ms = kWaitMs) const {
    return e2e::WaitForWindowOfClass(id(), L"PlatformForm", caption,
                                     timeout_ms);
  }

  HWND Backdrop() {
    if (backdrop_ == nullptr) backdrop_ = Form(build_.name);
    return backdrop_;
  }

  // The wizard: the form that opened as "Welcome" (its caption changes).
  HWND Wizard() {
    if (wizard_ == nullptr) wizard_ = Form(kWelcomeCaption);
    return wizard_;
  }

  // The exit confirmation (caption "Install", like the application window,
  // which is not a form).
  HWND Confirmation(DWORD timeout_ms = kWaitMs) const {
    return Form(kTitle, timeout_ms);
  }

  // The visible speed buttons of a form, by caption, sorted.
  static std::vector<std::wstring> Buttons(HWND form) {
    std::vector<std::wstring> texts;
    for (const auto& c : e2e::Controls(form)) {
      if (c.visible && c.class_name == L"PlatformSpeedButton") {
        texts.push_back(c.text);
      }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  static HWND Button(HWND form, const std::wstring& text) {
    const auto found = e2e::FindControl(form, text, L"PlatformSpeedButton");
    return found ? found->window : nullptr;
  }

  // A posted click on the wizard's button with this caption.
  ::testing::AssertionResult Press(const std::wstring& text) {
    return PressOn(Wizard(), text);
  }

  static ::testing::AssertionResult PressOn(HWND form,
                                            const std::wstring& text) {
    const HWND button = Button(form, text);
    if (button == nullptr) {
      return ::testing::AssertionFailure()
             << "no visible button '" << Utf8(text) << "' on '"
             << Utf8(e2e::WindowText(form))
             << "'; buttons: " << Utf8(Join(Buttons(form)));
    }
    e2e::Click(button);
    return ::testing::AssertionSuccess();
  }

  // Waits until the wizard shows the page: its caption and exactly its
  // buttons (and on the destination page the group box).
  ::testing::AssertionResult OnPage(Page page, DWORD timeout_ms = kWaitMs) {
    const HWND wizard = Wizard();
    if (wizard == nullptr) {
      return ::testing::AssertionFailure() << "no wizard window";
    }
    std::wstring caption;
    std::vector<std::wstring> expected;
    switch (page) {
      case Page::kWelcome:
        caption = kWelcomeCaption;
        expected = {L"Cancel", L"Next"};
        break;
      case Page::kLicence:
        caption = kLicenceCaption;
        expected = {L"No", L"Yes"};
        break;
      case Page::kDestination:
        caption = kDestinationCaption;
        expected = {L"Browse...", L"Cancel", L"Yes"};
        break;
      case Page::kFinished:
        caption = kDestinationCaption;
        expected = {L"Finish"};
        break;
    }
    if (e2e::WaitUntil(timeout_ms, [&] {
          return e2e::WindowText(wizard) == caption &&
                 Buttons(wizard) == expected;
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected the " << PageName(page) << " page ('" << Utf8(caption)
           << "' with " << Utf8(Join(expected)) << "), found '"
           << Utf8(e2e::WindowText(wizard)) << "' with buttons "
           << Utf8(Join(Buttons(wizard)));
  }

  // The label of a form showing exactly this text, if any.
  static std::optional<e2e::ControlInfo> Label(HWND form,
                                               const std::wstring& text) {
    return e2e::FindControl(form, text, L"PlatformLabel");
  }

  // The destination page's folder label (inside the group box).
  std::optional<e2e::ControlInfo> FolderLabel() {
    for (const auto& c : e2e::Controls(Wizard())) {
      if (c.class_name != L"Button" || c.text != L"Destination Folder") {
        continue;
      }
      for (const auto& inner : e2e::Controls(c.window)) {
        if (inner.class_name == L"PlatformLabel") return inner;
      }
    }
    return std::nullopt;
  }

  std::wstring Shot(HWND window, const std::string& what) {
    return e2e::Screenshot(window, build_.id + " " + what);
  }

 private:
  const Build& build_;
  e2e::Process process_;
  HWND backdrop_ = nullptr;
  HWND wizard_ = nullptr;
};

// How an install run ended.
struct InstallOutcome {
  bool finished = false;
  std::optional<e2e::MessageBoxInfo> box;  // a box other than a question
  std::vector<std::wstring> questions;     // overwrite questions answered
};

// Presses "Yes" on the destination page and waits for the finished page or a
// message box that is not a question about replacing a file; `replace`
// answers those (by file name; every file replaced when not given).
InstallOutcome Install(
    SetupProgram& program,
    const std::function<bool(const std::wstring&)>& replace = nullptr) {
  InstallOutcome outcome;
  if (!program.Press(L"Yes")) return outcome;
  const HWND wizard = program.Wizard();
  e2e::WaitUntil(kInstallMs, [&] {
    if (SetupProgram::Buttons(wizard) == std::vector<std::wstring>{L"Finish"}) {
      outcome.finished = true;
      return true;
    }
    const auto box = e2e::WaitForMessageBox(program.id(), 0);
    if (!box) return false;
    const std::wstring prefix = L"Replace existing file ";
    if (box->caption == L"File Exists Alert" &&
        box->text.rfind(prefix, 0) == 0 && box->text.back() == L'?') {
      const std::wstring file =
          box->text.substr(prefix.size(), box->text.size() - prefix.size() - 1);
      outcome.questions.push_back(file);
      if (outcome.questions.size() == 1) program.Shot(box->window, "question");
      e2e::Answer(*box, !replace || replace(file) ? IDYES : IDNO);
      return false;
    }
    outcome.box = box;
    return true;
  });
  return outcome;
}

std::string Describe(const InstallOutcome& outcome) {
  if (outcome.finished) return "the finished page";
  if (outcome.box) return e2e::ToString(*outcome.box);
  return "neither the finished page nor a message within the time";
}

// ------------------------------------------------------------- the checks

::testing::AssertionResult IsAt(const std::optional<e2e::ControlInfo>& control,
                                const std::string& what, RECT expected) {
  if (!control) {
    return ::testing::AssertionFailure() << what << ": not found";
  }
  const auto& r = control->in_parent;
  if (r.left == expected.left && r.top == expected.top &&
      r.right == expected.right && r.bottom == expected.bottom) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << what << ": expected at " << e2e::ToString(expected) << ", found "
         << e2e::ToString(*control);
}

RECT Box(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// Every product file in the folder byte for byte as built, with the
// archive's date.
void ExpectProductFiles(const Build& build, const std::wstring& folder) {
  const auto entries = ListArchive(ArchiveBytes(build));
  ASSERT_FALSE(entries.empty()) << build.archive;
  for (const auto& entry : entries) {
    const std::wstring installed = folder + entry.name;
    EXPECT_EQ(e2e::CompareFiles(build.StageFile(entry.name), installed), "");
    const auto stamp = e2e::DosDateTime(installed);
    EXPECT_EQ(stamp.value_or(0), entry.dos_stamp)
        << Utf8(installed) << ": the archive's date";
  }
}

void ExpectAppPath(const std::wstring& folder) {
  const auto value = e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                            L"Software\\Quelmorin", L"AppPath");
  ASSERT_TRUE(value.has_value()) << "no AppPath value";
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << e2e::ToString(value);
  EXPECT_EQ(value->bytes, e2e::RegSzBytes(folder))
      << "expected " << Utf8(folder) << " with its NUL, found "
      << e2e::ToString(value);
}

void ExpectNoAppPath() {
  const auto value = e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                            L"Software\\Quelmorin", L"AppPath");
  EXPECT_FALSE(value.has_value()) << e2e::ToString(value);
}

// On Windows NT the group goes into every user's Programs folder; under the
// Windows 98 and Me settings into the user's own.
std::wstring GroupFolder(const Build& build, bool per_user = false) {
  return (per_user ? e2e::ProgramsFolder() : e2e::CommonProgramsFolder()) +
         L"\\" + build.name;
}

std::wstring EntryKey(const Build& build) {
  return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
         build.name;
}

void ExpectShortcuts(const Build& build, const std::wstring& folder,
                     bool per_user = false) {
  const std::wstring group = GroupFolder(build, per_user);
  EXPECT_EQ(e2e::FolderEntries(group),
            (std::vector<std::wstring>{build.name + L".lnk", L"Readme.lnk"}))
      << Utf8(group);
  const struct {
    std::wstring link;
    std::wstring target;
  } links[] = {{build.name + L".lnk", build.name + L".exe"},
               {L"Readme.lnk", L"Readme.txt"}};
  for (const auto& l : links) {
    const auto shortcut = e2e::ReadShortcut(group + L"\\" + l.link);
    ASSERT_TRUE(shortcut.has_value()) << Utf8(group + L"\\" + l.link);
    EXPECT_EQ(shortcut->target, e2e::ToCp1251(folder + l.target))
        << Utf8(l.link);
    EXPECT_EQ(shortcut->arguments, "") << Utf8(l.link);
    EXPECT_EQ(shortcut->working_dir, e2e::ToCp1251(folder)) << Utf8(l.link);
  }
}

// What an install into `folder` leaves: the product's files, its App Paths
// entry and its shortcuts.
void ExpectInstalled(const Build& build, const std::wstring& folder) {
  ExpectProductFiles(build, folder);
  ExpectAppPath(folder);
  ExpectShortcuts(build, folder);
}

// The Apps & Features entry, every value with its type: what the list of
// installed programs and package managers read.
void ExpectAppsEntry(const Build& build, const std::wstring& folder) {
  const std::wstring uninstaller = L"\"" + folder + L"Uninstall.exe\"";
  SYSTEMTIME today = {};
  GetLocalTime(&today);
  wchar_t date[16];
  swprintf(date, 16, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"DisplayName", build.name},
      {L"DisplayVersion", L"1.0.0"},
      {L"Publisher", L"Quelmorin"},
      {L"InstallLocation", folder},
      {L"DisplayIcon", folder + build.name + L".exe,0"},
      {L"UninstallString", uninstaller},
      {L"QuietUninstallString", uninstaller + L" /S"},
      {L"InstallDate", date},
  };
  for (const auto& [name, text] : strings) {
    const auto value =
        e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE, EntryKey(build), name);
    ASSERT_TRUE(value.has_value()) << "no " << Utf8(name);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << Utf8(name);
    EXPECT_EQ(value->bytes, e2e::RegSzBytes(text))
        << Utf8(name) << ": " << e2e::ToString(value);
  }
  // The installed files' size in KiB, rounded up.
  uint64_t bytes = 0;
  for (const auto& entry : ListArchive(ArchiveBytes(build))) {
    bytes += e2e::ReadFileBytes(folder + entry.name)
                 .value_or(std::vector<uint8_t>{})
                 .size();
  }
  bytes += e2e::ReadFileBytes(folder + L"Uninstall.exe")
               .value_or(std::vector<uint8_t>{})
               .size();
  const std::pair<const wchar_t*, DWORD> numbers[] = {
      {L"EstimatedSize", static_cast<DWORD>((bytes + 1023) / 1024)},
      {L"NoModify", 1},
      {L"NoRepair", 1},
  };
  for (const auto& [name, number] : numbers) {
    const auto value =
        e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE, EntryKey(build), name);
    ASSERT_TRUE(value.has_value()) << "no " << Utf8(name);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD)) << Utf8(name);
    const auto* raw = reinterpret_cast<const uint8_t*>(&number);
    EXPECT_EQ(value->bytes, std::vector<uint8_t>(raw, raw + 4))
        << Utf8(name) << ": " << e2e::ToString(value);
  }
}

// Nothing of an install: no App Paths value, no entry, no group.
void ExpectNothingRegistered(const Build& build) {
  ExpectNoAppPath();
  EXPECT_FALSE(e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE, EntryKey(build),
                                      L"DisplayName"))
      << "an Apps & Features entry";
  EXPECT_FALSE(e2e::FolderExists(GroupFolder(build))) << "a group";
}

void ForgetInstall(const Build& build) {
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin");
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, EntryKey(build));
  e2e::RemoveTree(build.DefaultDir());
  if (!e2e::CommonProgramsFolder().empty()) {
    e2e::RemoveTree(GroupFolder(build));
  }
  if (!e2e::ProgramsFolder().empty()) {
    e2e::RemoveTree(GroupFolder(build, /*per_user=*/true));
  }
}

// What lies in the system folders the Windows 98 and Me install writes to,
// to tell whether anything there changed.
std::map<std::wstring, std::optional<std::vector<uint8_t>>> SystemFilesNow() {
  std::map<std::wstring, std::optional<std::vector<uint8_t>>> files;
  for (const auto* name : {L"riched.dll", L"riched20.dll", L"riched32.dll"}) {
    const std::wstring path = e2e::SystemFolder() + L"\\" + name;
    files[path] = e2e::ReadFileBytes(path);
  }
  const std::wstring font = e2e::FontsFolder() + L"\\tahoma.TTF";
  files[font] = e2e::ReadFileBytes(font);
  return files;
}

void ExpectUnchanged(
    const std::map<std::wstring, std::optional<std::vector<uint8_t>>>& before) {
  for (const auto& [path, bytes] : SystemFilesNow()) {
    EXPECT_TRUE(bytes == before.at(path)) << Utf8(path) << " changed";
  }
}

// ------------------------------------------------------------- fixtures

// Cancel, then Exit Setup: the program ends; after a failed install it
// takes back what the install made first.
::testing::AssertionResult LeaveWithExitSetup(SetupProgram& program) {
  if (!program.Press(L"Cancel")) {
    return ::testing::AssertionFailure() << "no Cancel";
  }
  const HWND confirmation = program.Confirmation();
  if (confirmation == nullptr) {
    return ::testing::AssertionFailure() << "no confirmation";
  }
  if (!SetupProgram::PressOn(confirmation, L"Exit Setup")) {
    return ::testing::AssertionFailure() << "no Exit Setup";
  }
  const DWORD code = program.process().Wait(kWaitMs);
  if (code != 1) {
    return ::testing::AssertionFailure() << "exit code " << code;
  }
  return ::testing::AssertionSuccess();
}

// From the welcome page of a started program to the destination page.
void ToDestinationPage(SetupProgram& program) {
  ASSERT_TRUE(program.OnPage(Page::kWelcome));
  ASSERT_TRUE(program.Press(L"Next"));
  ASSERT_TRUE(program.OnPage(Page::kLicence));
  ASSERT_TRUE(program.Press(L"Yes"));
  ASSERT_TRUE(program.OnPage(Page::kDestination));
}

class SetupTest : public ::testing::TestWithParam<const Build*> {
 protected:
  void SetUp() override {
    e2e::ForgetScreenshotsOfCurrentTest();
    ForgetInstall(build());
  }
  void TearDown() override { ForgetInstall(build()); }
  const Build& build() const { return *GetParam(); }

  // Every scenario names the version it runs under, so a setting left by a
  // run that crashed cannot leak into it.
  e2e::WindowsVersionSetting version_{L"Install.exe", L"win7"};
};

// ------------------------------------------------------------- 1. defaults

TEST_P(SetupTest, InstallsWithTheDefaults) {
  const auto system_before = SystemFilesNow();
  SetupProgram program(build());
  ASSERT_NE(program.Backdrop(), nullptr);
  ASSERT_TRUE(program.OnPage(Page::kWelcome));
  program.Shot(nullptr, "backdrop and welcome page");
  program.Shot(program.Wizard(), "welcome page");
  ASSERT_TRUE(program.Press(L"Next"));
  ASSERT_TRUE(program.OnPage(Page::kLicence));
  program.Shot(program.Wizard(), "licence page");
  ASSERT_TRUE(program.Press(L"Yes"));
  ASSERT_TRUE(program.OnPage(Page::kDestination));
  const auto folder_label = program.FolderLabel();
  ASSERT_TRUE(folder_label.has_value());
  EXPECT_EQ(folder_label->text, build().DefaultDir());
  program.Shot(program.Wizard(), "destination page");

  const auto outcome = Install(program);
  ASSERT_TRUE(outcome.finished) << Describe(outcome);
  ASSERT_TRUE(program.OnPage(Page::kFinished));
  EXPECT_TRUE(SetupProgram::Label(program.Wizard(), FinishedText(build())))
      << "no label with the finished text";
  program.Shot(program.Wizard(), "finished page");
  ASSERT_TRUE(program.Press(L"Finish"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 0u);

  const std::wstring dir = build().DefaultDir();
  ExpectInstalled(build(), dir);
  ExpectAppsEntry(build(), dir);
  // Under the Windows 7 setting the version test fails: nothing goes into
  // the fonts or system folders; the temporary files go all the same, and
  // the uninstaller and its record come.
  EXPECT_FALSE(e2e::FileExists(dir + L"backup.crt"));
  EXPECT_FALSE(e2e::FileExists(dir + L"backup1.zip"));
  EXPECT_TRUE(e2e::FileExists(dir + L"Uninstall.exe"));
  EXPECT_TRUE(e2e::FileExists(dir + L"Uninstall.dat"));
  ExpectUnchanged(system_before);
}

// ------------------------------------------------------------- 3. leaving

TEST_P(SetupTest, CancelThenResumeOnEveryPageKeepsThePage) {
  SetupProgram program(build());
  const struct {
    Page page;
    std::wstring leave;
    std::wstring next;
  } steps[] = {{Page::kWelcome, L"Cancel", L"Next"},
               {Page::kLicence, L"No", L"Yes"},
               {Page::kDestination, L"Cancel", L""}};
  for (const auto& step : steps) {
    SCOPED_TRACE(PageName(step.page));
    ASSERT_TRUE(program.OnPage(step.page));
    ASSERT_TRUE(program.Press(step.leave));
    const HWND confirmation = program.Confirmation();
    ASSERT_NE(confirmation, nullptr);
    // Over a 1024 x 768 screen, always at the same place with the same text.
    const RECT at = e2e::Describe(confirmation).screen;
    EXPECT_EQ(at.left, 364);
    EXPECT_EQ(at.top, 276);
    EXPECT_TRUE(
        IsAt(SetupProgram::Label(confirmation, ConfirmationText(build())),
             "the confirmation's message",
             Box(64, 16, e2e::TextMeasure().Widest(ConfirmationText(build())),
                 11 * 13)));
    EXPECT_EQ(SetupProgram::Buttons(confirmation),
              (std::vector<std::wstring>{L"Exit Setup", L"Resume"}));
    program.Shot(nullptr, std::string("confirmation over the ") +
                              PageName(step.page) + " page");
    ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Resume"));
    ASSERT_TRUE(e2e::WaitForWindowGone(confirmation));
    ASSERT_TRUE(program.OnPage(step.page));
    if (!step.next.empty()) {
      ASSERT_TRUE(program.Press(step.next));
    }
  }
  // The confirmation's own close box acts as Resume.
  ASSERT_TRUE(program.Press(L"Cancel"));
  const HWND confirmation = program.Confirmation();
  ASSERT_NE(confirmation, nullptr);
  ASSERT_TRUE(e2e::RealClickCloseBoxUntil(
      confirmation, [&] { return !IsWindowVisible(confirmation); }));
  EXPECT_TRUE(program.OnPage(Page::kDestination));
  EXPECT_TRUE(program.process().Running());
}

TEST_P(SetupTest, ExitSetupEndsAtOnceWithNothingWritten) {
  for (const Page page : {Page::kWelcome, Page::kLicence, Page::kDestination}) {
    SCOPED_TRACE(PageName(page));
    SetupProgram program(build());
    ASSERT_TRUE(program.OnPage(Page::kWelcome));
    if (page != Page::kWelcome) {
      ASSERT_TRUE(program.Press(L"Next"));
    }
    if (page == Page::kDestination) {
      ASSERT_TRUE(program.OnPage(Page::kLicence));
      ASSERT_TRUE(program.Press(L"Yes"));
    }
    ASSERT_TRUE(program.OnPage(page));
    ASSERT_TRUE(program.Press(page == Page::kLicence ? L"No" : L"Cancel"));
    const HWND confirmation = program.Confirmation();
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Exit Setup"));
    EXPECT_NE(program.process().Wait(kWaitMs), STILL_ACTIVE)
        << "still running after Exit Setup";
    EXPECT_FALSE(e2e::FolderExists(build().DefaultDir()));
    EXPECT_FALSE(e2e::FolderExists(GroupFolder(build())));
    ExpectNoAppPath();
  }
}

TEST_P(SetupTest, CloseBoxOnEveryPageAsksAndExitSetupEnds) {
  SetupProgram program(build());
  for (const Page page :
       {Page::kWelcome, Page::kLicence, Page::kDestination, Page::kFinished}) {
    SCOPED_TRACE(PageName(page));
    ASSERT_TRUE(program.OnPage(page, kInstallMs));
    HWND confirmation = nullptr;
    e2e::RealClickCloseBoxUntil(program.Wizard(), [&] {
      confirmation = program.Confirmation(0);
      return confirmation != nullptr;
    });
    ASSERT_NE(confirmation, nullptr) << "no confirmation after the close box";
    EXPECT_TRUE(SetupProgram::Label(confirmation, ConfirmationText(build())));
    if (page == Page::kFinished) {
      // From the close box, Exit Setup ends the program at once: the
      // wizard's close query is not asked again.
      ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Exit Setup"));
      EXPECT_EQ(program.process().Wait(kWaitMs), 0u);
      break;
    }
    ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Resume"));
    ASSERT_TRUE(e2e::WaitForWindowGone(confirmation));
    ASSERT_TRUE(program.OnPage(page));
    switch (page) {
      case Page::kWelcome:
        ASSERT_TRUE(program.Press(L"Next"));
        break;
      case Page::kLicence:
        ASSERT_TRUE(program.Press(L"Yes"));
        break;
      case Page::kDestination: {
        const auto outcome = Install(program);
        ASSERT_TRUE(outcome.finished) << Describe(outcome);
        break;
      }
      case Page::kFinished:
        break;
    }
  }
}

TEST_P(SetupTest, WhileTheConfirmationIsOpenARealClickOnTheWizardDoesNothing) {
  SetupProgram program(build());
  ASSERT_TRUE(program.OnPage(Page::kWelcome));
  const HWND next = SetupProgram::Button(program.Wizard(), L"Next");
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(program.Press(L"Cancel"));
  const HWND confirmation = program.Confirmation();
  ASSERT_NE(confirmation, nullptr);
  // Both clicks come through the one input queue in order: once Resume has
  // closed the confirmation, the click on Next has been dealt with.
  e2e::RealClick(next);
  ASSERT_TRUE(
      e2e::RealClickUntil(SetupProgram::Button(confirmation, L"Resume"),
                          [&] { return !IsWindowVisible(confirmation); }));
  EXPECT_TRUE(program.OnPage(Page::kWelcome));
  // And with the confirmation gone, the same real click acts.
  EXPECT_TRUE(e2e::RealClickUntil(next, [&] {
    return e2e::WindowText(program.Wizard()) == kLicenceCaption;
  }));
  EXPECT_TRUE(program.OnPage(Page::kLicence));
}

// ------------------------------------------------------------- 6. again

TEST_P(SetupTest, InstallingAgainAsksAboutEachExistingFile) {
  {
    SetupProgram first(build());
    ASSERT_NO_FATAL_FAILURE(ToDestinationPage(first));
    const auto outcome = Install(first);
    ASSERT_TRUE(outcome.finished) << Describe(outcome);
    EXPECT_TRUE(outcome.questions.empty());
    ASSERT_TRUE(first.Press(L"Finish"));
    ASSERT_EQ(first.process().Wait(kWaitMs), 0u);
  }
  const std::wstring dir = build().DefaultDir();
  const std::wstring program_file = build().name + L".exe";
  const std::vector<uint8_t> mark = {'m', 'a', 'r', 'k'};
  ASSERT_TRUE(e2e::WriteFileBytes(dir + program_file, mark));
  ASSERT_TRUE(e2e::WriteFileBytes(dir + L"Readme.txt", mark));
  for (const auto& link :
       {build().name + L".lnk", std::wstring(L"Readme.lnk")}) {
    ASSERT_TRUE(e2e::WriteFileBytes(GroupFolder(build()) + L"\\" + link, mark));
  }

  SetupProgram again(build());
  ASSERT_NO_FATAL_FAILURE(ToDestinationPage(again));
  const auto outcome = Install(
      again, [](const std::wstring& file) { return file != L"Readme.txt"; });
  ASSERT_TRUE(outcome.finished) << Describe(outcome);
  // One question per file of the archive, in its order.
  std::vector<std::wstring> names;
  for (const auto& entry : ListArchive(ArchiveBytes(build()))) {
    names.push_back(entry.name);
  }
  EXPECT_EQ(outcome.questions, names);
  // Yes replaced the program, No kept the read-me as it was.
  EXPECT_EQ(
      e2e::CompareFiles(build().StageFile(program_file), dir + program_file),
      "");
  EXPECT_EQ(
      e2e::ReadFileBytes(dir + L"Readme.txt").value_or(std::vector<uint8_t>{}),
      mark);
  ExpectShortcuts(build(), dir);  // both rewritten
  ASSERT_TRUE(again.Press(L"Finish"));
  EXPECT_EQ(again.process().Wait(kWaitMs), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, SetupTest,
                         ::testing::Values(&Darvex(), &Plenta()), BuildName);

// ------------------------------------------------------------- 4. browse

class BrowseTest : public SetupTest {
 protected:
  // Browse..., choose `folder` in the dialog, OK.
  ::testing::AssertionResult Choose(SetupProgram& program,
                                    const std::wstring& folder) {
    const auto label = program.FolderLabel();
    if (!label) return ::testing::AssertionFailure() << "no folder label";
    const HWND browse = SetupProgram::Button(
        GetAncestor(label->window, GA_PARENT), L"Browse...");
    if (browse == nullptr) {
      return ::testing::AssertionFailure() << "no Browse... button";
    }
    if (!e2e::ChooseFolder(
            program.id(), [&] { e2e::Click(browse); }, folder,
            [&](const e2e::FolderDialog& dialog) {
              program.Shot(dialog.window(), "folder dialog");
            })) {
      return ::testing::AssertionFailure()
             << "could not choose " << Utf8(folder) << " in the folder dialog";
    }
    return ::testing::AssertionSuccess();
  }

  // Installs into the chosen `folder`, checks what the install left there
  // and ends the program with Finish.
  void InstallAndFinish(SetupProgram& program, const std::wstring& folder) {
    const auto outcome = Install(program);
    ASSERT_TRUE(outcome.finished) << Describe(outcome);
    ExpectInstalled(build(), folder);
    ASSERT_TRUE(program.Press(L"Finish"));
    EXPECT_EQ(program.process().Wait(kWaitMs), 0u);
  }
};

TEST_P(BrowseTest, DialogPreselectsTheDefaultFolderOnlyWhenItExists) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "default folder exists" : "default folder missing");
    if (exists) CreateDirectoryW(build().DefaultDir().c_str(), nullptr);
    const std::wstring expected =
        exists ? build().DefaultDir().substr(0, build().DefaultDir().size() - 1)
               : L"";
    SetupProgram program(build());
    ToDestinationPage(program);
    const auto label = program.FolderLabel();
    ASSERT_TRUE(label.has_value());
    const HWND browse = SetupProgram::Button(
        GetAncestor(label->window, GA_PARENT), L"Browse...");
    // Wine's dialog takes a selection made while it initialises only when its
    // tree is ready by then, which it is not every time: a dialog that shows
    // nothing selected is opened again, a few times at most. A program that
    // never preselects still fails, and one that preselects a missing folder
    // fails on the first opening.
    std::wstring selected;
    for (int attempt = 0; attempt < 4; ++attempt) {
      e2e::Click(browse);
      const auto dialog = e2e::FolderDialog::WaitFor(program.id());
      ASSERT_TRUE(dialog.has_value());
      EXPECT_EQ(dialog->Title(), L"Select directory");
      selected = dialog->SelectedPath();
      if (attempt == 0 || selected == expected) {
        program.Shot(dialog->window(), exists
                                           ? "folder dialog, default selected"
                                           : "folder dialog, nothing selected");
      }
      // Cancel changes nothing.
      ASSERT_TRUE(dialog->Cancel());
      EXPECT_EQ(program.FolderLabel()->text, build().DefaultDir());
      if (selected == expected || !exists) break;
    }
    EXPECT_EQ(Utf8(selected), Utf8(expected));
  }
}

TEST_P(BrowseTest, ChosenFolderGetsTheInstallInFullAndShowsShortened) {
  e2e::ScratchFolder root(L"C:\\e2e Setup Target");
  const std::wstring chosen =
      root.path() + L"\\Very Long Folder Name\\" + build().name;
  CreateDirectoryW((root.path() + L"\\Very Long Folder Name").c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr));
  SetupProgram program(build());
  ToDestinationPage(program);
  ASSERT_TRUE(Choose(program, chosen));
  // Shown no wider than the default folder was: C:\...\Darvex\ here.
  const e2e::TextMeasure font;
  const std::wstring shown = L"C:\\...\\" + build().name + L"\\";
  ASSERT_TRUE(e2e::WaitUntil(
      kWaitMs, [&] { return program.FolderLabel()->text == shown; }))
      << "expected " << Utf8(shown) << ", found "
      << e2e::ToString(*program.FolderLabel());
  EXPECT_LE(font.Width(shown), font.Width(build().DefaultDir()));
  EXPECT_TRUE(IsAt(program.FolderLabel(), "the folder label",
                   Box(24, 24, font.Width(shown), 13)));
  program.Shot(program.Wizard(), "destination page, folder chosen");

  ASSERT_NO_FATAL_FAILURE(InstallAndFinish(program, chosen + L"\\"));
}

TEST_P(BrowseTest, CyrillicFolderInstallsAndItsShortcutsWork) {
  e2e::ScratchFolder root(L"C:\\e2e-Программы");
  const std::wstring chosen = root.path() + L"\\Дарвекс";
  ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr));
  SetupProgram program(build());
  ToDestinationPage(program);
  ASSERT_TRUE(Choose(program, chosen));
  ASSERT_NO_FATAL_FAILURE(InstallAndFinish(program, chosen + L"\\"));

  // The program shortcut works: its target starts in its working folder and
  // shows the product's window.
  const auto link =
      e2e::ReadShortcut(GroupFolder(build()) + L"\\" + build().name + L".lnk");
  ASSERT_TRUE(link.has_value());
  e2e::ProcessOptions options;
  options.working_dir = e2e::FromCp1251(link->working_dir);
  e2e::Process product(e2e::Quoted(e2e::FromCp1251(link->target)), options);
  const HWND window = e2e::WaitForWindow(product.id(), L"");
  ASSERT_NE(window, nullptr) << "the product did not show a window";
  e2e::Screenshot(window, build().id + " product started from its shortcut");
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_NE(product.Wait(kWaitMs), STILL_ACTIVE);
}

// Installed in a folder of the person's choice, the product's next setup
// starts there.
TEST_P(BrowseTest, ASecondInstallStartsOnTheInstalledFolder) {
  e2e::ScratchFolder chosen(L"C:\\e2e-installed");
  {
    SetupProgram first(build());
    ToDestinationPage(first);
    ASSERT_TRUE(Choose(first, chosen.path()));
    const auto outcome = Install(first);
    ASSERT_TRUE(outcome.finished) << Describe(outcome);
    ASSERT_TRUE(first.Press(L"Finish"));
    ASSERT_EQ(first.process().Wait(kWaitMs), 0u);
  }
  ExpectAppsEntry(build(), chosen.path() + L"\\");
  SetupProgram again(build());
  ToDestinationPage(again);
  const auto label = again.FolderLabel();
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->text, chosen.path() + L"\\");
  again.Shot(again.Wizard(), "destination page of a second install");
  ASSERT_TRUE(LeaveWithExitSetup(again));
  // Nothing was tried, so nothing is taken back.
  ExpectProductFiles(build(), chosen.path() + L"\\");
  ExpectAppPath(chosen.path() + L"\\");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, BrowseTest,
                         ::testing::Values(&Darvex(), &Plenta()), BuildName);

// ------------------------------------------------------------- 5. failures

class FailureTest : public BrowseTest {};

TEST_P(FailureTest, MissingParentIsReportedAndBrowseToAGoodFolderSucceeds) {
  e2e::ScratchFolder gone(L"C:\\e2e-gone");
  e2e::ScratchFolder good(L"C:\\e2e-good");
  const std::wstring sub = gone.path() + L"\\sub";
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  SetupProgram program(build());
  ToDestinationPage(program);
  ASSERT_TRUE(Choose(program, sub));
  e2e::RemoveTree(gone.path());
  const auto failed = Install(program);
  ASSERT_TRUE(failed.box.has_value()) << Describe(failed);
  EXPECT_EQ(failed.box->caption, kTitle);
  EXPECT_EQ(failed.box->text, L"Cannot create file " + sub + L"\\backup.crt.")
      << e2e::ToString(*failed.box);
  program.Shot(failed.box->window, "error: cannot create file");
  ASSERT_TRUE(e2e::Answer(*failed.box, IDOK));
  ASSERT_TRUE(program.OnPage(Page::kDestination));
  EXPECT_FALSE(e2e::FolderExists(gone.path()));
  ExpectNoAppPath();

  ASSERT_TRUE(Choose(program, good.path()));
  const auto outcome = Install(program);
  ASSERT_TRUE(outcome.finished) << Describe(outcome);
  ExpectProductFiles(build(), good.path() + L"\\");
  ExpectAppPath(good.path() + L"\\");
  ASSERT_TRUE(program.Press(L"Finish"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 0u);
}

TEST_P(FailureTest, PayloadOfAWrongKeyEndsWithIncompleteZipFile) {
  e2e::ScratchFolder programs(L"C:\\e2e-wrong-key");
  auto key = install::kProfilePayloadKey;
  key[0] ^= 0x5A;
  const std::wstring variant =
      ProgramWithPayload(build(), ArchiveBytes(build()), key, programs.path());
  ASSERT_FALSE(variant.empty()) << "could not make the test program";
  SetupProgram program(build(), variant);
  ToDestinationPage(program);
  const auto failed = Install(program);
  ASSERT_TRUE(failed.box.has_value()) << Describe(failed);
  EXPECT_EQ(failed.box->caption, kTitle);
  EXPECT_EQ(failed.box->text, L"Incomplete Zip File.")
      << e2e::ToString(*failed.box);
  program.Shot(failed.box->window, "error: wrong key");
  ASSERT_TRUE(e2e::Answer(*failed.box, IDOK));
  ASSERT_TRUE(program.OnPage(Page::kDestination));
  const std::wstring dir = build().DefaultDir();
  // The failure took the temporary files with it.
  EXPECT_TRUE(e2e::FolderExists(dir));
  EXPECT_EQ(e2e::FolderEntries(dir), std::vector<std::wstring>{});
  ExpectNoAppPath();
  // Left with Exit Setup, the folder the install made goes too.
  ASSERT_TRUE(LeaveWithExitSetup(program));
  EXPECT_FALSE(e2e::FolderExists(dir));
  ExpectNothingRegistered(build());
}

TEST_P(FailureTest, CorruptedEntryIsNamedAndNoFinishedPage) {
  e2e::ScratchFolder programs(L"C:\\e2e-corrupted");
  auto zip = ArchiveBytes(build());
  const auto entries = ListArchive(zip);
  const auto readme = std::find_if(
      entries.begin(), entries.end(),
      [](const ArchiveEntry& e) { return e.name == L"Readme.txt"; });
  ASSERT_NE(readme, entries.end());
  // A stored CRC-32 that the data does not have, in the local header and the
  // directory alike: the entry decodes and fails its check.
  zip.at(readme->header_offset + 14) ^= 0xFF;
  zip.at(readme->central_offset + 16) ^= 0xFF;
  const std::wstring variant = ProgramWithPayload(
      build(), zip, install::kProfilePayloadKey, programs.path());
  ASSERT_FALSE(variant.empty()) << "could not make the test program";
  SetupProgram program(build(), variant);
  ToDestinationPage(program);
  const auto failed = Install(program);
  ASSERT_TRUE(failed.box.has_value()) << Describe(failed);
  EXPECT_NE(failed.box->text.find(L"Readme.txt"), std::wstring::npos)
      << e2e::ToString(*failed.box);
  program.Shot(failed.box->window, "error: corrupted entry");
  ASSERT_TRUE(e2e::Answer(*failed.box, IDOK));
  EXPECT_TRUE(program.OnPage(Page::kDestination));
  const std::wstring dir = build().DefaultDir();
  EXPECT_FALSE(e2e::FileExists(dir + L"Readme.txt"));
  EXPECT_TRUE(e2e::FileExists(dir + build().name + L".exe"));
  ExpectNoAppPath();
  // Left by the close box and Exit Setup: the files extracted and the folder
  // go.
  HWND confirmation = nullptr;
  e2e::RealClickCloseBoxUntil(program.Wizard(), [&] {
    confirmation = program.Confirmation(0);
    return confirmation != nullptr;
  });
  ASSERT_NE(confirmation, nullptr) << "no confirmation after the close box";
  ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Exit Setup"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 1u);
  EXPECT_FALSE(e2e::FolderExists(dir));
  ExpectNothingRegistered(build());
}

// A failure after the registry value, the group and the uninstaller (the
// record cannot be written where a folder holds its temporary name): all of
// them taken back when the person leaves; the folder was there before, with
// that folder in it, and stays as it was.
TEST_P(FailureTest, FailureAfterTheGroupIsTakenBackOnExitSetup) {
  const std::wstring dir = build().DefaultDir();
  CreateDirectoryW(L"C:\\Program Files", nullptr);
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((dir + L"Uninstall.dat.new").c_str(), nullptr));
  SetupProgram program(build());
  ToDestinationPage(program);
  const auto failed = Install(program);
  ASSERT_TRUE(failed.box.has_value()) << Describe(failed);
  EXPECT_EQ(failed.box->text,
            L"Cannot create file " + dir + L"Uninstall.dat.new.")
      << e2e::ToString(*failed.box);
  ASSERT_TRUE(e2e::Answer(*failed.box, IDOK));
  ASSERT_TRUE(program.OnPage(Page::kDestination));
  // Until the person leaves, what the install made stays for "Yes" again.
  ExpectAppPath(dir);
  EXPECT_TRUE(e2e::FolderExists(GroupFolder(build())));
  EXPECT_TRUE(e2e::FileExists(dir + L"Uninstall.exe"));

  ASSERT_TRUE(LeaveWithExitSetup(program));
  EXPECT_EQ(e2e::FolderEntries(dir),
            std::vector<std::wstring>{L"Uninstall.dat.new"});
  ExpectNothingRegistered(build());
  EXPECT_FALSE(e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                      L"Software\\Quelmorin", L"AppPath"));
  HKEY maker = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin", 0,
                          KEY_READ, &maker),
            ERROR_SUCCESS)
      << "the maker's key, made by the install, is still there";
  if (maker != nullptr) RegCloseKey(maker);
}

TEST_P(FailureTest, LockedDestinationFileIsReportedAndYesRetries) {
  const std::wstring dir = build().DefaultDir();
  CreateDirectoryW(L"C:\\Program Files", nullptr);
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  const std::wstring locked_file = dir + build().name + L".exe";
  SetupProgram program(build());
  ToDestinationPage(program);
  {
    e2e::LockedFile lock(locked_file);
    ASSERT_TRUE(lock.ok());
    const auto failed = Install(program);
    ASSERT_TRUE(failed.box.has_value()) << Describe(failed);
    EXPECT_NE(failed.box->text.find(build().name + L".exe"), std::wstring::npos)
        << e2e::ToString(*failed.box);
    program.Shot(failed.box->window, "error: locked file");
    ASSERT_TRUE(e2e::Answer(*failed.box, IDOK));
    ASSERT_TRUE(program.OnPage(Page::kDestination));
    ExpectNoAppPath();
  }
  // Released, "Yes" again runs everything again; the files the first run
  // wrote are asked about.
  const auto outcome = Install(program);
  ASSERT_TRUE(outcome.finished) << Describe(outcome);
  ExpectProductFiles(build(), dir);
  ExpectAppPath(dir);
  ASSERT_TRUE(program.Press(L"Finish"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FailureTest,
                         ::testing::Values(&Darvex(), &Plenta()), BuildName);

// ------------------------------------------------------------- 7. screens

// The backdrop covers each screen; wizard and confirmation stand where the
// layout puts them (rounding halves to even on the odd 1365 x 767).
TEST(ScreensTest, BackdropWizardAndConfirmationOnEachDesktop) {
  e2e::ForgetScreenshotsOfCurrentTest();
  e2e::WindowsVersionSetting version(L"Install.exe", L"win7");
  const struct {
    int width, height;
    POINT wizard, confirmation;
  } screens[] = {{800, 600, {160, 120}, {252, 192}},
                 {1024, 768, {272, 204}, {364, 276}},
                 {1365, 767, {442, 204}, {534, 276}}};
  for (const auto& s : screens) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    e2e::OnDesktop(s.width, s.height, [&](const std::wstring&) {
      SetupProgram program(Darvex());
      ASSERT_TRUE(program.OnPage(Page::kWelcome));
      const auto backdrop = e2e::Describe(program.Backdrop());
      EXPECT_EQ(e2e::ToString(backdrop.screen),
                e2e::ToString(Box(0, 0, s.width, s.height)));
      const auto title = SetupProgram::Label(program.Backdrop(), L"Darvex");
      ASSERT_TRUE(title.has_value()) << "no title label on the backdrop";
      EXPECT_EQ(title->in_parent.left, 32);
      EXPECT_EQ(title->in_parent.top, 16);
      EXPECT_EQ(e2e::ToString(e2e::Describe(program.Wizard()).screen),
                e2e::ToString(Box(s.wizard.x, s.wizard.y, 480, 360)));
      program.Shot(nullptr, "desktop " + std::to_string(s.width) + "x" +
                                std::to_string(s.height));
      ASSERT_TRUE(program.Press(L"Cancel"));
      const HWND confirmation = program.Confirmation();
      ASSERT_NE(confirmation, nullptr);
      const RECT at = e2e::Describe(confirmation).screen;
      EXPECT_EQ(at.left, s.confirmation.x);
      EXPECT_EQ(at.top, s.confirmation.y);
      ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Exit Setup"));
      EXPECT_NE(program.process().Wait(kWaitMs), STILL_ACTIVE);
    });
  }
}

// The welcome page as the English-locale run must see it too: the same
// places, with the line height and text widths of the real font, and the
// Russian texts drawn with their glyphs.
void ExpectWelcomePageLooksRight(SetupProgram& program) {
  const e2e::TextMeasure font;
  const Build& build = program.build();
  const HWND wizard = program.Wizard();
  EXPECT_EQ(e2e::ToString(e2e::Describe(wizard).screen),
            e2e::ToString(Box(272, 204, 480, 360)));
  const std::wstring heading = WelcomeHeading(build);
  const auto heading_label = SetupProgram::Label(wizard, heading);
  EXPECT_TRUE(IsAt(heading_label, "the welcome heading",
                   Box(230, 24, font.Widest(heading), 3 * 13)));
  if (heading_label) {
    EXPECT_EQ(e2e::CompareDrawnText(heading_label->window, heading), "");
  }
  EXPECT_TRUE(IsAt(e2e::FindControl(wizard, L"Next", L"PlatformSpeedButton"),
                   "Next", Box(160, 295, 137, 25)));
  EXPECT_TRUE(IsAt(e2e::FindControl(wizard, L"Cancel", L"PlatformSpeedButton"),
                   "Cancel", Box(297, 295, 137, 25)));
  ASSERT_TRUE(program.Press(L"Next"));
  ASSERT_TRUE(program.OnPage(Page::kLicence));
  const std::wstring question =
      Join({L"Вы согласны с  лицензионным соглашением?",
            L"  Если да, нажмите на кнопку Yes .  Если вы выберите No,",
            L"то инсталяция прекратится."});
  const auto question_label = SetupProgram::Label(wizard, question);
  EXPECT_TRUE(IsAt(question_label, "the licence question",
                   Box(160, 225, font.Widest(question), 3 * 13)));
  if (question_label) {
    EXPECT_EQ(e2e::CompareDrawnText(question_label->window, question), "");
  }
  program.Shot(wizard,
               "licence page under code page " + std::to_string(GetACP()));
}

TEST(ScreensTest, WelcomeAndLicencePagesUnderTheRussianLocale) {
  e2e::ForgetScreenshotsOfCurrentTest();
  e2e::WindowsVersionSetting version(L"Install.exe", L"win7");
  ASSERT_EQ(GetACP(), 1251u) << "this run is meant for the Russian locale";
  SetupProgram program(Darvex());
  ASSERT_TRUE(program.OnPage(Page::kWelcome));
  ExpectWelcomePageLooksRight(program);
}

TEST(EnglishLocaleTest, RussianTextsHaveGlyphsAndTheWizardLooksTheSame) {
  e2e::ForgetScreenshotsOfCurrentTest();
  e2e::WindowsVersionSetting version(L"Install.exe", L"win7");
  ASSERT_EQ(GetACP(), 1252u) << "this run is meant for an English locale";
  // The numbers and glyphs to compare with are the Russian code page's.
  e2e::LoadCyrillicSansSerif();
  SetupProgram program(Darvex());
  ASSERT_TRUE(program.OnPage(Page::kWelcome));
  program.Shot(nullptr, "backdrop and welcome page, English locale");
  ExpectWelcomePageLooksRight(program);
  ASSERT_TRUE(program.Press(L"No"));
  const HWND confirmation = program.Confirmation();
  ASSERT_NE(confirmation, nullptr);
  const auto message =
      SetupProgram::Label(confirmation, ConfirmationText(Darvex()));
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(e2e::CompareDrawnText(message->window, ConfirmationText(Darvex())),
            "");
  ASSERT_TRUE(SetupProgram::PressOn(confirmation, L"Exit Setup"));
  EXPECT_NE(program.process().Wait(kWaitMs), STILL_ACTIVE);
}

// ------------------------------------------------- 2. Windows 98 and Me
// (run in a throwaway copy of the prefix: these installs write into the
// system folders)

class Win9xTest : public ::testing::TestWithParam<
                      std::tuple<const Build*, const wchar_t*>> {
 protected:
  void SetUp() override {
    e2e::ForgetScreenshotsOfCurrentTest();
    ForgetInstall(build());
  }
  void TearDown() override { ForgetInstall(build()); }
  const Build& build() const { return *std::get<0>(GetParam()); }
  const wchar_t* version() const { return std::get<1>(GetParam()); }
  e2e::WindowsVersionSetting version_{L"Install.exe", version()};
};

std::string Win9xName(
    const ::testing::TestParamInfo<std::tuple<const Build*, const wchar_t*>>&
        info) {
  return std::get<0>(info.param)->id + "_" + Utf8(std::get<1>(info.param));
}

TEST_P(Win9xTest, SystemFilesArePlacedAndTemporaryFilesRemoved) {
  // Earlier runs' copies go first, so that what is found afterwards was
  // copied by this run.
  const std::wstring font = e2e::FontsFolder() + L"\\tahoma.TTF";
  DeleteFileW(font.c_str());
  for (const auto& library : build().libraries) {
    DeleteFileW((e2e::SystemFolder() + L"\\" + library).c_str());
  }
  const auto before = SystemFilesNow();
  SetupProgram program(build());
  ToDestinationPage(program);
  const auto outcome = Install(program);
  ASSERT_TRUE(outcome.finished) << Describe(outcome);
  ASSERT_TRUE(program.Press(L"Finish"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 0u);

  const std::wstring dir = build().DefaultDir();
  ExpectProductFiles(build(), dir);
  EXPECT_EQ(e2e::CompareFiles(build().StageFile(L"tahoma.TTF"), font), "");
  for (const auto* library :
       {L"riched.dll", L"riched20.dll", L"riched32.dll"}) {
    const std::wstring target = e2e::SystemFolder() + L"\\" + library;
    if (build().libraries.empty()) {
      EXPECT_TRUE(e2e::ReadFileBytes(target) == before.at(target))
          << Utf8(target) << " changed by " << Utf8(build().name);
    } else {
      EXPECT_EQ(e2e::CompareFiles(build().StageFile(library), target), "");
    }
  }
  EXPECT_FALSE(e2e::FileExists(dir + L"backup.crt"));
  EXPECT_FALSE(e2e::FileExists(dir + L"backup1.zip"));
  ExpectAppPath(dir);
  ExpectShortcuts(build(), dir, /*per_user=*/true);
}

std::string VersionName(const ::testing::TestParamInfo<const wchar_t*>& info) {
  return Utf8(info.param);
}

// Darvex's libraries (Plenta places none): a target kept open shows that
// file's message, and the copy after it still happens.
class Win9xLockedTest : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override {
    e2e::ForgetScreenshotsOfCurrentTest();
    ForgetInstall(build());
  }
  void TearDown() override { ForgetInstall(build()); }
  const Build& build() const { return Darvex(); }
  e2e::WindowsVersionSetting version_{L"Install.exe", GetParam()};
};

TEST_P(Win9xLockedTest, LockedTargetShowsItsMessageAndTheNextCopyStillHappens) {
  const std::wstring system = e2e::SystemFolder() + L"\\";
  for (const auto& library : build().libraries) {
    DeleteFileW((system + library).c_str());
  }
  SetupProgram program(build());
  ToDestinationPage(program);
  e2e::LockedFile lock(system + L"riched20.dll");
  ASSERT_TRUE(lock.ok());
  ASSERT_TRUE(program.Press(L"Yes"));
  const auto box = e2e::WaitForMessageBox(program.id(), kInstallMs);
  ASSERT_TRUE(box.has_value()) << "no message about the locked library";
  EXPECT_EQ(box->caption, kTitle);
  EXPECT_EQ(box->text, LibraryMessage(L"riched20.dll")) << e2e::ToString(*box);
  program.Shot(box->window, "riched20.dll message");
  // In the table's order: riched.dll before the message, riched32.dll after.
  EXPECT_EQ(e2e::CompareFiles(build().StageFile(L"riched.dll"),
                              system + L"riched.dll"),
            "");
  EXPECT_FALSE(e2e::FileExists(system + L"riched32.dll"));
  ASSERT_TRUE(e2e::Answer(*box, IDOK));
  ASSERT_TRUE(program.OnPage(Page::kFinished, kInstallMs));
  EXPECT_EQ(e2e::CompareFiles(build().StageFile(L"riched32.dll"),
                              system + L"riched32.dll"),
            "");
  ASSERT_TRUE(program.Press(L"Finish"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 0u);
}

// Without the user's Programs folder there is no group, and a box says so
// (it used to go to the root of the drive).
TEST_P(Win9xLockedTest, NoProgramsFolderMakesNoGroupAndSaysSo) {
  const std::wstring shell_folders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
      L"Folders";
  const std::wstring programs = e2e::ProgramsFolder();
  ASSERT_FALSE(programs.empty());
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders.c_str(), 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  RegDeleteValueW(key, L"Programs");
  RegCloseKey(key);
  SetupProgram program(build());
  ToDestinationPage(program);
  const auto outcome = Install(program);
  ASSERT_TRUE(outcome.box.has_value()) << Describe(outcome);
  EXPECT_EQ(outcome.box->caption, kTitle);
  EXPECT_EQ(outcome.box->text,
            Join({L"Программа не нашла папку «Программы»",
                  L"меню «Пуск», поэтому ярлыки Darvex", L"не созданы."}))
      << e2e::ToString(*outcome.box);
  program.Shot(outcome.box->window, "no Programs folder");
  ASSERT_TRUE(e2e::Answer(*outcome.box, IDOK));
  ASSERT_TRUE(program.OnPage(Page::kFinished, kInstallMs));
  ASSERT_TRUE(program.Press(L"Finish"));
  EXPECT_EQ(program.process().Wait(kWaitMs), 0u);
  e2e::WriteRegistryString(HKEY_CURRENT_USER, shell_folders, L"Programs",
                           programs);
  EXPECT_FALSE(e2e::FolderExists(L"C:\\Darvex"));
  EXPECT_FALSE(e2e::FolderExists(programs + L"\\Darvex"));
  ExpectAppsEntry(build(), build().DefaultDir());
}

INSTANTIATE_TEST_SUITE_P(Darvex, Win9xLockedTest,
                         ::testing::Values(L"win98", L"winme"), VersionName);

INSTANTIATE_TEST_SUITE_P(
    BothBuilds, Win9xTest,
    ::testing::Combine(::testing::Values(&Plenta(), &Darvex()),
                       ::testing::Values(L"win98", L"winme")),
    Win9xName);

}  // namespace
