#pragma once

// Screenshots for a person to look through a whole run: PNG files under the
// build tree's e2e-screens folder (E2E_SCREENS_DIR) with an index page.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// 24-bit pixels, top row first, red-green-blue.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const;  // 0xRRGGBB
};

// What is on the screen now inside `rect` (screen coordinates), drawn by
// every window there, as a person would see it.
Pixels CaptureScreen(const RECT& rect);
// The window's outer rectangle; the whole screen for nullptr.
Pixels Capture(HWND window);

// A PNG file of the pixels: zlib with fixed-code deflate, pixel and row
// repeats coded as matches, which keeps window pictures small.
std::vector<uint8_t> EncodePng(const Pixels& pixels);

// Saves a screenshot of the window (or the screen for nullptr) as
// <current test>-<NN>-<what>.png and lists it in the index page; returns the
// file's Windows path (empty when it could not be written).
std::wstring Screenshot(HWND window, const std::string& what);

// The name screenshots taken outside a test are grouped under ("run" unless
// set).
void SetScreenshotGroup(const std::string& name);

// Removes the screenshots of the current test from an earlier run.
void ForgetScreenshotsOfCurrentTest();

// The folder of the screenshots and the index page in it.
std::wstring ScreensDir();

// Installs a listener that takes a screenshot of the screen at every failed
// check and prints its file name under the failure.
void ScreenshotEveryFailure();

}  // namespace e2e

namespace e2e {

// A font as a program asks for it, to draw a text the way it should look.
struct FontLike {
  std::wstring face = L"MS Sans Serif";
  int height = 11;  // character height in pixels
  BYTE charset = RUSSIAN_CHARSET;
  bool bold = false;
  bool italic = false;
  int line_height = 13;
};

// "MS Sans Serif" has one raster file per character set; a system whose ANSI
// code page is not 1251 may have the Cyrillic one (sserifer.fon) without
// loading it. Loads it for this process, as the setup program does, so that
// texts are measured and drawn here as under the Russian code page. Call it
// before the first font is made: the font mapper remembers its choices.
void LoadCyrillicSansSerif();

// Empty when the control shows `text` (lines split at carriage returns,
// drawn from its top-left corner) glyph for glyph as the font draws it;
// otherwise how many pixels differ, with screenshots of what was expected
// and what was found. Catches a font without the script's glyphs, which
// draws boxes or bars in their place.
std::string CompareDrawnText(HWND control, const std::wstring& text,
                             const FontLike& font = {});

// Texts measured in a font as a label lays them out: lines split at carriage
// returns, each as wide as the font draws it, one line height apart.
class TextMeasure {
 public:
  explicit TextMeasure(const FontLike& font = {});
  ~TextMeasure();
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int Width(const std::wstring& line) const;
  int Widest(const std::wstring& text) const;
  // The widest line by the lines' count times the line height.
  SIZE LabelSize(const std::wstring& text) const;
  // The font's own height of a line (TEXTMETRIC's tmHeight).
  int line_height() const { return line_height_; }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int line_height_ = 0;
};

}  // namespace e2e
