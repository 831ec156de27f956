// The setup program's switches end to end: the real Install.exe (Darvex
// build) started with /S, /D=, /LOG=, /? and bad switches in the Wine prefix,
// with every top-level window of the process watched from its start to its
// end, its exit code, the log it writes and what it leaves on disk, in the
// registry and in the Start menu. Also the progress bar of the wizard on a
// payload of many files, and a silent install under the Windows 98 setting
// whose system-file copy fails (run in the throwaway prefix).

#include <windows.h>

// After <windows.h>, which they need.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "e2e/support/dialogs.h"
#include "e2e/support/driver.h"
#include "e2e/support/screens.h"
#include "e2e/support/system.h"
#include "fakes/zip_builder.h"
#include "install/payload.h"
#include "platform/platform.h"
#include "profile/payload_key.h"

namespace {

using e2e::kWaitMs;
using e2e::Utf8;

constexpr DWORD kInstallMs = 60000;
const std::wstring kRoot = L"C:\\unattended-e2e";
const std::wstring kDefaultDir = L"C:\\Program Files\\Darvex\\";
const std::wstring kDestinationCaption = L"Выберите путь";
const std::vector<std::wstring> kProductFiles = {
    L"Darvex.exe", L"Readme.txt",   L"tahoma.TTF",
    L"riched.dll", L"riched20.dll", L"riched32.dll"};

std::wstring Program() { return e2e::WindowsPath(E2E_PROGRAM); }

// ------------------------------------------------------------ silent runs

// How a run without windows went: its exit code and every top-level window
// the process had at any time, hidden ones included (by class), looked for
// every millisecond. A window made and destroyed between two looks would
// slip through, but under Wine a thread's first window of its own also
// brings a hidden "IME" window that lives as long as the thread.
//
// One kind is not the program's: COM's hidden window for a single-threaded
// apartment ("OleMainThreadWndClass"), which the system makes while a
// shortcut is written through the shell-link object. On Windows it is a
// message-only window that no look at the top-level windows finds; Wine
// lists it among them.
struct WatchedRun {
  DWORD exit_code = STILL_ACTIVE;
  std::vector<std::wstring> windows;
};

struct WindowLook {
  DWORD process_id;
  std::set<HWND> seen;
  std::vector<std::wstring> found;
};

BOOL CALLBACK NoteWindow(HWND window, LPARAM param) {
  auto* look = reinterpret_cast<WindowLook*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != look->process_id || !look->seen.insert(window).second) {
    return TRUE;
  }
  // Described at once, while it surely exists: the class and visibility ask
  // nothing of the program (its text would, and it may be busy).
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  const bool visible = IsWindowVisible(window) != FALSE;
  if (std::wstring(name) == L"OleMainThreadWndClass" && !visible) return TRUE;
  look->found.push_back(std::wstring(name) +
                        (visible ? L" (visible)" : L" (hidden)"));
  return TRUE;
}

// `meanwhile` runs after every look (a test answers a box with it).
WatchedRun RunWatched(
    const std::wstring& arguments, const std::wstring& program = Program(),
    const std::function<void(DWORD process_id)>& meanwhile = nullptr) {
  WatchedRun run;
  e2e::Process process(e2e::Quoted(program) + L" " + arguments);
  WindowLook look{process.id(), {}, {}};
  const ULONGLONG end = GetTickCount64() + kInstallMs;
  for (;;) {
    EnumWindows(&NoteWindow, reinterpret_cast<LPARAM>(&look));
    if (meanwhile) meanwhile(process.id());
    if (WaitForSingleObject(process.handle(), 1) == WAIT_OBJECT_0) break;
    if (GetTickCount64() > end) break;
  }
  run.exit_code = process.Wait(kWaitMs);
  run.windows = look.found;
  return run;
}

std::string Windows(const WatchedRun& run) {
  std::string list;
  for (const auto& window : run.windows) list += " " + Utf8(window);
  return list.empty() ? " none" : list;
}

// ------------------------------------------------------------- the log

bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// ------------------------------------------------------------- the wizard

// The wizard of a program started with windows.
class WizardRun {
 public:
  explicit WizardRun(const std::wstring& arguments,
                     const std::wstring& program = Program())
      : process_(e2e::Quoted(program) + (arguments.empty() ? L"" : L" ") +
                 arguments) {}

  e2e::Process& process() { return process_; }

  HWND Wizard() {
    if (wizard_ == nullptr) {
      e2e::WaitUntil(kWaitMs, [&] {
        for (HWND window : e2e::TopLevelWindows(process_.id())) {
          if (e2e::ClassName(window) == L"PlatformForm" &&
              e2e::WindowText(window) == L"Welcome") {
            wizard_ = window;
          }
        }
        return wizard_ != nullptr;
      });
    }
    return wizard_;
  }

  // A posted click on the visible button of the form with this caption.
  static ::testing::AssertionResult PressOn(HWND form,
                                            const std::wstring& text) {
    std::optional<e2e::ControlInfo> button;
    e2e::WaitUntil(kWaitMs, [&] {
      button = e2e::FindControl(form, text, L"PlatformSpeedButton");
      return button.has_value();
    });
    if (!button) {
      return ::testing::AssertionFailure()
             << "no button '" << Utf8(text) << "' on '"
             << Utf8(e2e::WindowText(form)) << "'";
    }
    e2e::Click(button->window);
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Press(const std::wstring& text) {
    return PressOn(Wizard(), text);
  }
  bool WaitForCaption(const std::wstring& caption) {
    return e2e::WaitForText(Wizard(), caption);
  }

  // Welcome, licence, destination: the page where "Yes" installs.
  ::testing::AssertionResult ToDestinationPage() {
    if (Wizard() == nullptr) {
      return ::testing::AssertionFailure() << "no wizard window";
    }
    auto next = Press(L"Next");
    if (!next) return next;
    if (!WaitForCaption(L"License Agreement")) {
      return ::testing::AssertionFailure() << "no licence page";
    }
    auto yes = Press(L"Yes");
    if (!yes) return yes;
    if (!WaitForCaption(kDestinationCaption)) {
      return ::testing::AssertionFailure() << "no destination page";
    }
    return ::testing::AssertionSuccess();
  }

  // Waits for the finished page: "Finish" shown.
  bool Finished(DWORD timeout_ms = kInstallMs) {
    return e2e::WaitUntil(timeout_ms, [&] {
      return e2e::FindControl(Wizard(), L"Finish", L"PlatformSpeedButton")
          .has_value();
    });
  }

 private:
  e2e::Process process_;
  HWND wizard_ = nullptr;
};

// --------------------------------------------------- what an install leaves

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every user's group, where the Windows 7 setting puts it.
std::wstring GroupFolder() { return e2e::CommonProgramsFolder() + L"\\Darvex"; }

constexpr wchar_t kEntryKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Darvex";

// The product's files in `dir` with the uninstaller and its record (the
// staging and archive files are gone on every version), the registry value
// naming `dir` and the two shortcuts into it.
void ExpectInstalledIn(const std::wstring& dir) {
  SCOPED_TRACE(Utf8(dir));
  std::vector<std::wstring> expected = kProductFiles;
  expected.push_back(L"Uninstall.dat");
  expected.push_back(L"Uninstall.exe");
  EXPECT_EQ(e2e::FolderEntries(dir), Sorted(expected));
  const auto app_path = e2e::ReadRegistryValue(
      HKEY_LOCAL_MACHINE, L"Software\\Quelmorin", L"AppPath");
  ASSERT_TRUE(app_path.has_value());
  EXPECT_EQ(app_path->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(app_path->bytes, e2e::RegSzBytes(dir));
  for (const auto& [link, target] : {std::pair{L"Darvex.lnk", L"Darvex.exe"},
                                     std::pair{L"Readme.lnk", L"Readme.txt"}}) {
    const auto shortcut = e2e::ReadShortcut(GroupFolder() + L"\\" + link);
    ASSERT_TRUE(shortcut.has_value()) << Utf8(link);
    EXPECT_EQ(shortcut->target, e2e::ToCp1251(dir + target));
    EXPECT_EQ(shortcut->arguments, "");
    EXPECT_EQ(shortcut->working_dir, e2e::ToCp1251(dir));
  }
}

// The same bytes in both folders, file for file; the install records differ
// by the folder they name.
void ExpectSameFiles(const std::wstring& expected, const std::wstring& found) {
  EXPECT_EQ(e2e::FolderEntries(expected), e2e::FolderEntries(found));
  for (const auto& name : e2e::FolderEntries(expected)) {
    if (name == L"Uninstall.dat") continue;
    EXPECT_EQ(e2e::CompareFiles(expected + name, found + name), "")
        << Utf8(name);
  }
}

// -------------------------------------------------- programs for the tests

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A copy of the Darvex program in a folder of its own (so its title stays
// "Install") whose payload is `archive` enciphered with the build's key.
std::wstring ProgramWithArchive(const std::string& archive,
                                const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring program = folder + L"\\Install.exe";
  const std::wstring zip = folder + L"\\archive.zip";
  const std::wstring payload = folder + L"\\payload.bin";
  if (!CopyFileW(Program().c_str(), program.c_str(), FALSE) ||
      !e2e::WriteFileBytes(
          zip, std::vector<uint8_t>(archive.begin(), archive.end()))) {
    return {};
  }
  cipher::GostCipher gost;
  install::EncipherArchiveFile(platform::SystemFileSystem(), e2e::ToCp1251(zip),
                               e2e::ToCp1251(payload), gost,
                               install::kProfilePayloadKey);
  auto bytes = e2e::ReadFileBytes(payload);
  if (!bytes || bytes->size() != archive.size() + 8) return {};
  const HANDLE update = BeginUpdateResourceW(program.c_str(), FALSE);
  if (update == nullptr) return {};
  const bool ok =
      UpdateResourceW(update, L"CUSTOM", L"AUTO",
                      MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), bytes->data(),
                      static_cast<DWORD>(bytes->size())) &&
      EndUpdateResourceW(update, FALSE);
  DeleteFileW(zip.c_str());
  DeleteFileW(payload.c_str());
  return ok ? program : std::wstring();
}

// Every thread of the process held while the object lives: nothing it draws
// changes meanwhile, so a screenshot shows one moment of a quick install.
// (No message may be sent to its windows then: nobody would answer.)
class Frozen {
 public:
  explicit Frozen(DWORD process_id) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more;
         more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID != process_id) continue;
      const HANDLE thread =
          OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
      if (thread == nullptr) continue;
      if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
        CloseHandle(thread);
      } else {
        threads_.push_back(thread);
      }
    }
    CloseHandle(snapshot);
  }
  ~Frozen() {
    for (HANDLE thread : threads_) {
      ResumeThread(thread);
      CloseHandle(thread);
    }
  }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  bool ok() const { return !threads_.empty(); }

 private:
  std::vector<HANDLE> threads_;
};

// The share of the bar's middle row drawn in the highlight colour, which
// the system's progress bar fills with.
double FilledShare(const e2e::Pixels& bar) {
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t rgb = (uint32_t{GetRValue(highlight)} << 16) |
                       (uint32_t{GetGValue(highlight)} << 8) |
                       GetBValue(highlight);
  if (bar.width == 0) return 0;
  int filled = 0;
  for (int x = 0; x < bar.width; ++x) {
    if (bar.At(x, bar.height / 2) == rgb) ++filled;
  }
  return static_cast<double>(filled) / bar.width;
}

// ---------------------------------------------------------------- fixture

class UnattendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::ForgetScreenshotsOfCurrentTest();
    Forget();
  }
  void TearDown() override { Forget(); }
  // Nothing of an earlier install: the scenarios read what they wrote.
  static void Forget() {
    e2e::RemoveTree(kDefaultDir);
    e2e::RemoveTree(GroupFolder());
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin");
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEntryKey);
  }

  e2e::WindowsVersionSetting version_{L"Install.exe", L"win7"};
  e2e::ScratchFolder root_{kRoot};
};

// ------------------------------------------------------------- scenarios

TEST_F(UnattendedTest, SilentInstallHasNoWindowAndLeavesWhatTheWizardLeaves) {
  const std::wstring log = kRoot + L"\\silent.log";
  const WatchedRun silent = RunWatched(L"/S /LOG=" + log);
  EXPECT_EQ(silent.exit_code, 0u);
  EXPECT_TRUE(silent.windows.empty()) << "windows:" << Windows(silent);
  ExpectInstalledIn(kDefaultDir);
  const std::string text = e2e::LogText(log);
  EXPECT_TRUE(Has(text, "extracted \"C:\\Program Files\\Darvex\\Readme.txt\""))
      << text;
  EXPECT_TRUE(Has(text, "exit code 0 (installed)\n")) << text;

  // The wizard into a folder of its own, /D= giving the destination page's
  // folder: the same files, and the registry value and shortcuts turn to it.
  const std::wstring gui_dir = kRoot + L"\\wizard\\";
  WizardRun wizard(L"/D=" + gui_dir);
  ASSERT_TRUE(wizard.ToDestinationPage());
  ASSERT_TRUE(wizard.Press(L"Yes"));
  ASSERT_TRUE(wizard.Finished());
  ASSERT_TRUE(wizard.Press(L"Finish"));
  EXPECT_EQ(wizard.process().Wait(kWaitMs), 0u);
  ExpectSameFiles(kDefaultDir, gui_dir);
  ExpectInstalledIn(gui_dir);
}

TEST_F(UnattendedTest, FolderWithSpacesFromTheRestOfTheLine) {
  // The folder is made one level deep, as the wizard's install makes it.
  const std::wstring dir = kRoot + L"\\Some Folder";
  const WatchedRun run = RunWatched(L"/S /D=" + dir);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_TRUE(run.windows.empty()) << "windows:" << Windows(run);
  ExpectInstalledIn(dir + L"\\");
}

TEST_F(UnattendedTest, MissingParentsAreMadeAndNamedInTheLog) {
  // As a deployment tool passes it: a new folder some levels deep.
  const std::wstring log = kRoot + L"\\nested.log";
  const std::wstring dir = kRoot + L"\\new parent\\deeper\\Darvex\\";
  const WatchedRun run = RunWatched(L"/S /LOG=" + log + L" /D=" + dir);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_TRUE(run.windows.empty()) << "windows:" << Windows(run);
  ExpectInstalledIn(dir);
  const std::string text = e2e::LogText(log);
  for (const std::wstring& made :
       {kRoot + L"\\new parent\\", kRoot + L"\\new parent\\deeper\\", dir}) {
    EXPECT_TRUE(
        Has(text, "created the folder \"" + e2e::ToCp1251(made) + "\"\n"))
        << Utf8(made) << "\n"
        << text;
  }
}

TEST_F(UnattendedTest, AParentThatCannotBeMadeFailsWith3AndTheLogSaysWhy) {
  // A file stands where a parent folder would be made.
  ASSERT_TRUE(e2e::WriteFileBytes(kRoot + L"\\a file", {'x'}));
  const std::wstring log = kRoot + L"\\missing.log";
  const std::wstring dir = kRoot + L"\\a file\\Darvex\\";
  const WatchedRun run = RunWatched(L"/S /LOG=" + log + L" /D=" + dir);
  EXPECT_EQ(run.exit_code, 3u);
  EXPECT_TRUE(run.windows.empty()) << "windows:" << Windows(run);
  EXPECT_FALSE(e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                      L"Software\\Quelmorin", L"AppPath"));
  const std::string text = e2e::LogText(log);
  const std::string d = e2e::ToCp1251(dir);
  EXPECT_TRUE(
      Has(text, "install failed: Cannot create file " + d + "backup.crt\n"))
      << text;
  EXPECT_TRUE(Has(text, "the destination folder \"" + d +
                            "\" does not exist and could not be made"))
      << text;
  EXPECT_TRUE(Has(text, "exit code 3 (install failed)\n")) << text;
}

TEST_F(UnattendedTest, SecondSilentInstallReplacesFilesWithoutAQuestion) {
  const std::wstring dir = kRoot + L"\\again\\";
  ASSERT_EQ(RunWatched(L"/S /D=" + dir).exit_code, 0u);
  const auto original = e2e::ReadFileBytes(dir + L"Readme.txt");
  ASSERT_TRUE(original.has_value());
  ASSERT_TRUE(e2e::WriteFileBytes(dir + L"Readme.txt", {'o', 'l', 'd'}));

  const std::wstring log = kRoot + L"\\again.log";
  const WatchedRun run = RunWatched(L"/S /LOG=" + log + L" /D=" + dir);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_TRUE(run.windows.empty()) << "windows:" << Windows(run);
  EXPECT_EQ(e2e::ReadFileBytes(dir + L"Readme.txt"), original);
  const std::string text = e2e::LogText(log);
  // Every file was there: each question answered with the silent answer.
  for (const auto& name : kProductFiles) {
    EXPECT_TRUE(Has(text, "message \"Replace existing file " +
                              e2e::ToCp1251(name) +
                              "?\" (Yes/No): answered Yes\n"))
        << Utf8(name) << "\n"
        << text;
  }
  EXPECT_TRUE(Has(text, "exit code 0 (installed)\n")) << text;
}

// What the failed install made is taken back: the folder it made with the
// files it extracted.
TEST_F(UnattendedTest, CorruptedEntryFailsWith3AndNothingOfItStays) {
  std::vector<testing_support::ZipEntrySpec> entries = {
      {.name = "Darvex.exe", .data = "MZ not really"},
      {.name = "Readme.txt", .data = "Read me.\r\n", .crc = 0x12345678u},
  };
  const std::wstring program = ProgramWithArchive(
      testing_support::BuildZip(entries), kRoot + L"\\corrupted");
  ASSERT_FALSE(program.empty());
  const std::wstring log = kRoot + L"\\corrupted.log";
  const std::wstring dir = kRoot + L"\\corrupted-dest\\";
  const WatchedRun run = RunWatched(L"/S /LOG=" + log + L" /D=" + dir, program);
  EXPECT_EQ(run.exit_code, 3u);
  EXPECT_TRUE(run.windows.empty()) << "windows:" << Windows(run);
  EXPECT_FALSE(e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                      L"Software\\Quelmorin", L"AppPath"));
  EXPECT_FALSE(e2e::FolderExists(dir));
  EXPECT_FALSE(e2e::FolderExists(GroupFolder()));
  EXPECT_FALSE(
      e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE, kEntryKey, L"DisplayName"));
  const std::string text = e2e::LogText(log);
  const std::string d = e2e::ToCp1251(dir);
  EXPECT_TRUE(Has(text, "PROBLEM: not extracted \"" + d +
                            "Readme.txt\": its data does not match its CRC-32"))
      << text;
  EXPECT_TRUE(Has(text, "install failed: These files were not installed:"))
      << text;
  EXPECT_TRUE(Has(text,
                  "install failed: These files were not installed: "
                  "Readme.txt\ntaking back what this install did in \"" +
                      d + "\"\n"))
      << text;
  EXPECT_TRUE(Has(text, "deleted \"" + d + "Darvex.exe\"\n")) << text;
  EXPECT_TRUE(Has(text, "removed the folder \"" + d + "\"\n")) << text;
  EXPECT_TRUE(Has(text, "exit code 3 (install failed)\n")) << text;
}

TEST_F(UnattendedTest, BadCommandLineExits2WithABoxOnlyWithWindows) {
  const std::wstring log = kRoot + L"\\bad.log";
  const WatchedRun silent = RunWatched(L"/S /LOG=" + log + L" /VERYSILENT");
  EXPECT_EQ(silent.exit_code, 2u);
  EXPECT_TRUE(silent.windows.empty()) << "windows:" << Windows(silent);
  EXPECT_TRUE(Has(e2e::LogText(log),
                  "bad command line: Неизвестный параметр \"/VERYSILENT\".\n"));
  EXPECT_FALSE(e2e::FolderExists(kDefaultDir));

  const WatchedRun relative = RunWatched(L"/S /D=Games\\Darvex");
  EXPECT_EQ(relative.exit_code, 2u);
  EXPECT_TRUE(relative.windows.empty()) << "windows:" << Windows(relative);

  // The same look at the windows finds the box of a run with windows.
  const WatchedRun boxed = RunWatched(L"/Y", Program(), [](DWORD process_id) {
    if (const auto box = e2e::WaitForMessageBox(process_id, 0)) {
      e2e::Answer(*box, IDOK);
    }
  });
  EXPECT_EQ(boxed.exit_code, 2u);
  // (First seen as it is made, before it shows.)
  EXPECT_TRUE(std::any_of(boxed.windows.begin(), boxed.windows.end(),
                          [](const std::wstring& window) {
                            return window.rfind(L"#32770", 0) == 0;
                          }))
      << "windows:" << Windows(boxed);

  e2e::Process with_windows(e2e::Quoted(Program()) + L" /X");
  const auto box = e2e::WaitForMessageBox(with_windows.id());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->caption, L"Install");
  EXPECT_EQ(box->text.rfind(L"Неизвестный параметр \"/X\".", 0), 0u)
      << e2e::ToString(*box);
  e2e::Screenshot(box->window, "unknown switch");
  ASSERT_TRUE(e2e::Answer(*box, IDOK));
  EXPECT_EQ(with_windows.Wait(kWaitMs), 2u);
  EXPECT_FALSE(e2e::FolderExists(kDefaultDir));
}

// Every box the command line brings up, in both builds: Russian, with the
// build's own product's name and never the other's.
TEST_F(UnattendedTest, HelpAndErrorBoxesOfBothBuildsNameOnlyTheirProduct) {
  const struct {
    std::wstring product;
    std::wstring other;
    std::wstring program;
  } builds[] = {
      {L"Darvex", L"Plenta", Program()},
      {L"Plenta", L"Darvex", e2e::WindowsPath(E2E_PLENTA_PROGRAM)},
  };
  const struct {
    std::wstring arguments;
    std::string shot;
    DWORD exit_code;
    std::vector<std::wstring> pieces;
  } boxes[] = {
      {L"/?",
       "help",
       0,
       {L"Параметры:", L"/S", L"/D=", L"/LOG=", L"/HELP", L"Коды завершения:",
        L"4   установлено с ошибками", L"1618   "}},
      {L"/X",
       "unknown switch",
       2,
       {L"Неизвестный параметр \"/X\".", L"Коды завершения:"}},
      {L"/D=Games", "relative folder", 2, {L"полным путём", L"Параметры:"}},
  };
  for (const auto& build : builds) {
    for (const auto& c : boxes) {
      SCOPED_TRACE(Utf8(build.product + L" " + c.arguments));
      e2e::Process run(e2e::Quoted(build.program) + L" " + c.arguments);
      const auto box = e2e::WaitForMessageBox(run.id());
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->caption, L"Install");
      for (const std::wstring& piece : c.pieces) {
        EXPECT_NE(box->text.find(piece), std::wstring::npos)
            << Utf8(piece) << " in " << e2e::ToString(*box);
      }
      if (c.arguments == L"/?") {
        EXPECT_NE(box->text.find(L"/S /D=C:\\My Games\\" + build.product),
                  std::wstring::npos)
            << e2e::ToString(*box);
        EXPECT_NE(box->text.find(L"другая установка " + build.product),
                  std::wstring::npos)
            << e2e::ToString(*box);
      }
      EXPECT_EQ(box->text.find(build.other), std::wstring::npos)
          << e2e::ToString(*box);
      e2e::Screenshot(box->window, Utf8(build.product) + " " + c.shot);
      ASSERT_TRUE(e2e::Answer(*box, IDOK));
      EXPECT_EQ(run.Wait(kWaitMs), c.exit_code);
    }
  }
  EXPECT_FALSE(e2e::FolderExists(kDefaultDir));
}

TEST_F(UnattendedTest, ExitSetupBeforeTheInstallExits1) {
  WizardRun cancelled(L"");
  ASSERT_NE(cancelled.Wizard(), nullptr);
  ASSERT_TRUE(cancelled.Press(L"Cancel"));
  HWND confirmation = nullptr;
  ASSERT_TRUE(e2e::WaitUntil(kWaitMs, [&] {
    for (HWND window : e2e::TopLevelWindows(cancelled.process().id())) {
      if (e2e::ClassName(window) == L"PlatformForm" &&
          e2e::WindowText(window) == L"Install") {
        confirmation = window;
      }
    }
    return confirmation != nullptr;
  }));
  ASSERT_TRUE(WizardRun::PressOn(confirmation, L"Exit Setup"));
  EXPECT_EQ(cancelled.process().Wait(kWaitMs), 1u);
}

TEST_F(UnattendedTest, LogOfTheWizardHasTheSilentInstallsSteps) {
  const std::wstring silent_log = kRoot + L"\\silent.log";
  const std::wstring silent_dir = kRoot + L"\\silent\\";
  ASSERT_EQ(
      RunWatched(L"/S /LOG=" + silent_log + L" /D=" + silent_dir).exit_code,
      0u);

  // The group is made again, as the first time.
  e2e::RemoveTree(GroupFolder());
  const std::wstring wizard_log = kRoot + L"\\wizard.log";
  const std::wstring wizard_dir = kRoot + L"\\wizardx\\";
  WizardRun wizard(L"/LOG=" + wizard_log + L" /D=" + wizard_dir);
  ASSERT_TRUE(wizard.ToDestinationPage());
  ASSERT_TRUE(wizard.Press(L"Yes"));
  ASSERT_TRUE(wizard.Finished());
  ASSERT_TRUE(wizard.Press(L"Finish"));
  EXPECT_EQ(wizard.process().Wait(kWaitMs), 0u);

  // The steps from the folder's creation to the end, each folder named the
  // same way.
  const auto steps = [](const std::wstring& log, const std::wstring& dir) {
    std::vector<std::string> lines;
    bool in = false;
    for (std::string line : e2e::LogLines(log)) {
      if (line.rfind("created the folder", 0) == 0) in = true;
      if (!in) continue;
      const std::string d = e2e::ToCp1251(dir);
      for (size_t at; (at = line.find(d)) != std::string::npos;) {
        line.replace(at, d.size(), "<dest>\\");
      }
      lines.push_back(line);
    }
    return lines;
  };
  const auto silent = steps(silent_log, silent_dir);
  const auto with_windows = steps(wizard_log, wizard_dir);
  ASSERT_GE(silent.size(), 12u);
  EXPECT_EQ(with_windows, silent);
  EXPECT_EQ(with_windows.back(), "exit code 0 (installed)");
}

TEST_F(UnattendedTest, ProgressBarRunsToItsEndOnManyFiles) {
  // 300 files of 32 KB that do not compress, stored: long enough an install
  // to be seen mid-way.
  std::vector<testing_support::ZipEntrySpec> entries;
  uint32_t state = 12345;
  std::set<std::wstring> names;
  for (int i = 1; i <= 300; ++i) {
    char name[32];
    snprintf(name, sizeof name, "data%03d.bin", i);
    std::string data(32 * 1024, '\0');
    for (char& c : data) c = static_cast<char>(NextRandom(state));
    entries.push_back({.name = name, .data = std::move(data)});
    names.insert(e2e::FromCp1251(name));
  }
  const std::wstring program =
      ProgramWithArchive(testing_support::BuildZip(entries), kRoot + L"\\many");
  ASSERT_FALSE(program.empty());

  WizardRun wizard(L"/D=" + kRoot + L"\\many-dest", program);
  ASSERT_TRUE(wizard.ToDestinationPage());
  const HWND w = wizard.Wizard();
  const auto find_bar = [&]() -> HWND {
    for (const auto& c : e2e::Controls(w)) {
      if (c.class_name == L"msctls_progress32") return c.window;
    }
    return nullptr;
  };
  const HWND bar = find_bar();
  ASSERT_NE(bar, nullptr) << "no progress bar on the wizard";
  EXPECT_FALSE(IsWindowVisible(bar)) << "shown before the install";
  e2e::Screenshot(w, "destination page before the install");

  ASSERT_TRUE(wizard.Press(L"Yes"));
  std::vector<int> positions;
  std::wstring file_mid_way;
  bool shot = false;
  double share_shown = -1;
  int before = -1;
  int after = -1;
  const auto position = [&] {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
    return static_cast<int>(result);
  };
  e2e::WaitUntil(kInstallMs, [&] {
    if (!IsWindowVisible(bar)) {
      return e2e::FindControl(w, L"Finish", L"PlatformSpeedButton").has_value();
    }
    const int at = position();
    if (positions.empty() || positions.back() != at) positions.push_back(at);
    if (!shot && at >= 10 && at <= 80) {
      // The file name stands below the bar.
      const e2e::ControlInfo info = e2e::Describe(bar);
      for (const auto& c : e2e::Controls(w)) {
        if (c.class_name == L"PlatformLabel" && c.visible &&
            c.in_parent.top >= info.in_parent.bottom &&
            c.in_parent.top <= info.in_parent.bottom + 8) {
          file_mid_way = c.text;
        }
      }
      before = position();
      {
        // A picture of the screen as it is: no redraw asked of the frozen
        // program, which could not answer.
        RECT window_rect{};
        RECT bar_rect{};
        GetWindowRect(w, &window_rect);
        GetWindowRect(bar, &bar_rect);
        Frozen frozen(wizard.process().id());
        const e2e::Pixels whole = e2e::CaptureScreen(window_rect);
        share_shown = FilledShare(e2e::CaptureScreen(bar_rect));
        const auto png = e2e::EncodePng(whole);
        shot = frozen.ok() &&
               e2e::WriteFileBytes(
                   e2e::ScreensDir() +
                       L"\\UnattendedTest-ProgressBarRunsToItsEndOnManyFiles-"
                       L"mid-way.png",
                   png);
      }
      after = position();
    }
    return false;
  });
  ASSERT_TRUE(wizard.Finished(kWaitMs));
  EXPECT_TRUE(shot) << "the bar was never seen mid-way; positions seen: "
                    << positions.size();
  // The screenshot shows the bar part-filled, as far as it was then.
  // (What the screen shows may lag a little behind the position.)
  EXPECT_GT(share_shown, 0.02) << "position " << before << " to " << after;
  EXPECT_LE(share_shown, after / 100.0 + 0.1)
      << "position " << before << " to " << after;
  EXPECT_TRUE(names.count(file_mid_way) != 0)
      << "file shown mid-way: '" << Utf8(file_mid_way) << "'";
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // Gone with the finished page, after it reached its end.
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_EQ(position(), 100);
  e2e::Screenshot(w, "finished page after the progress");
  ASSERT_TRUE(wizard.Press(L"Finish"));
  EXPECT_EQ(wizard.process().Wait(kWaitMs), 0u);
  EXPECT_EQ(e2e::FolderEntries(kRoot + L"\\many-dest").size(), 302u);
}

// ------------------------------------------------ safe to run elevated

TEST_F(UnattendedTest, ASecondCopyExits1618AndTheFirstInstallsUnharmed) {
  const std::wstring dir = kRoot + L"\\first\\";
  WizardRun first(L"/D=" + dir);
  ASSERT_NE(first.Wizard(), nullptr);

  e2e::Process second(e2e::Quoted(Program()));
  const auto box = e2e::WaitForMessageBox(second.id());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->caption, L"Install");
  EXPECT_EQ(box->text, L"Программа установки Darvex уже запущена.");
  e2e::Screenshot(box->window, "second copy");
  ASSERT_TRUE(e2e::Answer(*box, IDOK));
  EXPECT_EQ(second.Wait(kWaitMs), 1618u);

  const std::wstring log = kRoot + L"\\second.log";
  const WatchedRun silent =
      RunWatched(L"/S /LOG=" + log + L" /D=" + kRoot + L"\\second\\");
  EXPECT_EQ(silent.exit_code, 1618u);
  EXPECT_TRUE(silent.windows.empty()) << "windows:" << Windows(silent);
  const std::string text = e2e::LogText(log);
  EXPECT_TRUE(
      Has(text, "another copy of the Darvex setup or uninstaller is running"))
      << text;
  EXPECT_TRUE(Has(text, "exit code 1618 (another install is running)\n"))
      << text;
  EXPECT_FALSE(e2e::FolderExists(kRoot + L"\\second"));

  ASSERT_TRUE(first.ToDestinationPage());
  ASSERT_TRUE(first.Press(L"Yes"));
  ASSERT_TRUE(first.Finished());
  ASSERT_TRUE(first.Press(L"Finish"));
  EXPECT_EQ(first.process().Wait(kWaitMs), 0u);
  ExpectInstalledIn(dir);
}

// A Windows path as Unix sees it, through Wine's own translation.
std::wstring UnixPath(const std::wstring& path) {
  using Translate = char*(CDECL*)(LPCWSTR);
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                       "wine_get_unix_file_name");
  Translate translate = nullptr;
  static_assert(sizeof translate == sizeof found);
  std::memcpy(&translate, &found, sizeof translate);
  if (translate == nullptr) return {};
  char* unix_name = translate(path.c_str());
  if (unix_name == nullptr) return {};
  const std::string utf8(unix_name);
  HeapFree(GetProcessHeap(), 0, unix_name);
  const int length = MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), length);
  return wide;
}

// A Unix symbolic link planted at `link` (Wine starts Unix programs): Wine
// opens through it as Windows does through a link. The paths hold no blanks.
bool PlantLink(const std::wstring& link, const std::wstring& target) {
  const std::wstring unix_link = UnixPath(link);
  const std::wstring unix_target = UnixPath(target);
  if (unix_link.empty() || unix_target.empty()) return false;
  e2e::Process ln(L"/bin/ln -s " + unix_target + L" " + unix_link);
  ln.Wait(kWaitMs);
  // The Unix program's end is not always its Windows handle's.
  return e2e::WaitUntil(kWaitMs, [&] {
    if (e2e::FolderExists(target)) return e2e::FolderExists(link);
    const auto through = e2e::ReadFileBytes(link);
    return through.has_value() && through == e2e::ReadFileBytes(target);
  });
}

// Removes a tree that may hold Unix links without following them: Wine's
// own deletion of a link removes its target.
void RemoveLinkedTree(const std::wstring& path) {
  const std::wstring unix_path = UnixPath(path);
  if (unix_path.empty()) return;
  e2e::Process rm(L"/bin/rm -rf " + unix_path);
  rm.Wait(kWaitMs);
  e2e::WaitUntil(kWaitMs, [&] {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
  });
}

TEST_F(UnattendedTest, LinksInTheDestinationAreReplacedNeverFollowed) {
  const std::vector<std::wstring> linked = {kRoot + L"\\links-silent",
                                            kRoot + L"\\links-wizard",
                                            kRoot + L"\\folder-link"};
  struct Cleanup {
    const std::vector<std::wstring>& trees;
    ~Cleanup() {
      for (const auto& tree : trees) RemoveLinkedTree(tree);
    }
  } cleanup{linked};
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
  const std::wstring outside = kRoot + L"\\outside\\";
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  const std::vector<std::wstring> names = {L"Readme.txt", L"Darvex.exe",
                                           L"backup.crt", L"backup1.zip"};
  for (const std::wstring mode : {L"silent", L"wizard"}) {
    SCOPED_TRACE(Utf8(mode));
    const std::wstring dest = kRoot + L"\\links-" + mode + L"\\";
    ASSERT_TRUE(CreateDirectoryW(dest.c_str(), nullptr));
    for (const std::wstring& name : names) {
      const std::wstring target = outside + mode + L"-" + name;
      ASSERT_TRUE(e2e::WriteFileBytes(target, keep));
      ASSERT_TRUE(PlantLink(dest + name, target)) << Utf8(name);
    }
    if (mode == L"silent") {
      const WatchedRun run = RunWatched(L"/S /D=" + dest);
      EXPECT_EQ(run.exit_code, 0u);
    } else {
      WizardRun wizard(L"/D=" + dest);
      ASSERT_TRUE(wizard.ToDestinationPage());
      ASSERT_TRUE(wizard.Press(L"Yes"));
      // The names exist: each replacement is asked for, and granted.
      int asked = 0;
      EXPECT_TRUE(e2e::WaitUntil(kInstallMs, [&] {
        if (const auto box = e2e::WaitForMessageBox(wizard.process().id(), 0)) {
          ++asked;
          e2e::Answer(*box, IDYES);
        }
        return e2e::FindControl(wizard.Wizard(), L"Finish",
                                L"PlatformSpeedButton")
            .has_value();
      }));
      EXPECT_EQ(asked, 2);
      ASSERT_TRUE(wizard.Press(L"Finish"));
      EXPECT_EQ(wizard.process().Wait(kWaitMs), 0u);
    }
    for (const std::wstring& name : names) {
      EXPECT_EQ(e2e::ReadFileBytes(outside + mode + L"-" + name), keep)
          << Utf8(name) << ": the link's target was written";
      EXPECT_NE(e2e::ReadFileBytes(dest + name), keep) << Utf8(name);
    }
    const auto readme = e2e::ReadFileBytes(dest + L"Readme.txt");
    ASSERT_TRUE(readme.has_value());
    EXPECT_GT(readme->size(), keep.size());
  }

  // The destination folder itself a link to a folder elsewhere: refused
  // before anything is written.
  const std::wstring elsewhere = kRoot + L"\\elsewhere";
  ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(e2e::WriteFileBytes(elsewhere + L"\\probe", keep));
  ASSERT_TRUE(PlantLink(kRoot + L"\\folder-link", elsewhere));
  const std::wstring log = kRoot + L"\\folder-link.log";
  const WatchedRun run =
      RunWatched(L"/S /LOG=" + log + L" /D=" + kRoot + L"\\folder-link");
  EXPECT_EQ(run.exit_code, 3u);
  EXPECT_EQ(e2e::FolderEntries(elsewhere), std::vector<std::wstring>{L"probe"});
  const std::string text = e2e::LogText(log);
  EXPECT_TRUE(Has(text, "passes through the link " +
                            e2e::ToCp1251(kRoot + L"\\folder-link")))
      << text;
}

// Wine told to prefer a native DLL of each name for the programs of these
// file names while the object lives, so that it searches for them as Windows
// does (its own copies come first otherwise). Wine reads this per program
// from the registry when the program starts.
class PreferNativeDlls {
 public:
  PreferNativeDlls(std::vector<std::wstring> programs,
                   const std::set<std::wstring>& dlls)
      : programs_(std::move(programs)) {
    for (const std::wstring& program : programs_) {
      const std::wstring key = Key(program);
      for (const std::wstring& dll : dlls) {
        e2e::WriteRegistryString(HKEY_CURRENT_USER, key,
                                 dll.substr(0, dll.size() - 4),
                                 L"native,builtin");
      }
    }
  }
  ~PreferNativeDlls() {
    for (const std::wstring& program : programs_) {
      e2e::DeleteRegistryTree(HKEY_CURRENT_USER, Key(program));
    }
  }
  PreferNativeDlls(const PreferNativeDlls&) = delete;
  PreferNativeDlls& operator=(const PreferNativeDlls&) = delete;

 private:
  static std::wstring Key(const std::wstring& program) {
    return L"Software\\Wine\\AppDefaults\\" + program + L"\\DllOverrides";
  }
  std::vector<std::wstring> programs_;
};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// The DLLs a running process has loaded, lower case.
std::set<std::wstring> ModulesOf(DWORD process_id) {
  std::set<std::wstring> names;
  const HANDLE snapshot =
      CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more;
       more = Module32NextW(snapshot, &entry)) {
    names.insert(Lower(entry.szModule));
  }
  CloseHandle(snapshot);
  return names;
}

TEST_F(UnattendedTest, DllsPlantedBesideTheProgramAreNeverLoaded) {
  const std::wstring markers = L"C:\\planted-markers";
  e2e::RemoveTree(markers);
  const std::wstring downloads = kRoot + L"\\downloads\\";
  ASSERT_TRUE(CreateDirectoryW(downloads.c_str(), nullptr));
  const std::wstring program = downloads + L"Install.exe";
  const std::wstring control = downloads + L"unhardened.exe";
  ASSERT_TRUE(CopyFileW(Program().c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(e2e::WindowsPath(E2E_UNHARDENED_APP).c_str(),
                        control.c_str(), FALSE));

  // The names to plant: those every setup program is attacked with, and
  // every DLL this one loads while it runs, but for those a program of the
  // same imports has before its first instruction.
  std::set<std::wstring> planted = {
      L"comctl32.dll", L"version.dll",   L"uxtheme.dll",
      L"dwmapi.dll",   L"cryptbase.dll", L"propsys.dll",
      L"userenv.dll",  L"msimg32.dll",   L"riched20.dll"};
  const std::wstring start_list = kRoot + L"\\start-modules.txt";
  {
    e2e::Process start(e2e::Quoted(control) + L" " + e2e::Quoted(start_list));
    ASSERT_EQ(start.Wait(kWaitMs), 0u);
  }
  const auto start_bytes = e2e::ReadFileBytes(start_list);
  ASSERT_TRUE(start_bytes.has_value());
  std::set<std::wstring> at_start;
  {
    std::wstring names(reinterpret_cast<const wchar_t*>(start_bytes->data()),
                       start_bytes->size() / sizeof(wchar_t));
    for (size_t at = 0, end;
         (end = names.find(L'\n', at)) != std::wstring::npos; at = end + 1) {
      at_start.insert(names.substr(at, end - at));
    }
  }
  ASSERT_FALSE(at_start.empty());
  {
    WizardRun wizard(L"/D=" + kRoot + L"\\look\\", program);
    ASSERT_TRUE(wizard.ToDestinationPage());
    ASSERT_TRUE(wizard.Press(L"Yes"));
    ASSERT_TRUE(wizard.Finished());
    for (const std::wstring& name : ModulesOf(wizard.process().id())) {
      const bool dll =
          name.size() > 4 && name.substr(name.size() - 4) == L".dll";
      if (dll && at_start.count(name) == 0) planted.insert(name);
    }
    ASSERT_TRUE(wizard.Press(L"Finish"));
    EXPECT_EQ(wizard.process().Wait(kWaitMs), 0u);
  }
  // What a program of these imports has at its start is not the program's
  // doing: on Windows those come from the known DLLs, while Wine's own user32
  // imports version.dll, which a planted copy would replace in any program.
  std::string at_start_names;
  for (const std::wstring& name : at_start) {
    if (planted.erase(name) != 0) at_start_names += " " + Utf8(name);
  }
  RecordProperty("loaded_at_start_not_planted", at_start_names);
  ASSERT_TRUE(planted.count(L"comctl32.dll") != 0);
  for (const std::wstring& name : planted) {
    ASSERT_TRUE(CopyFileW(e2e::WindowsPath(E2E_PLANTED_DLL).c_str(),
                          (downloads + name).c_str(), FALSE))
        << Utf8(name);
  }
  const PreferNativeDlls prefer_native({L"Install.exe", L"unhardened.exe"},
                                       planted);
  const auto fired = [&] { return e2e::FolderEntries(markers); };

  // The control: a program that does not harden its search loads the copy
  // beside it, so a fault would show.
  {
    e2e::Process unhardened(e2e::Quoted(control));
    EXPECT_EQ(unhardened.Wait(kWaitMs), 0u);
  }
  const std::vector<std::wstring> control_fired = fired();
  EXPECT_TRUE(std::count(control_fired.begin(), control_fired.end(),
                         L"comctl32.dll.txt") == 1)
      << "no marker from the unhardened program";
  e2e::RemoveTree(markers);

  {
    WizardRun wizard(L"/D=" + kRoot + L"\\wizard\\", program);
    ASSERT_TRUE(wizard.ToDestinationPage());
    ASSERT_TRUE(wizard.Press(L"Yes"));
    ASSERT_TRUE(wizard.Finished());
    ASSERT_TRUE(wizard.Press(L"Finish"));
    EXPECT_EQ(wizard.process().Wait(kWaitMs), 0u);
  }
  EXPECT_TRUE(e2e::FileExists(kRoot + L"\\wizard\\Readme.txt"));
  EXPECT_EQ(fired(), std::vector<std::wstring>{}) << "after the wizard";

  const WatchedRun silent =
      RunWatched(L"/S /D=" + kRoot + L"\\silent\\", program);
  EXPECT_EQ(silent.exit_code, 0u);
  EXPECT_TRUE(e2e::FileExists(kRoot + L"\\silent\\Readme.txt"));
  EXPECT_EQ(fired(), std::vector<std::wstring>{}) << "after a silent install";
  std::string names;
  for (const auto& name : planted) names += " " + Utf8(name);
  RecordProperty("planted", names);
  e2e::RemoveTree(markers);
}

// Under the Windows 98 setting the system files are placed: a library whose
// target is kept open is not copied, which the silent install records as a
// problem and ends with 4 (the throwaway prefix runs this).
TEST(UnattendedWin9xTest, SystemFileNotCopiedExits4) {
  e2e::WindowsVersionSetting version(L"Install.exe", L"win98");
  e2e::ScratchFolder root(kRoot);
  const std::wstring target = e2e::SystemFolder() + L"\\riched20.dll";
  e2e::LockedFile lock(target);
  ASSERT_TRUE(lock.ok());
  const std::wstring log = kRoot + L"\\win98.log";
  const std::wstring dir = kRoot + L"\\win98\\";
  const WatchedRun run = RunWatched(L"/S /LOG=" + log + L" /D=" + dir);
  EXPECT_EQ(run.exit_code, 4u);
  EXPECT_TRUE(run.windows.empty()) << "windows:" << Windows(run);
  const std::string text = e2e::LogText(log);
  EXPECT_TRUE(Has(text, "PROBLEM: the system file \"" + e2e::ToCp1251(dir) +
                            "riched20.dll\" was not copied to"))
      << text;
  EXPECT_TRUE(Has(text, "copied the system file \"" + e2e::ToCp1251(dir) +
                            "riched32.dll\""))
      << text;
  EXPECT_TRUE(Has(text, "deleted \"" + e2e::ToCp1251(dir) + "backup1.zip\""))
      << text;
  EXPECT_TRUE(Has(text, "exit code 4 (installed with problems)\n")) << text;
  // Windows 98 keeps the group in the user's own Programs folder.
  EXPECT_TRUE(e2e::FolderExists(e2e::ProgramsFolder() + L"\\Darvex"));
  e2e::RemoveTree(e2e::ProgramsFolder() + L"\\Darvex");
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin");
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEntryKey);
}

}  // namespace
