// Shows a label with Russian text (every Cyrillic letter of code page 1251)
// and reports how the system drew it, for a comparison between locales:
//   acp=<ANSI code page> width=<label width> height=<label height>
//   missing=<characters without a glyph in the label's font> charset=<its
//   character set> measured=<GetTextExtentPoint32W of the widest line>
// and saves the form's client area as a PNG.
//
// Usage: forms_locale_probe <png path>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "win32_driver.h"

int wmain(int argc, wchar_t** argv) {
  using namespace platform;
  if (argc < 2) return 2;
  std::string letters;
  for (int c = 0xC0; c <= 0xFF; ++c) letters += static_cast<char>(c);
  letters += "\xA8\xB8";  // Ё ё
  // "Добро пожаловать в программу установки " and the letters.
  const std::string text =
      "\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC \xE2 "
      "\xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xF3 "
      "\xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8 \r" +
      letters;

  Application app(SystemWindowSystem(), "C:\\probe\\LOCALE_PROBE.EXE", "");
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Locale probe");
  form.SetBounds({100, 100, 480, 120});
  Label label(form);
  label.SetBounds({10, 10, 0, 0});
  label.SetText(text);
  form.Show();
  forms_driver::Pump(200);
  HWND form_window = forms_driver::FindForm(L"Locale probe");
  if (form_window == nullptr) return 3;
  HWND label_window =
      ::FindWindowExW(form_window, nullptr, L"PlatformLabel", nullptr);
  if (label_window == nullptr) return 4;
  ::RedrawWindow(form_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

  const forms_driver::WindowDc label_dc(label_window,
                                        forms_driver::FontOf(label_window));
  HDC dc = label_dc.get();
  int missing = 0;
  int measured = 0;
  for (std::string_view line : SplitLines(text)) {
    const std::u16string utf16 = Cp1251ToUtf16(line);
    const std::wstring wide(utf16.begin(), utf16.end());
    std::vector<WORD> glyphs(wide.size());
    ::GetGlyphIndicesW(dc, wide.c_str(), static_cast<int>(wide.size()),
                       glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    missing += static_cast<int>(
        std::count(glyphs.begin(), glyphs.end(), WORD{0xFFFF}));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()),
                            &size);
    measured = std::max<int>(measured, size.cx);
  }
  const int charset = ::GetTextCharset(dc);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);

  const bool saved = forms_driver::SaveClientPng(form_window, argv[1]);
  std::printf(
      "acp=%u width=%d height=%d missing=%d charset=%d measured=%d saved=%d "
      "face=%ls\n",
      ::GetACP(), label.Width(), label.Height(), missing, charset, measured,
      saved ? 1 : 0, face);
  return 0;
}
