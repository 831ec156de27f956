// The driver library proven on a small program of ours (probe_app.cc) that
// uses the system the way the setup program does.
#include "e2e/support/driver.h"

#include <gtest/gtest.h>

#include "e2e/support/dialogs.h"
#include "e2e/support/screens.h"
#include "e2e/support/system.h"

namespace {

using e2e::FromCp1251;

// The main window and its message box both carry this caption, so it finds the main window here
// and is checked again as the message box caption.
const std::wstring kCaption = L"\x041F\x0440\x043E\x0431\x0430";  // "Проба"
// WindowsVersionSetting keys its per-program setting on this name, and the last check of
// SetsTheWindowsVersionPerProgram looks for a Version value under Wine's AppDefaults key of the
// same name.
const std::wstring kProbeName = L"e2e_probe_app.exe";

// Reads the facts label (screen size, code page, version); when no Static child turns up it yields
// an empty string, so the callers' find and rfind checks fail instead of using a null window.
std::wstring Facts(HWND window) {
  const HWND facts = e2e::WaitForChild(window, L"Static", L"");
  return facts == nullptr ? L"" : e2e::WindowText(facts);
}

// The probe started on a work folder, with its main window found.
class Probe {
 public:
  // Both the program path and the work folder are quoted, so paths with spaces or Cyrillic letters
  // stay one argument each; window_ is null when no window with the caption appears, which every
  // test checks before using it.
  explicit Probe(const std::wstring& work_folder)
      : process_(e2e::Quoted(e2e::WindowsPath(E2E_PROGRAM)) + L" " +
                 e2e::Quoted(work_folder)),
        window_(e2e::WaitForWindow(process_.id(), kCaption)) {}
  e2e::Process& process() { return process_; }
  HWND window() const { return window_; }
  // Given no class, only text: the same call finds the probe's buttons and its clicks label.
  HWND Control(const std::wstring& text) const {
    return e2e::WaitForChild(window_, L"", text);
  }
  // Found by control id 20 rather than by text, because the result label starts empty and its text
  // changes with every action; null when the id is absent.
  HWND Result() const {
    const auto controls = e2e::Controls(window_);
    for (const auto& c : controls) {
      if (c.id == 20) return c.window;
    }
    return nullptr;
  }

 private:
  // Declared before window_ on purpose: members are initialised in declaration order, so the
  // process id exists before the constructor waits for its window.
  e2e::Process process_;
  HWND window_;
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { e2e::ForgetScreenshotsOfCurrentTest(); }
  // OperatesTheFolderDialog creates a subfolder here and asserts success, so this folder has to
  // exist while a test runs.
  e2e::ScratchFolder work_{L"C:\\e2e-driver"};
  std::wstring Work() const { return work_.path(); }
};

TEST_F(DriverTest, ReadsEveryControlWithTextAndRectangles) {
  Probe probe(Work());
  ASSERT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());
  const HWND box = probe.Control(L"Box");
  ASSERT_NE(box, nullptr);
  const auto info = e2e::Describe(box);
  EXPECT_EQ(info.class_name, L"Button");
  // (10,40) 70x26 is where the probe creates Box, measured in the main window's client area.
  EXPECT_EQ(e2e::ToString(info.in_parent), "(10,40) 70x26")
      << e2e::ToString(info);
  // Mapping the client origin (0,0) to the screen gives the offset for screen coordinates: a
  // client origin at (108,131) must put Box's screen corner at (118,171).
  RECT client_origin{0, 0, 0, 0};
  MapWindowPoints(probe.window(), HWND_DESKTOP,
                  reinterpret_cast<POINT*>(&client_origin), 1);
  EXPECT_EQ(info.screen.left, client_origin.left + 10);
  EXPECT_EQ(info.screen.top, client_origin.top + 40);
  const auto all = e2e::Controls(probe.window());
  // Ten: the probe makes eight children in a row, then the two Cyrillic labels.
  EXPECT_EQ(all.size(), 10u);
  const auto russian = e2e::FindControl(
      probe.window(),
      L"\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430 \x0443\x0441"
      L"\x0442\x0430\x043D\x043E\x0432\x043A\x0438");
  ASSERT_TRUE(russian.has_value());
  // Both Cyrillic labels have this text; the expected rectangle is the one at id 22, with the id
  // 23 label below it at (10,150).
  EXPECT_EQ(e2e::ToString(russian->in_parent), "(10,130) 200x13");
  // The top-level rectangle: where the program put it.
  EXPECT_EQ(e2e::ToString(e2e::Describe(probe.window()).screen),
            "(100,100) 420x300");
  EXPECT_FALSE(e2e::Screenshot(probe.window(), "probe window").empty());
  // A null window asks for the whole screen instead of one window.
  EXPECT_FALSE(e2e::Screenshot(nullptr, "whole screen").empty());
}

TEST_F(DriverTest, AnswersMessageBoxes) {
  Probe probe(Work());
  ASSERT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());
  // No first and Yes second, so the label left by the first round ('no') cannot satisfy the second
  // round's wait for 'yes'.
  for (const int answer : {IDNO, IDYES}) {
    e2e::Click(probe.Control(L"Box"));
    const auto box = e2e::WaitForMessageBox(probe.process().id());
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, kCaption);
    // The bare carriage return between the two lines must read back exactly as the probe passed it
    // to MessageBoxW.
    EXPECT_EQ(box->text,
              L"\x041F\x0435\x0440\x0432\x0430\x044F\r\x0432\x0442"
              L"\x043E\x0440\x0430\x044F")
        << e2e::ToString(*box);
    // MB_YESNO gives exactly two buttons.
    EXPECT_EQ(box->buttons.size(), 2u) << e2e::ToString(*box);
    e2e::Screenshot(box->window, "message box");
    ASSERT_TRUE(e2e::Answer(*box, answer));
    // The probe writes yes or no only after MessageBoxW returns, so this waits for the answer to
    // reach the program.
    EXPECT_TRUE(
        e2e::WaitForText(probe.Result(), answer == IDYES ? L"yes" : L"no"))
        << e2e::Utf8(e2e::WindowText(probe.Result()));
  }
}

TEST_F(DriverTest, OperatesTheFolderDialog) {
  const std::wstring other =
      Work() + L"\\\x041F\x0430\x043F\x043A\x0430";  // "Папка"
  // A Cyrillic-named subfolder to choose later, so a non-ASCII path has to survive the dialog and
  // the result label.
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  Probe probe(Work());
  ASSERT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());

  // The program preselects its folder while the dialog initialises, which
  // Wine's dialog does not always take: opened again a few times at most.
  std::wstring preselected;
  // Stops at the first opening that shows the work folder, at most four; if none does, the check
  // after the loop fails.
  for (int attempt = 0; attempt < 4 && preselected != Work(); ++attempt) {
    e2e::Click(probe.Control(L"Browse"));
    const auto dialog = e2e::FolderDialog::WaitFor(probe.process().id());
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->Title(), L"Select directory");
    preselected = dialog->SelectedPath();
    if (preselected == Work()) {
      e2e::Screenshot(dialog->window(), "folder dialog preselected");
    }
    // Cancel makes the probe write 'cancel'; clearing the label afterwards makes the next round
    // wait for a fresh 'cancel' instead of matching the old one.
    ASSERT_TRUE(dialog->Cancel());
    ASSERT_TRUE(e2e::WaitForText(probe.Result(), L"cancel"));
    SetWindowTextW(probe.Result(), L"");
  }
  EXPECT_EQ(e2e::Utf8(preselected), e2e::Utf8(Work()));
  // ChooseFolder opens the dialog with the given click, selects other and hands the dialog to the
  // callback; the probe then shows the chosen path as its result.
  ASSERT_TRUE(e2e::ChooseFolder(
      probe.process().id(), [&] { e2e::Click(probe.Control(L"Browse")); },
      other,
      [&](const e2e::FolderDialog& chosen) {
        EXPECT_EQ(chosen.SelectedPath(), other);
      }));
  EXPECT_TRUE(e2e::WaitForText(probe.Result(), other))
      << e2e::Utf8(e2e::WindowText(probe.Result()));

  // A cancel after a successful choice must replace the chosen path in the label with 'cancel'.
  e2e::Click(probe.Control(L"Browse"));
  const auto dialog = e2e::FolderDialog::WaitFor(probe.process().id());
  ASSERT_TRUE(dialog.has_value());
  ASSERT_TRUE(dialog->Cancel());
  EXPECT_TRUE(e2e::WaitForText(probe.Result(), L"cancel"));
}

TEST_F(DriverTest, FolderDialogWithoutPreselectionHasNoFolderSelected) {
  // The probe preselects only a folder that exists; this one does not, so the dialog must open
  // with nothing selected, read back as an empty path.
  Probe probe(Work() + L"\\missing");
  ASSERT_NE(probe.window(), nullptr);
  e2e::Click(probe.Control(L"Browse"));
  const auto dialog = e2e::FolderDialog::WaitFor(probe.process().id());
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->SelectedPath(), L"");
  ASSERT_TRUE(dialog->Cancel());
}

TEST_F(DriverTest, RealClicksRespectModalityPostedClicksDoNot) {
  Probe probe(Work());
  ASSERT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());
  const HWND count = probe.Control(L"Count");
  const HWND clicks = probe.Control(L"clicks=0");
  ASSERT_NE(clicks, nullptr);
  // Starting from clicks=1 by real input gives known counts for later: still 1 after the click on
  // the disabled window, 2 after the posted one.
  ASSERT_TRUE(e2e::RealClickUntil(
      count, [&] { return e2e::WindowText(clicks) == L"clicks=1"; }));

  // The probe runs its modal loop inside this command's handling, keeping its main window disabled
  // until the modal window is gone.
  e2e::Click(probe.Control(L"Modal"));
  const HWND modal =
      e2e::WaitForWindow(probe.process().id(),
                         L"\x041F\x043E\x0434\x0442\x0432\x0435\x0440\x0436"
                         L"\x0434\x0435\x043D\x0438\x0435");
  ASSERT_NE(modal, nullptr);
  // Waits for the probe's EnableWindow(FALSE) to take effect, otherwise the real click below could
  // land while the main window still takes input.
  ASSERT_TRUE(e2e::WaitUntil(e2e::kWaitMs,
                             [&] { return !IsWindowEnabled(probe.window()); }));
  // The real click on the disabled window goes nowhere; the click on Resume
  // after it comes through the same input queue, so once the modal window is
  // gone the first click has been dealt with.
  e2e::RealClick(count);
  ASSERT_TRUE(e2e::RealClickUntil(
      e2e::WaitForChild(modal, L"Button", L"Resume"),
      [&] { return !IsWindow(modal) || !IsWindowVisible(modal); }));
  // Still 1: the real click on Count was dropped while the main window was disabled.
  EXPECT_EQ(e2e::WindowText(clicks), L"clicks=1");

  // A posted click ignores modality: why modality is tested with real input.
  e2e::Click(probe.Control(L"Modal"));
  // The modal window has the same E2eProbeWindow class as the main window, so this only waits for
  // a window of that class; the modal window itself is found again by caption below.
  const HWND again =
      e2e::WaitForWindowOfClass(probe.process().id(), L"E2eProbeWindow");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(e2e::WaitUntil(e2e::kWaitMs,
                             [&] { return !IsWindowEnabled(probe.window()); }));
  // Click posts the click message, which reaches Count even while its parent is disabled, so the
  // count rises to 2.
  e2e::Click(count);
  EXPECT_TRUE(e2e::WaitForText(clicks, L"clicks=2"));
  // The close box of the modal window, then of the main one, by real clicks.
  const HWND modal2 =
      e2e::WaitForWindow(probe.process().id(),
                         L"\x041F\x043E\x0434\x0442\x0432\x0435\x0440\x0436"
                         L"\x0434\x0435\x043D\x0438\x0435");
  ASSERT_NE(modal2, nullptr);
  // The modal window's WM_CLOSE makes the probe destroy it; its modal loop then ends and
  // re-enables the main window, which the next wait checks.
  ASSERT_TRUE(e2e::RealClickCloseBoxUntil(
      modal2, [&] { return !IsWindow(modal2) || !IsWindowVisible(modal2); }));
  ASSERT_TRUE(e2e::WaitUntil(
      e2e::kWaitMs, [&] { return IsWindowEnabled(probe.window()) != 0; }));
  // The main window's WM_CLOSE posts quit with code 3, so the process ends and Wait returns 3.
  ASSERT_TRUE(e2e::RealClickCloseBoxUntil(
      probe.window(), [&] { return !probe.process().Running(); }));
  EXPECT_EQ(probe.process().Wait(e2e::kWaitMs), 3u);
}

TEST_F(DriverTest, ReadsBackRegistryShortcutsAndFiles) {
  Probe probe(Work());
  ASSERT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());
  // Deleted first so that the value read afterwards can only come from this run's Write.
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\E2eProbe");
  e2e::Click(probe.Control(L"Write"));
  ASSERT_TRUE(e2e::WaitForText(probe.Result(), L"written"));

  const auto value = e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                            L"Software\\E2eProbe", L"Path");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  // The probe writes the work folder plus a backslash as an ANSI string including its NUL, so the
  // stored bytes must equal what RegSzBytes makes of that path.
  EXPECT_EQ(value->bytes, e2e::RegSzBytes(Work() + L"\\"))
      << e2e::ToString(value);
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\E2eProbe");
  // Once the tree is deleted, the read must come back empty rather than with a stale value.
  EXPECT_FALSE(e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE, L"Software\\E2eProbe",
                                      L"Path"));

  const auto link = e2e::ReadShortcut(Work() + L"\\Probe.lnk");
  ASSERT_TRUE(link.has_value());
  // Compared as CP1251 bytes because the probe set these fields through the ANSI IShellLinkA
  // interface.
  EXPECT_EQ(link->target, e2e::ToCp1251(Work() + L"\\probe.txt"));
  EXPECT_EQ(link->arguments, "");
  EXPECT_EQ(link->working_dir, e2e::ToCp1251(Work() + L"\\"));

  ASSERT_TRUE(e2e::WriteFileBytes(Work() + L"\\expected.txt",
                                  {'p', 'r', 'o', 'b', 'e'}));
  // probe.txt holds the five bytes 'probe', so a file of those bytes compares equal and the report
  // is empty.
  EXPECT_EQ(
      e2e::CompareFiles(Work() + L"\\expected.txt", Work() + L"\\probe.txt"),
      "");
  ASSERT_TRUE(
      e2e::WriteFileBytes(Work() + L"\\other.txt", {'p', 'r', 'o', 'x'}));
  // 'prox' first differs from 'probe' at index 3 ('x' against 'b'), and the report must name that
  // offset.
  EXPECT_NE(
      e2e::CompareFiles(Work() + L"\\expected.txt", Work() + L"\\other.txt")
          .find("first difference at offset 3"),
      std::string::npos);
  EXPECT_TRUE(e2e::DosDateTime(Work() + L"\\probe.txt").has_value());
}

TEST_F(DriverTest, LockedFileCannotBeReplaced) {
  const std::wstring target = Work() + L"\\target.dll";
  const std::wstring source = Work() + L"\\source.dll";
  ASSERT_TRUE(e2e::WriteFileBytes(source, {1, 2, 3}));
  {
    // While the lock is held the copy must fail; the same copy after the scope ends must succeed,
    // so the failure came from the lock alone.
    e2e::LockedFile lock(target);
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), FALSE));
  }
  EXPECT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE));
}

TEST_F(DriverTest, SetsTheWindowsVersionPerProgram) {
  const struct {
    const wchar_t* setting;
    const wchar_t* version;
  } cases[] = {{L"win98", L"0xc0000a04"},
               {L"winme", L"0xc0005a04"},
               {L"win7", L"0x1db10106"}};
  // Each setting is in place before its probe starts, since the probe reads GetVersion once at
  // startup into its facts label; the setting ends with each round.
  for (const auto& c : cases) {
    e2e::WindowsVersionSetting version(kProbeName, c.setting);
    Probe probe(Work());
    ASSERT_NE(probe.window(), nullptr);
    const auto facts = Facts(probe.window());
    EXPECT_NE(facts.find(std::wstring(L"version=") + c.version),
              std::wstring::npos)
        << c.setting << ": " << e2e::Utf8(facts);
  }
  // After the last round's setting is gone, no Version value may remain under the probe's
  // AppDefaults key.
  EXPECT_FALSE(e2e::ReadRegistryValue(
      HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + kProbeName,
      L"Version"));
}

// Under an English code page a font asked for in the default character set
// has no Cyrillic glyphs; asked for in the Russian one it has. The check sees
// the difference in the pixels the program drew.
TEST_F(DriverTest, SeesWhetherCyrillicHasGlyphs) {
  Probe probe(Work());
  ASSERT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());
  const std::wstring text =
      L"\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430 \x0443\x0441"
      L"\x0442\x0430\x043D\x043E\x0432\x043A\x0438";
  // Told apart by control id, 22 for the Russian character set and 23 for the default one, because
  // both labels carry the same text.
  HWND russian = nullptr, plain = nullptr;
  for (const auto& c : e2e::Controls(probe.window())) {
    if (c.id == 22) russian = c.window;
    if (c.id == 23) plain = c.window;
  }
  ASSERT_TRUE(russian != nullptr && plain != nullptr);
  // An empty report means the drawn pixels matched the text.
  EXPECT_EQ(e2e::CompareDrawnText(russian, text), "");
  e2e::Screenshot(probe.window(),
                  "labels under code page " + std::to_string(GetACP()));
  const std::string plain_check = e2e::CompareDrawnText(plain, text);
  // Under code page 1251 the default character set has Cyrillic glyphs too, so both labels must
  // match; under any other the default-charset label must not.
  if (GetACP() == 1251) {
    EXPECT_EQ(plain_check, "");
  } else {
    EXPECT_NE(plain_check, "") << "the default character set drew Cyrillic";
  }
}

TEST_F(DriverTest, RunsProgramsOnDesktopsOfEachSize) {
  // An odd size, 1365x767, is tried besides the two common ones.
  for (const SIZE size : {SIZE{800, 600}, SIZE{1024, 768}, SIZE{1365, 767}}) {
    e2e::OnDesktop(size.cx, size.cy, [&](const std::wstring& desktop) {
      Probe probe(Work());
      ASSERT_NE(probe.window(), nullptr) << e2e::Utf8(desktop);
      const std::wstring expected = L"screen=" + std::to_wstring(size.cx) +
                                    L"x" + std::to_wstring(size.cy);
      // rfind from position 0 matches only at the start, so the facts must begin with, e.g.,
      // 'screen=800x600'.
      EXPECT_EQ(Facts(probe.window()).rfind(expected, 0), 0u)
          << e2e::Utf8(Facts(probe.window()));
      const auto shot = e2e::Capture(nullptr);
      EXPECT_EQ(shot.width, size.cx);
      EXPECT_EQ(shot.height, size.cy);
      e2e::Screenshot(nullptr, "desktop " + e2e::Utf8(desktop));
      // The probe is closed and waited for inside the callback, so it has ended before the
      // callback returns.
      PostMessageW(probe.window(), WM_CLOSE, 0, 0);
      EXPECT_EQ(probe.process().Wait(e2e::kWaitMs), 3u);
    });
  }
  // Back on the driver's own desktop.
  EXPECT_EQ(e2e::CurrentDesktopName(), L"Default");
  // A probe started after the loop must still find its window on the default desktop.
  Probe probe(Work());
  EXPECT_NE(probe.window(), nullptr)
      << e2e::DescribeWindowsOf(probe.process().id());
}

}  // namespace
