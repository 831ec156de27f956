// Both setup programs under Wine, read through their windows: the backdrop
// over the whole desktop, every page's controls (texts as UTF-16 against the
// program's 1251 bytes converted, rectangles against the places the pages
// compute, with the line height and text widths of the real font), the exit
// confirmation, the application title, and the folder dialog's preselection.
// Screenshots of every page go with the end-to-end tests' (e2e-screens/).

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/support/dialogs.h"
#include "e2e/support/driver.h"
#include "e2e/support/screens.h"
#include "install/install_sequence.h"
#include "profiles/profile_data.h"
#include "wizard/page_texts.h"
#include "wizard/shorten_path.h"

namespace {

using e2e::kWaitMs;

// ------------------------------------------------------------- small tools

std::wstring Wide1251(std::string_view text) {
  return e2e::FromCp1251(std::string(text));
}

// The backdrop title's font.
e2e::FontLike TitleFont() {
  e2e::FontLike font;
  font.face = L"Times New Roman";
  font.height = 64;
  font.bold = true;
  font.italic = true;
  return font;
}

// An installed product's setup starts on its installed folder: the entry an
// earlier install left is removed, so that the default folder is shown.
void ForgetInstalledProduct(const std::wstring& name) {
  ::RegDeleteTreeW(
      HKEY_LOCAL_MACHINE,
      (L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name)
          .c_str());
}

// A control's rectangle in its parent's client area.
RECT PlaceOf(HWND control) { return e2e::Describe(control).in_parent; }

RECT Box(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

void ExpectPlace(HWND control, int left, int top, int width, int height,
                 const std::string& name) {
  ASSERT_NE(control, nullptr) << name;
  EXPECT_TRUE(IsWindowVisible(control)) << name;
  EXPECT_EQ(e2e::ToString(PlaceOf(control)),
            e2e::ToString(Box(left, top, width, height)))
      << name;
}

// A direct child of a class with this text, shown or hidden.
HWND ChildWithText(HWND parent, const wchar_t* window_class,
                   const std::wstring& text) {
  for (const auto& child : e2e::Controls(parent)) {
    if (GetParent(child.window) == parent && child.class_name == window_class &&
        child.text == text) {
      return child.window;
    }
  }
  return nullptr;
}

// The visible direct child of a class standing at this place.
HWND ChildAt(HWND parent, const wchar_t* window_class, int left, int top) {
  for (const auto& child : e2e::Controls(parent)) {
    if (GetParent(child.window) == parent && child.class_name == window_class &&
        child.visible && child.in_parent.left == left &&
        child.in_parent.top == top) {
      return child.window;
    }
  }
  return nullptr;
}

// No visible text or picture reaches past its parent's client area. The
// separator is left out: its layout runs it to the window's outer width, 6
// pixels past the client area, where only its end is hidden. The buttons'
// places are checked exactly instead: with this font the Browse... button
// overlaps the right border of its group box by one pixel.
void ExpectNothingCutOff(HWND parent, const std::string& page) {
  RECT client{};
  GetClientRect(parent, &client);
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring kind = e2e::ClassName(child);
    if (!IsWindowVisible(child) || kind == L"PlatformBevel" ||
        kind == L"PlatformSpeedButton") {
      continue;
    }
    const RECT r = PlaceOf(child);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                r.bottom <= client.bottom)
        << page << ": \"" << testing::PrintToString(e2e::WindowText(child))
        << "\" at " << e2e::ToString(r) << " in " << e2e::ToString(client);
    ExpectNothingCutOff(child, page);
  }
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms = kWaitMs) {
  return e2e::WaitUntil(timeout_ms, done);
}

// A visible form of the program with this caption. (The application's own
// window carries the title "Install" too, so the class matters.)
HWND WaitForForm(DWORD process_id, const std::wstring& caption) {
  return e2e::WaitForWindowOfClass(process_id, L"PlatformForm", caption);
}

// The program's hidden application windows.
std::vector<HWND> ApplicationWindows(DWORD process_id) {
  std::vector<HWND> found;
  for (HWND w =
           FindWindowExW(nullptr, nullptr, L"PlatformApplication", nullptr);
       w != nullptr;
       w = FindWindowExW(nullptr, w, L"PlatformApplication", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == process_id) found.push_back(w);
  }
  return found;
}

// --------------------------------------------------------------- pictures

// A colour as e2e::Pixels gives one (0xRRGGBB).
uint32_t Rgb(COLORREF colour) {
  return static_cast<uint32_t>(GetRValue(colour)) << 16 |
         static_cast<uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
}

// A pixel of a window's screenshot, at client coordinates.
uint32_t ClientPixel(const e2e::Pixels& shot, HWND window, int x, int y) {
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return shot.At(origin.x - outer.left + x, origin.y - outer.top + y);
}

// ----------------------------------------------------- the folder dialog

// Chooses a folder through Browse... and waits until the wizard is back.
void ChooseFolder(DWORD process_id, HWND wizard, HWND browse,
                  const std::wstring& path) {
  ASSERT_TRUE(e2e::ChooseFolder(
      process_id, [&] { e2e::Click(browse); }, path))
      << "could not select " << e2e::Utf8(path);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(wizard) != FALSE; }));
}

// What the folder label shows of a path in a label this wide: the path, or
// the first of its shortened forms that fits.
std::wstring ShortenedTo(const std::wstring& path, int limit,
                         const e2e::TextMeasure& font) {
  const std::string narrow(path.begin(), path.end());
  const std::string shown =
      wizard::ShortenPath(narrow, limit, [&](std::string_view line) {
        return font.Width(std::wstring(line.begin(), line.end()));
      });
  return std::wstring(shown.begin(), shown.end());
}

// ------------------------------------------------------------------ tests

struct Build {
  const char* program;
  const profiles::ProfileData& (*profile)();
  const char* id;
};

class SetupProgramTest : public ::testing::TestWithParam<Build> {};

TEST_P(SetupProgramTest, EveryPageShowsItsTextsWhereItsLayoutPutsThem) {
  const Build& build = GetParam();
  const profiles::ProfileData& profile = build.profile();
  const wizard::PageTexts texts = wizard::TextsFor(profile.product.name);
  const std::wstring name = Wide1251(profile.product.name);
  const e2e::TextMeasure font;
  ASSERT_EQ(font.line_height(), 13) << "MS Sans Serif at 11 pixels";
  const int h = font.line_height();

  // Folders to install into, made before the program starts: an empty one,
  // and one where a folder takes the staging file's name.
  const std::wstring scratch = L"C:\\wizard_layout_test\\" + name;
  const std::wstring blocked = scratch + L"\\blocked";
  ForgetInstalledProduct(name);
  std::filesystem::remove_all(std::filesystem::path(scratch));
  std::filesystem::create_directories(std::filesystem::path(scratch));
  std::filesystem::create_directories(
      std::filesystem::path(blocked + L"\\backup.crt"));

  e2e::Process program(L"\"" + e2e::WindowsPath(build.program) + L"\"");

  // The backdrop: the whole desktop, the name at (32, 16) in red on navy.
  const HWND backdrop = WaitForForm(program.id(), name);
  ASSERT_NE(backdrop, nullptr);
  RECT outer{};
  GetWindowRect(backdrop, &outer);
  EXPECT_EQ(e2e::ToString(outer), e2e::ToString(Box(0, 0, 1024, 768)));
  const HWND title = e2e::WaitForChild(backdrop, L"PlatformLabel", name);
  ASSERT_NE(title, nullptr);
  const RECT title_place = PlaceOf(title);
  EXPECT_EQ(title_place.left, 32);
  EXPECT_EQ(title_place.top, 16);
  const SIZE title_size = e2e::TextMeasure(TitleFont()).LabelSize(name);
  EXPECT_EQ(e2e::ToString(title_place),
            e2e::ToString(Box(32, 16, title_size.cx, title_size.cy)));

  // The application's own window carries the title, which the taskbar shows.
  const auto application = ApplicationWindows(program.id());
  ASSERT_EQ(application.size(), 1u);
  EXPECT_EQ(e2e::WindowText(application[0]), L"Install");

  // The wizard: welcome page.
  const HWND w = WaitForForm(program.id(), L"Welcome");
  ASSERT_NE(w, nullptr);
  GetWindowRect(w, &outer);
  EXPECT_EQ(e2e::ToString(outer), e2e::ToString(Box(272, 204, 480, 360)));
  const e2e::Pixels backdrop_shot = e2e::Capture(backdrop);
  e2e::Screenshot(backdrop, "backdrop");
  EXPECT_EQ(backdrop_shot.At(700, 700), Rgb(RGB(0, 0, 128))) << "navy";
  {
    POINT at{title_place.left, title_place.top};
    ClientToScreen(backdrop, &at);
    const SIZE size{title_place.right - title_place.left,
                    title_place.bottom - title_place.top};
    int red = 0;
    for (int y = 0; y < size.cy; ++y) {
      for (int x = 0; x < size.cx; ++x) {
        red += backdrop_shot.At(at.x + x, at.y + y) == Rgb(RGB(255, 0, 0));
      }
    }
    EXPECT_GT(red, 500) << "the name is drawn in red";
  }

  const std::wstring heading = Wide1251(texts.welcome_heading);
  const std::wstring body = Wide1251(texts.welcome_body);
  const SIZE heading_size = font.LabelSize(heading);
  const SIZE body_size = font.LabelSize(body);
  ExpectPlace(ChildWithText(w, L"PlatformLabel", heading), 230, 24,
              heading_size.cx, 3 * h, "welcome heading");
  ExpectPlace(ChildWithText(w, L"PlatformLabel", body), 160, 70, body_size.cx,
              200, "welcome body");
  ExpectPlace(ChildAt(w, L"PlatformImage", 160, 24), 160, 24, 65, 49, "icon");
  ExpectPlace(ChildAt(w, L"PlatformImage", 10, 24), 10, 24, 150, 246,
              "side picture");
  ExpectPlace(ChildAt(w, L"PlatformBevel", 20, 280), 20, 280, 460, 1,
              "separator");
  {
    // The side picture is drawn shrunk to 113 x 246, the icon at its own 32
    // x 32, both from their boxes' top-left corners: the button face shows
    // right of and below them.
    const e2e::Pixels page = e2e::Capture(w);
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(ClientPixel(page, w, 10 + 112, 24 + 245), face);
    EXPECT_EQ(ClientPixel(page, w, 10 + 113, 24 + 100), face);
    EXPECT_NE(ClientPixel(page, w, 160 + 16, 24 + 31), face);
    EXPECT_EQ(ClientPixel(page, w, 160 + 32, 24 + 16), face);
    EXPECT_EQ(ClientPixel(page, w, 160 + 16, 24 + 32), face);
  }
  HWND first = ChildWithText(w, L"PlatformSpeedButton", L"Next");
  HWND second = ChildWithText(w, L"PlatformSpeedButton", L"Cancel");
  ExpectPlace(first, 160, 295, 137, 25, "Next");
  ExpectPlace(second, 297, 295, 137, 25, "Cancel");
  ExpectNothingCutOff(w, "welcome");
  e2e::Screenshot(w, "welcome");

  // The exit confirmation over the welcome page; Resume goes back.
  e2e::Click(second);
  HWND confirmation = WaitForForm(program.id(), L"Install");
  ASSERT_NE(confirmation, nullptr);
  GetWindowRect(confirmation, &outer);
  EXPECT_EQ(outer.left, 364);
  EXPECT_EQ(outer.top, 276);
  RECT client{};
  GetClientRect(confirmation, &client);
  EXPECT_EQ(e2e::ToString(client), e2e::ToString(Box(0, 0, 300, 201)));
  const std::wstring message = Wide1251(texts.confirmation);
  const SIZE message_size = font.LabelSize(message);
  EXPECT_EQ(message_size.cy, 11 * h);
  ExpectPlace(ChildWithText(confirmation, L"PlatformLabel", message), 64, 16,
              message_size.cx, message_size.cy, "message");
  ExpectPlace(ChildAt(confirmation, L"PlatformImage", 8, 16), 8, 16, 41, 41,
              "icon");
  ExpectPlace(ChildAt(confirmation, L"PlatformBevel", 56, 168), 56, 168, 225, 1,
              "bevel");
  ExpectPlace(ChildWithText(confirmation, L"PlatformSpeedButton", L"Resume"),
              112, 176, 81, 22, "Resume");
  ExpectPlace(
      ChildWithText(confirmation, L"PlatformSpeedButton", L"Exit Setup"), 192,
      176, 81, 22, "Exit Setup");
  ExpectNothingCutOff(confirmation, "confirmation");
  EXPECT_FALSE(IsWindowEnabled(w));
  e2e::Screenshot(confirmation, "confirmation");
  e2e::Click(ChildWithText(confirmation, L"PlatformSpeedButton", L"Resume"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(confirmation); }));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(w) != FALSE; }));
  EXPECT_EQ(e2e::WindowText(w), L"Welcome");

  // Licence page.
  e2e::Click(first);
  ASSERT_TRUE(e2e::WaitForText(w, L"License Agreement"));
  const std::wstring licence_heading = Wide1251(texts.licence_heading);
  const std::wstring question = Wide1251(texts.licence_question);
  ExpectPlace(ChildWithText(w, L"PlatformLabel", licence_heading), 160, 24,
              font.LabelSize(licence_heading).cx, 2 * h, "licence heading");
  ExpectPlace(ChildWithText(w, L"PlatformLabel", question), 160, 225,
              font.LabelSize(question).cx, 3 * h, "licence question");
  std::wstring licence;
  for (size_t i = 0; i < profile.licence.size(); ++i) {
    if (i > 0) licence += L"\r\n";
    licence += Wide1251(profile.licence[i]);
  }
  const HWND memo = FindWindowExW(w, nullptr, L"Edit", nullptr);
  ExpectPlace(memo, 160, 60, body_size.cx, 160, "memo");
  EXPECT_EQ(e2e::WindowText(memo), licence);
  EXPECT_EQ(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(ChildAt(w, L"PlatformImage", 160, 24)));
  EXPECT_EQ(e2e::WindowText(first), L"Yes");
  EXPECT_EQ(e2e::WindowText(second), L"No");
  ExpectNothingCutOff(w, "licence");
  e2e::Screenshot(w, "licence");

  // Destination page.
  e2e::Click(first);
  ASSERT_TRUE(e2e::WaitForText(w, Wide1251(wizard::captions::kDestination)));
  const std::wstring dest_heading = Wide1251(texts.destination_heading);
  const std::wstring dest_body = Wide1251(texts.destination_body);
  const SIZE dest_body_size = font.LabelSize(dest_body);
  ExpectPlace(ChildWithText(w, L"PlatformLabel", dest_heading), 160, 24,
              font.LabelSize(dest_heading).cx, h, "destination heading");
  ExpectPlace(ChildWithText(w, L"PlatformLabel", dest_body), 160, 60,
              dest_body_size.cx, 6 * h, "destination body");
  const HWND box = ChildWithText(w, L"Button", L"Destination Folder");
  ExpectPlace(box, 160, 60 + 6 * h + 30, dest_body_size.cx, 57, "box");
  const std::wstring default_dir = Wide1251(profile.product.default_dest_dir);
  const HWND folder = ChildWithText(box, L"PlatformLabel", default_dir);
  ExpectPlace(folder, 24, 24, font.Width(default_dir), h, "folder");
  const HWND browse = ChildWithText(box, L"PlatformSpeedButton", L"Browse...");
  ExpectPlace(browse, 184, 16, 73, 30, "Browse...");
  EXPECT_FALSE(IsWindowVisible(memo));
  EXPECT_EQ(e2e::WindowText(first), L"Yes");
  EXPECT_EQ(e2e::WindowText(second), L"Cancel");
  ExpectNothingCutOff(w, "destination");
  e2e::Screenshot(w, "destination");

  // A failed install: the error box carries the application title, and the
  // page stays as it was. A folder stands where the staging file would go.
  ChooseFolder(program.id(), w, browse, blocked);
  ASSERT_EQ(e2e::WindowText(folder),
            ShortenedTo(blocked + L"\\", font.Width(default_dir), font));
  e2e::Click(first);
  const auto error = e2e::WaitForMessageBox(program.id());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->caption, L"Install");
  EXPECT_EQ(error->text, L"Cannot create file " + blocked + L"\\backup.crt.");
  e2e::Screenshot(error->window, "error");
  EXPECT_TRUE(e2e::Answer(*error, IDOK));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(w) != FALSE; }));
  EXPECT_EQ(e2e::WindowText(first), L"Yes");
  EXPECT_EQ(e2e::WindowText(second), L"Cancel");

  // The install into an empty folder, and the finished page.
  ChooseFolder(program.id(), w, browse, scratch);
  e2e::Click(first);
  ASSERT_TRUE(
      WaitUntil([&] { return e2e::WindowText(second) == L"Finish"; }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(first); }));
  const std::wstring finished =
      Wide1251(install::FinishedText(profile.product));
  const HWND finished_label = ChildWithText(w, L"PlatformLabel", finished);
  ExpectPlace(finished_label, 160, 60, font.LabelSize(finished).cx, 3 * h,
              "finished text");
  ExpectPlace(second, 297, 295, 137, 25, "Finish");
  EXPECT_EQ(e2e::WindowText(w), Wide1251(wizard::captions::kDestination));
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_FALSE(
      IsWindowVisible(ChildWithText(w, L"PlatformLabel", dest_heading)));
  ExpectNothingCutOff(w, "finished");
  e2e::Screenshot(w, "finished");
  EXPECT_TRUE(std::filesystem::exists(
      std::filesystem::path(scratch + L"\\" + name + L".exe")));

  // Finish ends the program at once.
  e2e::Click(second);
  EXPECT_EQ(program.Wait(kWaitMs), 0u);
  ForgetInstalledProduct(name);
}

INSTANTIATE_TEST_SUITE_P(
    BothBuilds, SetupProgramTest,
    ::testing::Values(Build{DARVEX_PROGRAM, &profiles::Darvex, "darvex"},
                      Build{PLENTA_PROGRAM, &profiles::Plenta, "plenta"}),
    [](const auto& build) { return std::string(build.param.id); });

TEST(FolderDialogTest, OpensOnTheDestinationFolderWhenItExists) {
  const profiles::ProfileData& profile = profiles::Darvex();
  const std::wstring default_dir = Wide1251(profile.product.default_dest_dir);
  ForgetInstalledProduct(Wide1251(profile.product.name));
  // The default folder exists in this prefix (a left-over of an earlier run
  // or made here), so the first Browse... starts on it.
  CreateDirectoryW(default_dir.c_str(), nullptr);

  e2e::Process program(L"\"" + e2e::WindowsPath(DARVEX_PROGRAM) + L"\"");
  const HWND w = WaitForForm(program.id(), L"Welcome");
  ASSERT_NE(w, nullptr);
  HWND first = e2e::WaitForChild(w, L"PlatformSpeedButton", L"Next");
  e2e::Click(first);
  ASSERT_TRUE(e2e::WaitForText(w, L"License Agreement"));
  e2e::Click(first);
  ASSERT_TRUE(e2e::WaitForText(w, Wide1251(wizard::captions::kDestination)));
  const HWND box = ChildWithText(w, L"Button", L"Destination Folder");
  ASSERT_NE(box, nullptr);
  const HWND browse = ChildWithText(box, L"PlatformSpeedButton", L"Browse...");
  const HWND folder = ChildWithText(box, L"PlatformLabel", default_dir);
  ASSERT_NE(folder, nullptr);

  // Wine's dialog takes a selection made while it initialises (the program's
  // preselection) only when its tree is ready by then, which it is not every
  // time: a dialog that does not show the folder is cancelled and opened
  // again, a few times at most. A program that never preselects still fails.
  // Cancel changes nothing, whichever opening it ends.
  const auto opens_on = [&](const std::wstring& path, const std::string& what) {
    std::wstring selected;
    for (int opening = 0; opening < 4 && selected != path; ++opening) {
      e2e::Click(browse);
      const auto dialog = e2e::FolderDialog::WaitFor(program.id());
      if (!dialog) {
        ADD_FAILURE() << "no folder dialog";
        return std::wstring();
      }
      EXPECT_EQ(dialog->Title(), L"Select directory");
      EXPECT_FALSE(IsWindowEnabled(w)) << "the wizard waits for the dialog";
      selected = dialog->SelectedPath();
      if (selected == path) e2e::Screenshot(dialog->window(), what);
      EXPECT_TRUE(dialog->Cancel());
      EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(w) != FALSE; }));
    }
    return selected;
  };
  const std::wstring default_folder =
      default_dir.substr(0, default_dir.size() - 1);
  EXPECT_EQ(e2e::Utf8(opens_on(default_folder, "folder dialog")),
            e2e::Utf8(default_folder));
  EXPECT_EQ(e2e::WindowText(folder), default_dir);

  // Another folder: the destination gets a backslash, the label shows it.
  ASSERT_TRUE(e2e::ChooseFolder(
      program.id(), [&] { e2e::Click(browse); }, L"C:\\windows"));
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::WindowText(folder) == L"C:\\windows\\";
  })) << testing::PrintToString(e2e::WindowText(folder));

  // Opened again, it starts on the folder chosen; Cancel changes nothing.
  EXPECT_EQ(e2e::Utf8(opens_on(L"C:\\windows", "folder dialog again")),
            "C:\\windows");
  EXPECT_EQ(e2e::WindowText(folder), L"C:\\windows\\");

  PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  const HWND confirmation = WaitForForm(program.id(), L"Install");
  ASSERT_NE(confirmation, nullptr);
  e2e::Click(
      ChildWithText(confirmation, L"PlatformSpeedButton", L"Exit Setup"));
  // Exit Setup before anything was installed: cancelled by the user.
  EXPECT_EQ(program.Wait(kWaitMs), 1u);
}

}  // namespace
