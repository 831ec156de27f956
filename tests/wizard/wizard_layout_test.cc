// Both setup programs under Wine, read through their windows: the backdrop
// over the whole desktop, every page's controls (texts as UTF-16 against the
// program's 1251 bytes converted, rectangles against the places the pages
// compute, with the line height and text widths of the real font), the exit
// confirmation, the application title, and the folder dialog's preselection.
// Screenshots of every page land next to the test (wizard_screenshots/).

#include <windows.h>

// After <windows.h>, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/support/driver.h"
#include "install/install_sequence.h"
#include "profiles/profile_data.h"
#include "wizard/page_texts.h"
#include "wizard/shorten_path.h"

namespace {

constexpr DWORD kWaitMs = 10000;

// ------------------------------------------------------------- small tools

std::wstring Wide1251(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(1251, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines(1);
  for (const wchar_t c : text) {
    if (c == L'\r') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// A labels' font as the window layer asks for it, measured here; by default
// the one every label but the backdrop's has.
class LabelFont {
 public:
  explicit LabelFont(const wchar_t* face = L"MS Sans Serif", int height = 11,
                     bool bold = false, bool italic = false) {
    dc_ = CreateCompatibleDC(nullptr);
    font_ = CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                        italic ? TRUE : FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
    old_ = SelectObject(dc_, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    line_height = metrics.tmHeight;
  }
  ~LabelFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
    DeleteDC(dc_);
  }
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  int Width(const std::wstring& line) const {
    if (line.empty()) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc_, line.c_str(), static_cast<int>(line.size()),
                          &size);
    return size.cx;
  }
  // A label's size for this text: widest line by lines x line height.
  SIZE LabelSize(const std::wstring& text) const {
    const auto lines = Lines(text);
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, Width(line));
    return {widest, static_cast<LONG>(lines.size()) * line_height};
  }

  int line_height = 0;

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A control's rectangle in its parent's client area.
RECT PlaceOf(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect),
                  2);
  return rect;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

void ExpectPlace(HWND control, int left, int top, int width, int height,
                 const std::string& name) {
  ASSERT_NE(control, nullptr) << name;
  EXPECT_TRUE(IsWindowVisible(control)) << name;
  const RECT r = PlaceOf(control);
  EXPECT_EQ(Describe(r), Describe({left, top, left + width, top + height}))
      << name;
}

std::vector<HWND> Children(HWND parent, const wchar_t* window_class) {
  std::vector<HWND> found;
  for (HWND child = FindWindowExW(parent, nullptr, window_class, nullptr);
       child != nullptr;
       child = FindWindowExW(parent, child, window_class, nullptr)) {
    found.push_back(child);
  }
  return found;
}

HWND ChildWithText(HWND parent, const wchar_t* window_class,
                   const std::wstring& text) {
  for (HWND child : Children(parent, window_class)) {
    if (e2e::WindowText(child) == text) return child;
  }
  return nullptr;
}

// The visible child of a class standing at this place.
HWND ChildAt(HWND parent, const wchar_t* window_class, int left, int top) {
  for (HWND child : Children(parent, window_class)) {
    const RECT r = PlaceOf(child);
    if (IsWindowVisible(child) && r.left == left && r.top == top) return child;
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
    wchar_t kind[64] = {};
    GetClassNameW(child, kind, 64);
    if (!IsWindowVisible(child) || std::wstring(kind) == L"PlatformBevel" ||
        std::wstring(kind) == L"PlatformSpeedButton") {
      continue;
    }
    const RECT r = PlaceOf(child);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                r.bottom <= client.bottom)
        << page << ": \"" << testing::PrintToString(e2e::WindowText(child))
        << "\" at " << Describe(r) << " in " << Describe(client);
    ExpectNothingCutOff(child, page);
  }
}

template <typename Done>
bool WaitUntil(Done done, DWORD timeout_ms = kWaitMs) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
  return true;
}

bool WaitForCaption(HWND window, const std::wstring& caption) {
  return WaitUntil([&] { return e2e::WindowText(window) == caption; });
}

struct TopLevelSearch {
  DWORD process_id;
  const std::wstring* window_class;
  std::vector<HWND> found;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TopLevelSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (pid == search->process_id && *search->window_class == name) {
    search->found.push_back(window);
  }
  return TRUE;
}

// The program's top-level windows of a class (visible or not).
std::vector<HWND> TopLevel(DWORD process_id, const std::wstring& window_class) {
  TopLevelSearch search{process_id, &window_class, {}};
  EnumWindows(MatchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible form of the program with this caption. (The application's own
// window carries the title "Install" too, so the class matters.)
HWND WaitForForm(DWORD process_id, const std::wstring& caption) {
  HWND form = nullptr;
  WaitUntil([&] {
    for (HWND w : TopLevel(process_id, L"PlatformForm")) {
      if (IsWindowVisible(w) && e2e::WindowText(w) == caption) form = w;
    }
    return form != nullptr;
  });
  return form;
}

HWND WaitForDialog(DWORD process_id) {
  HWND dialog = nullptr;
  WaitUntil([&] {
    for (HWND w : TopLevel(process_id, L"#32770")) {
      if (IsWindowVisible(w)) dialog = w;
    }
    return dialog != nullptr;
  });
  return dialog;
}

// --------------------------------------------------------------- pictures

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

uint32_t Crc32(const std::string& data, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < data.size(); ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png += type;
  png += data;
  PutBigEndian(png, Crc32(png, start));
}

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> bgrx;  // top-down, 4 bytes a pixel

  COLORREF At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return RGB(bgrx[at + 2], bgrx[at + 1], bgrx[at]);
  }

  // An uncompressed PNG (stored deflate blocks): small code, any viewer.
  void WritePng(const std::wstring& path) const {
    std::string raw;
    for (int y = 0; y < height; ++y) {
      raw += '\0';
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        raw += static_cast<char>(bgrx[at + 2]);
        raw += static_cast<char>(bgrx[at + 1]);
        raw += static_cast<char>(bgrx[at]);
      }
    }
    std::string zlib = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
      const size_t n = std::min<size_t>(65535, raw.size() - at);
      zlib += static_cast<char>(at + n >= raw.size() ? 1 : 0);
      zlib += static_cast<char>(n & 0xFF);
      zlib += static_cast<char>(n >> 8);
      zlib += static_cast<char>(~n & 0xFF);
      zlib += static_cast<char>((~n >> 8) & 0xFF);
      zlib.append(raw, at, n);
      if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
      a = (a + static_cast<uint8_t>(c)) % 65521;
      b = (b + a) % 65521;
    }
    PutBigEndian(zlib, b << 16 | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", "");
    std::ofstream(std::filesystem::path(path), std::ios::binary) << png;
  }
};

// What the screen shows in the window's rectangle, once it has painted.
Screenshot Capture(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 2000, &ignored);
  Sleep(300);
  RECT r{};
  GetWindowRect(window, &r);
  Screenshot shot;
  shot.width = r.right - r.left;
  shot.height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, shot.width, shot.height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const uint8_t*>(bits);
  shot.bgrx.assign(pixels,
                   pixels + static_cast<size_t>(shot.width) * shot.height * 4);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

// A pixel of a window's screenshot, at client coordinates.
COLORREF ClientPixel(const Screenshot& shot, HWND window, int x, int y) {
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return shot.At(origin.x - outer.left + x, origin.y - outer.top + y);
}

std::wstring ScreenshotPath(const std::string& name) {
  const std::wstring folder = e2e::WindowsPath(SCREENSHOT_DIR);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\" + std::wstring(name.begin(), name.end()) + L".png";
}

void SaveScreenshot(HWND window, const std::string& name) {
  Capture(window).WritePng(ScreenshotPath(name));
}

// ------------------------------------------------- the folder dialog's tree

// The text of the folder tree's selected item, read in the program's memory.
std::wstring SelectedFolder(HWND dialog, DWORD process_id) {
  HWND tree = nullptr;
  WaitUntil([&] {
    tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    return tree != nullptr;
  });
  if (tree == nullptr) return L"(no tree)";
  const auto item = reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item == nullptr) return L"";
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                  FALSE, process_id);
  if (process == nullptr) return L"(no access)";
  constexpr size_t kChars = 260;
  auto* remote = static_cast<uint8_t*>(
      VirtualAllocEx(process, nullptr, sizeof(TVITEMW) + kChars * 2, MEM_COMMIT,
                     PAGE_READWRITE));
  TVITEMW query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
  query.cchTextMax = kChars;
  WriteProcessMemory(process, remote, &query, sizeof query, nullptr);
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote));
  std::wstring text(kChars, L'\0');
  ReadProcessMemory(process, remote + sizeof(TVITEMW), text.data(), kChars * 2,
                    nullptr);
  text.resize(wcslen(text.c_str()));
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return text;
}

// Selects a folder in the dialog as its own callback would.
void SelectFolder(HWND dialog, DWORD process_id, const std::wstring& path) {
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  ASSERT_NE(process, nullptr);
  const size_t bytes = (path.size() + 1) * 2;
  void* remote =
      VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
  WriteProcessMemory(process, remote, path.c_str(), bytes, nullptr);
  // BFFM_SETSELECTIONW: select by path.
  SendMessageW(dialog, WM_USER + 103, TRUE, reinterpret_cast<LPARAM>(remote));
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

void PressDialogButton(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The folder dialog once it has filled its tree and applied the program's
// preselection, which it does while it initialises.
HWND WaitForFolderDialog(DWORD process_id) {
  HWND dialog = nullptr;
  WaitUntil([&] {
    for (HWND w : TopLevel(process_id, L"#32770")) {
      const HWND tree = FindWindowExW(w, nullptr, WC_TREEVIEWW, nullptr);
      if (IsWindowVisible(w) && tree != nullptr &&
          SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0 &&
          GetDlgItem(w, IDOK) != nullptr) {
        dialog = w;
      }
    }
    return dialog != nullptr;
  });
  return dialog;
}

// Chooses a folder through Browse... and waits until the wizard is back.
void ChooseFolder(DWORD process_id, HWND wizard, HWND browse,
                  const std::wstring& path) {
  const std::wstring last = path.substr(path.find_last_of(L'\\') + 1);
  // Wine's dialog fills its tree as it goes and now and then ignores every
  // selection by path; a new dialog then takes it.
  for (int opening = 0; opening < 3; ++opening) {
    e2e::Click(browse);
    const HWND dialog = WaitForFolderDialog(process_id);
    ASSERT_NE(dialog, nullptr);
    bool selected = false;
    for (int attempt = 0; attempt < 5 && !selected; ++attempt) {
      SelectFolder(dialog, process_id, path);
      selected = WaitUntil(
          [&] { return SelectedFolder(dialog, process_id) == last; }, 1000);
    }
    PressDialogButton(dialog, selected ? IDOK : IDCANCEL);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(wizard) != FALSE; }));
    if (selected) return;
  }
  FAIL() << "could not select " << testing::PrintToString(path);
}

// What the folder label shows of a path in a label this wide: the path, or
// the first of its shortened forms that fits.
std::wstring ShortenedTo(const std::wstring& path, int limit,
                         const LabelFont& font) {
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
  const char* screenshot_prefix;
};

class SetupProgramTest : public ::testing::TestWithParam<Build> {};

TEST_P(SetupProgramTest, EveryPageShowsItsTextsWhereItsLayoutPutsThem) {
  const Build& build = GetParam();
  const profiles::ProfileData& profile = build.profile();
  const std::string shot = build.screenshot_prefix;
  const wizard::PageTexts texts = wizard::TextsFor(profile.product.name);
  const std::wstring name = Wide1251(profile.product.name);
  const LabelFont font;
  ASSERT_EQ(font.line_height, 13) << "MS Sans Serif at 11 pixels";
  const int h = font.line_height;

  // Folders to install into, made before the program starts: an empty one,
  // and one where a folder takes the staging file's name.
  const std::wstring scratch = L"C:\\wizard_layout_test\\" + name;
  const std::wstring blocked = scratch + L"\\blocked";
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
  EXPECT_EQ(Describe(outer), "0,0 1024x768");
  const HWND title = e2e::WaitForChild(backdrop, L"PlatformLabel", name);
  ASSERT_NE(title, nullptr);
  const RECT title_place = PlaceOf(title);
  EXPECT_EQ(title_place.left, 32);
  EXPECT_EQ(title_place.top, 16);
  const SIZE title_size =
      LabelFont(L"Times New Roman", 64, true, true).LabelSize(name);
  EXPECT_EQ(Describe(title_place),
            Describe({32, 16, 32 + title_size.cx, 16 + title_size.cy}));

  // The application's own window carries the title, which the taskbar shows.
  const auto application = TopLevel(program.id(), L"PlatformApplication");
  ASSERT_EQ(application.size(), 1u);
  EXPECT_EQ(e2e::WindowText(application[0]), L"Install");

  // The wizard: welcome page.
  const HWND w = WaitForForm(program.id(), L"Welcome");
  ASSERT_NE(w, nullptr);
  GetWindowRect(w, &outer);
  EXPECT_EQ(Describe(outer), "272,204 480x360");
  const Screenshot backdrop_shot = Capture(backdrop);
  backdrop_shot.WritePng(ScreenshotPath(shot + "_backdrop"));
  EXPECT_EQ(backdrop_shot.At(700, 700), RGB(0, 0, 128)) << "navy";
  {
    POINT at{title_place.left, title_place.top};
    ClientToScreen(backdrop, &at);
    const SIZE size{title_place.right - title_place.left,
                    title_place.bottom - title_place.top};
    int red = 0;
    for (int y = 0; y < size.cy; ++y) {
      for (int x = 0; x < size.cx; ++x) {
        red += backdrop_shot.At(at.x + x, at.y + y) == RGB(255, 0, 0);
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
    const Screenshot page = Capture(w);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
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
  SaveScreenshot(w, shot + "_welcome");

  // The exit confirmation over the welcome page; Resume goes back.
  e2e::Click(second);
  HWND confirmation = WaitForForm(program.id(), L"Install");
  ASSERT_NE(confirmation, nullptr);
  GetWindowRect(confirmation, &outer);
  EXPECT_EQ(outer.left, 364);
  EXPECT_EQ(outer.top, 276);
  RECT client{};
  GetClientRect(confirmation, &client);
  EXPECT_EQ(Describe(client), "0,0 300x201");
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
  SaveScreenshot(confirmation, shot + "_confirmation");
  e2e::Click(ChildWithText(confirmation, L"PlatformSpeedButton", L"Resume"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(confirmation); }));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(w) != FALSE; }));
  EXPECT_EQ(e2e::WindowText(w), L"Welcome");

  // Licence page.
  e2e::Click(first);
  ASSERT_TRUE(WaitForCaption(w, L"License Agreement"));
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
  SaveScreenshot(w, shot + "_licence");

  // Destination page.
  e2e::Click(first);
  ASSERT_TRUE(WaitForCaption(w, Wide1251(wizard::captions::kDestination)));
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
  SaveScreenshot(w, shot + "_destination");

  // A failed install: the error box carries the application title, and the
  // page stays as it was. A folder stands where the staging file would go.
  ChooseFolder(program.id(), w, browse, blocked);
  ASSERT_EQ(e2e::WindowText(folder),
            ShortenedTo(blocked + L"\\", font.Width(default_dir), font));
  e2e::Click(first);
  const HWND error = WaitForDialog(program.id());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(e2e::WindowText(error), L"Install");
  EXPECT_NE(FindWindowExW(
                error, nullptr, L"Static",
                (L"Cannot create file " + blocked + L"\\backup.crt.").c_str()),
            nullptr);
  SaveScreenshot(error, shot + "_error");
  PressDialogButton(error, IDOK);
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
  SaveScreenshot(w, shot + "_finished");
  EXPECT_TRUE(std::filesystem::exists(
      std::filesystem::path(scratch + L"\\" + name + L".exe")));

  // Finish ends the program at once.
  e2e::Click(second);
  EXPECT_EQ(program.Wait(kWaitMs), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    BothBuilds, SetupProgramTest,
    ::testing::Values(Build{DARVEX_PROGRAM, &profiles::Darvex, "darvex"},
                      Build{PLENTA_PROGRAM, &profiles::Plenta, "plenta"}),
    [](const auto& build) {
      return std::string(build.param.screenshot_prefix);
    });

TEST(FolderDialogTest, OpensOnTheDestinationFolderWhenItExists) {
  const profiles::ProfileData& profile = profiles::Darvex();
  const std::wstring default_dir = Wide1251(profile.product.default_dest_dir);
  // The default folder exists in this prefix (a left-over of an earlier run
  // or made here), so the first Browse... starts on it.
  CreateDirectoryW(default_dir.c_str(), nullptr);

  e2e::Process program(L"\"" + e2e::WindowsPath(DARVEX_PROGRAM) + L"\"");
  const HWND w = WaitForForm(program.id(), L"Welcome");
  ASSERT_NE(w, nullptr);
  HWND first = e2e::WaitForChild(w, L"PlatformSpeedButton", L"Next");
  e2e::Click(first);
  ASSERT_TRUE(WaitForCaption(w, L"License Agreement"));
  e2e::Click(first);
  ASSERT_TRUE(WaitForCaption(w, Wide1251(wizard::captions::kDestination)));
  const HWND box = ChildWithText(w, L"Button", L"Destination Folder");
  ASSERT_NE(box, nullptr);
  const HWND browse = ChildWithText(box, L"PlatformSpeedButton", L"Browse...");
  const HWND folder = ChildWithText(box, L"PlatformLabel", default_dir);
  ASSERT_NE(folder, nullptr);

  e2e::Click(browse);
  HWND dialog = WaitForFolderDialog(program.id());
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(FindWindowExW(dialog, nullptr, nullptr, L"Select directory"),
            nullptr);
  // The dialog selects the folder once its tree has been filled, which may be
  // after the window is there.
  const std::wstring preselected = Wide1251(profile.product.name);
  EXPECT_TRUE(WaitUntil([&] {
    return SelectedFolder(dialog, program.id()) == preselected;
  })) << "selected: "
      << testing::PrintToString(SelectedFolder(dialog, program.id()));
  SaveScreenshot(dialog, "darvex_folder_dialog");
  EXPECT_FALSE(IsWindowEnabled(w)) << "the wizard waits for the dialog";

  // Another folder: the destination gets a backslash, the label shows it.
  SelectFolder(dialog, program.id(), L"C:\\windows");
  ASSERT_TRUE(WaitUntil(
      [&] { return SelectedFolder(dialog, program.id()) == L"windows"; }));
  PressDialogButton(dialog, IDOK);
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::WindowText(folder) == L"C:\\windows\\";
  })) << testing::PrintToString(e2e::WindowText(folder));

  // Opened again, it starts on the folder chosen; Cancel changes nothing.
  e2e::Click(browse);
  dialog = WaitForFolderDialog(program.id());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SelectedFolder(dialog, program.id()), L"windows");
  PressDialogButton(dialog, IDCANCEL);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(w) != FALSE; }));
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
