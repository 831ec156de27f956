/*
 * Takes pictures of windows or of the whole screen under Wine, writes them as PNG files with a
 * small deflate encoder of its own, and keeps an index of them (index.txt and index.html) in one
 * directory. Capture grabs the screen until two grabs agree; EncodePng wraps the pixels in IHDR,
 * IDAT and IEND chunks, the IDAT data coming from Zlib through BitWriter, FixedLiteral and Match.
 * Screenshot names each file after the running gtest test plus a per-test counter, then rewrites
 * the whole index. A second part draws a text with a described font and compares it pixel by pixel
 * with a control on screen, and measures text in that font.
 */
#include "e2e/support/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "e2e/support/driver.h"

#ifndef E2E_SCREENS_DIR
// Used when the build gives no directory; ScreensDir passes it to WindowsPath and creates the
// directory once.
#define E2E_SCREENS_DIR "e2e-screens"
#endif

namespace e2e {

namespace {

// Deflate's bits go out least significant first; Huffman codes most
// significant first.
class BitWriter {
 public:
  // Keeps a reference to `out`, which must outlive the writer; each byte is appended as soon as
  // its eight bits are filled.
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Writes the low `count` bits of `value`, lowest first: the order for header fields and extra
  // bits. Bits(1, 2) writes 1 then 0, block type 01.
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // Pads a partly filled byte with zero bits and appends it; needed before the byte-aligned
  // Adler-32 trailer.
  void Flush() {
    if (used_ != 0) out_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }

 private:
  void Bit(uint32_t bit) {
    current_ = static_cast<uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) Flush();
  }
  std::vector<uint8_t>& out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of deflate: 'A' (65) becomes 0x30+65 = 0x71 in 8 bits, the
// end-of-block symbol 256 becomes 0 in 7 bits, symbol 257 becomes 1 in 7 bits.
void FixedLiteral(BitWriter& bits, int value) {
  if (value < 144) {
    bits.Code(0x30 + value, 8);
  } else if (value < 256) {
    bits.Code(0x190 + value - 144, 9);
  } else if (value < 280) {
    bits.Code(value - 256, 7);
  } else {
    bits.Code(0xC0 + value - 280, 8);
  }
}

// Smallest length for each length symbol 257..285; kLengthExtra gives how many extra bits add to
// it.
constexpr std::array<int, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                              1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                              4, 4, 4, 4, 5, 5, 5, 5, 0};
// Smallest distance for each of the 30 distance codes; kDistanceExtra gives the extra bits.
constexpr std::array<int, 30> kDistanceBase = {
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Picks the highest code whose base does not exceed the value. Length 12: code 8 (base 11), symbol
// 265, one extra bit of value 1. Distance 2401 (a row of an 800-pixel image): code 22 (base 2049),
// written as 5 bits, then 352 in 10 extra bits. Length must lie in 3..258 and distance in
// 1..32768.
void Match(BitWriter& bits, int length, int distance) {
  int code = 28;
  while (kLengthBase[static_cast<size_t>(code)] > length) --code;
  FixedLiteral(bits, 257 + code);
  bits.Bits(
      static_cast<uint32_t>(length - kLengthBase[static_cast<size_t>(code)]),
      kLengthExtra[static_cast<size_t>(code)]);
  int dcode = 29;
  while (kDistanceBase[static_cast<size_t>(dcode)] > distance) --dcode;
  bits.Code(static_cast<uint32_t>(dcode), 5);
  bits.Bits(static_cast<uint32_t>(distance -
                                  kDistanceBase[static_cast<size_t>(dcode)]),
            kDistanceExtra[static_cast<size_t>(dcode)]);
}

// One fixed-code block; matches only one pixel back and one row up, which is
// where a screenshot repeats itself.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data, int row_bytes) {
  // zlib header: deflate with a 32 KB window; 0x7801 is a multiple of 31, as the header check
  // requires.
  std::vector<uint8_t> out = {0x78, 0x01};
  BitWriter bits(out);
  bits.Bits(1, 1);  // final block
  bits.Bits(1, 2);  // fixed codes
  const size_t n = data.size();
  // 3 bytes is one RGB pixel back; row_bytes, which includes the filter byte, is the same pixel
  // one row up.
  const int distances[2] = {3, row_bytes};
  for (size_t i = 0; i < n;) {
    int best = 0;
    int best_distance = 0;
    for (int distance : distances) {
      // A distance beyond 32768 is outside deflate's window, so for images wider than 10922 pixels
      // only the one-pixel match is tried; no match may reach before the data's start.
      if (distance > 32768 || i < static_cast<size_t>(distance)) continue;
      int length = 0;
      // The match may overlap the bytes being coded, as deflate allows, so a run of one colour
      // codes as one match of up to 258 bytes at distance 3.
      while (length < 258 && i + static_cast<size_t>(length) < n &&
             data[i + static_cast<size_t>(length)] ==
                 data[i + static_cast<size_t>(length) -
                      static_cast<size_t>(distance)]) {
        ++length;
      }
      // On equal lengths the one-pixel distance, tried first, is kept.
      if (length > best) {
        best = length;
        best_distance = distance;
      }
    }
    // Deflate cannot code a match shorter than 3 bytes, so those bytes go out as literals.
    if (best >= 3) {
      Match(bits, best, best_distance);
      i += static_cast<size_t>(best);
    } else {
      FixedLiteral(bits, data[i]);
      ++i;
    }
  }
  FixedLiteral(bits, 256);
  bits.Flush();
  // Adler-32 of the uncompressed data, written big-endian after the compressed block.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(adler >> shift));
  }
  return out;
}

// The table is built once on first use; passing an earlier result as `crc` continues a checksum
// over more data, 0 starts a new one.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i)
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Only four characters of `type` are used; the CRC covers type and data but not the length, hence
// `start` is taken after the length.
void Chunk(std::vector<uint8_t>& png, const char type[5],
           const std::vector<uint8_t>& data) {
  auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      png.push_back(static_cast<uint8_t>(v >> shift));
    }
  };
  be32(static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  be32(Crc32(png.data() + start, png.size() - start));
}

// The name used in file names when no test is running; "run" until SetScreenshotGroup changes it.
std::string& ScreenshotGroup() {
  static std::string group = "run";
  return group;
}

// Suite and test joined by '-', with '/', '.', '\' and spaces made '-': suite "Install/Setup" and
// test "Next/0" give "Install-Setup-Next-0".
std::string CurrentTestName() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? ScreenshotGroup()
                                     : std::string(test->test_suite_name()) +
                                           "-" + test->name();
  for (char& c : name) {
    if (c == '/' || c == '.' || c == '\\' || c == ' ') c = '-';
  }
  return name;
}

// One line of index.txt: file name, test name and caption, separated by tabs.
struct IndexEntry {
  std::string file;
  std::string test;
  std::string what;
};

std::wstring IndexFile(const wchar_t* name) {
  return ScreensDir() + L"\\" + name;
}

// A missing index file gives an empty list; a line with fewer than two tabs is skipped, and the
// caption takes the rest of the line.
std::vector<IndexEntry> ReadIndex() {
  std::vector<IndexEntry> entries;
  std::ifstream in(std::filesystem::path(IndexFile(L"index.txt")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    IndexEntry entry;
    if (std::getline(fields, entry.file, '\t') &&
        std::getline(fields, entry.test, '\t') &&
        std::getline(fields, entry.what)) {
      entries.push_back(entry);
    }
  }
  return entries;
}

// Escapes '<' and '&', enough for text between tags.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// Rewrites both files whole. The inner scope closes index.txt before the page is written; a
// heading is written each time the test changes from the entry before.
void WriteIndex(const std::vector<IndexEntry>& entries) {
  {
    std::ofstream out(std::filesystem::path(IndexFile(L"index.txt")),
                      std::ios::trunc);
    for (const auto& e : entries)
      out << e.file << '\t' << e.test << '\t' << e.what << '\n';
  }
  std::ofstream html(std::filesystem::path(IndexFile(L"index.html")),
                     std::ios::trunc);
  html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
          "<title>End-to-end screenshots</title><style>"
          "body{font-family:sans-serif;background:#eee}"
          "figure{display:inline-block;margin:8px;vertical-align:top}"
          "img{border:1px solid #888;max-width:520px}"
          "</style></head><body>\n<h1>End-to-end screenshots</h1>\n";
  std::string test;
  for (const auto& e : entries) {
    if (e.test != test) {
      test = e.test;
      html << "<h2>" << Html(test) << "</h2>\n";
    }
    html << "<figure><a href=\"" << e.file << "\"><img src=\"" << e.file
         << "\" loading=\"lazy\"></a><figcaption>" << Html(e.what)
         << "</figcaption></figure>\n";
  }
  html << "</body></html>\n";
}

// For every failed assertion, not once per test, takes a picture of the whole screen and prints
// where it went.
class FailureShots : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    const auto file = Screenshot(nullptr, "failure");
    std::printf("  the screen at this failure: %s\n", Utf8(file).c_str());
    std::fflush(stdout);
  }
};

}  // namespace

// Packs the pixel as 0xRRGGBB; x and y must lie inside the picture, as nothing checks them.
uint32_t Pixels::At(int x, int y) const {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) +
                     static_cast<size_t>(x)) *
                    3;
  return (uint32_t{rgb[at]} << 16) | (uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
}

// An empty or inverted rectangle gives a 0x0 picture. If the bitmap cannot be made, width and
// height stay set but rgb stays empty.
Pixels CaptureScreen(const RECT& rect) {
  Pixels pixels;
  pixels.width = std::max<LONG>(0, rect.right - rect.left);
  pixels.height = std::max<LONG>(0, rect.bottom - rect.top);
  if (pixels.width == 0 || pixels.height == 0) return pixels;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = pixels.width;
  // With 32 bits per pixel the rows need no padding, so pixel i is at byte i*4 in B, G, R, A
  // order.
  info.bmiHeader.biHeight = -pixels.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap =
      CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, rect.left,
           rect.top, SRCCOPY);
    // Makes sure the BitBlt has finished before the bits are read directly.
    GdiFlush();
    const auto* bgra = static_cast<const uint8_t*>(bits);
    const size_t count =
        static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height);
    pixels.rgb.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
      pixels.rgb[i * 3] = bgra[i * 4 + 2];
      pixels.rgb[i * 3 + 1] = bgra[i * 4 + 1];
      pixels.rgb[i * 3 + 2] = bgra[i * 4];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Captures the window's outer rectangle, or the whole screen when window is nullptr. At most 60
// rounds of 50 ms, about three seconds, after which the last grab is returned as it is; a window
// that is truly one colour always waits the full time.
Pixels Capture(HWND window) {
  RECT rect{0, 0, ScreenSize().cx, ScreenSize().cy};
  if (window != nullptr) GetWindowRect(window, &rect);
  // Wine copies a window's pixels to the screen a little after they were
  // drawn, and a window that has just appeared is one colour until it is:
  // take the picture once two in a row agree and show more than one colour.
  const auto settled = [](const Pixels& now, const Pixels& before) {
    if (now.rgb != before.rgb) return false;
    for (size_t i = 3; i + 2 < now.rgb.size(); i += 3) {
      if (now.rgb[i] != now.rgb[0] || now.rgb[i + 1] != now.rgb[1] ||
          now.rgb[i + 2] != now.rgb[2]) {
        return true;
      }
    }
    return false;
  };
  Pixels previous = CaptureScreen(rect);
  for (int i = 0; i < 60; ++i) {
    Sleep(50);
    Pixels now = CaptureScreen(rect);
    if (settled(now, previous)) return now;
    previous = std::move(now);
  }
  return previous;
}

// Each row gets filter byte 0 before its pixels, so a row of the raw data is width*3+1 bytes, the
// distance Zlib uses for one row up: a 2x1 picture gives 7 raw bytes.
std::vector<uint8_t> EncodePng(const Pixels& pixels) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t v : {static_cast<uint32_t>(pixels.width),
                     static_cast<uint32_t>(pixels.height)}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      header.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  // 8 bits per sample, truecolour, deflate, adaptive filters, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  const size_t row = static_cast<size_t>(pixels.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * static_cast<size_t>(pixels.height));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);  // no filter
    const auto* line = pixels.rgb.data() + static_cast<size_t>(y) * row;
    raw.insert(raw.end(), line, line + row);
  }
  Chunk(png, "IDAT", Zlib(raw, static_cast<int>(row + 1)));
  Chunk(png, "IEND", {});
  return png;
}

// Worked out and created once per process; a failed CreateDirectoryW, as for an existing
// directory, is not checked.
std::wstring ScreensDir() {
  static const std::wstring dir = [] {
    const auto path = WindowsPath(E2E_SCREENS_DIR);
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
  }();
  return dir;
}

// The counter is per test name for the whole process, so files read like
// "Suite-Test-03-after-Next.png" for what "after Next", and a test run again keeps counting. Every
// character of `what` that is not an ASCII letter or digit becomes '-'. When the file cannot be
// written the result is empty and the index is left as it was; otherwise an entry for the same
// file is replaced and the new one goes to the end.
std::wstring Screenshot(HWND window, const std::string& what) {
  static std::map<std::string, int> counters;
  const std::string test = CurrentTestName();
  char number[16];
  std::snprintf(number, sizeof(number), "%02d", ++counters[test]);
  std::string slug;
  for (char c : what) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9');
    slug += plain ? c : '-';
  }
  const std::string file = test + "-" + number + "-" + slug + ".png";
  const std::wstring path = ScreensDir() + L"\\" + FromCp1251(file);
  const auto png = EncodePng(Capture(window));
  {
    std::ofstream out(std::filesystem::path(path),
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()),
              static_cast<std::streamsize>(png.size()));
    if (!out) return {};
  }
  auto entries = ReadIndex();
  std::erase_if(entries, [&](const IndexEntry& e) { return e.file == file; });
  entries.push_back({file, test, what});
  WriteIndex(entries);
  return path;
}

void SetScreenshotGroup(const std::string& name) { ScreenshotGroup() = name; }

// Deletes the files of the current test's index entries and drops the entries; the per-test
// counter is not reset, so later pictures go on numbering.
void ForgetScreenshotsOfCurrentTest() {
  const std::string test = CurrentTestName();
  auto entries = ReadIndex();
  std::erase_if(entries, [&](const IndexEntry& e) {
    if (e.test != test) return false;
    DeleteFileW((ScreensDir() + L"\\" + FromCp1251(e.file)).c_str());
    return true;
  });
  WriteIndex(entries);
}

void ScreenshotEveryFailure() {
  ::testing::UnitTest::GetInstance()->listeners().Append(
      std::make_unique<FailureShots>().release());  // gtest owns it
}

}  // namespace e2e

namespace e2e {

namespace {

// The file name has no counter, so each save overwrites the one before for the same test and
// `what`; it is not added to the index and a failed write is not reported.
std::wstring SavePixels(const Pixels& pixels, const std::string& what) {
  const std::string test = CurrentTestName();
  const std::wstring path =
      ScreensDir() + L"\\" + FromCp1251(test + "-" + what + ".png");
  const auto png = EncodePng(pixels);
  std::ofstream out(std::filesystem::path(path),
                    std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()),
            static_cast<std::streamsize>(png.size()));
  return path;
}

}  // namespace

namespace {

// Only records that some face matched; returning 0 ends the enumeration at the first one.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD,
                      LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

}  // namespace

// When no MS Sans Serif face with the Russian character set is installed, loads sserifer.fon from
// the Windows fonts directory; FR_PRIVATE makes it visible to this process only, that is to
// MakeFont and TextMeasure, not to the program under test.
void LoadCyrillicSansSerif() {
  const HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW wanted{};
  wanted.lfCharSet = RUSSIAN_CHARSET;
  lstrcpynW(wanted.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, &NoteFace, reinterpret_cast<LPARAM>(&found),
                      0);
  DeleteDC(dc);
  if (found) return;
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  AddFontResourceExW((std::wstring(windows) + L"\\Fonts\\sserifer.fon").c_str(),
                     FR_PRIVATE, nullptr);
}

namespace {

// The font a program makes of this description.
HFONT MakeFont(const FontLike& font) {
  // The negative height asks for a character height rather than a cell height.
  return CreateFontW(-font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL,
                     font.italic, FALSE, FALSE, font.charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH, font.face.c_str());
}

}  // namespace

// Returns an empty string when the control's pixels match the text drawn in the font, otherwise a
// message naming both saved pictures. The background is the most frequent colour; on a tie the
// lowest 0xRRGGBB value wins, as the map is walked in ascending order with a strict comparison.
std::string CompareDrawnText(HWND control, const std::wstring& text,
                             const FontLike& font) {
  // The background is the colour the control shows most.
  const auto background_of = [](const Pixels& pixels) {
    std::map<uint32_t, size_t> counts;
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) ++counts[pixels.At(x, y)];
    }
    uint32_t colour = 0;
    size_t most = 0;
    for (const auto& [c, count] : counts) {
      if (count > most) {
        most = count;
        colour = c;
      }
    }
    return colour;
  };
  // A control that has just appeared may not be painted yet: the text is
  // compared once the control shows something besides its background.
  Pixels found;
  uint32_t background = 0;
  // If nothing but background shows within kWaitMs the comparison goes on with the last grab.
  WaitUntil(kWaitMs, [&] {
    found = Capture(control);
    background = background_of(found);
    for (int y = 0; y < found.height; ++y) {
      for (int x = 0; x < found.width; ++x) {
        if (found.At(x, y) != background) return true;
      }
    }
    return false;
  });
  if (found.width == 0) return "the control has no area";
  Pixels expected;
  expected.width = found.width;
  expected.height = found.height;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap =
      CreateCompatibleBitmap(screen, found.width, found.height);
  const HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
  // Turns the packed 0xRRGGBB value back into a COLORREF.
  const COLORREF back = RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF,
                            background & 0xFF);
  const HBRUSH brush = CreateSolidBrush(back);
  RECT all{0, 0, found.width, found.height};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  const HFONT hfont = MakeFont(font);
  const HGDIOBJ old_font = SelectObject(memory, hfont);
  SetBkMode(memory, TRANSPARENT);
  SetTextColor(memory, RGB(0, 0, 0));
  // Lines are split at '\r' only and drawn from the top-left of the control's outer rectangle, one
  // font.line_height apart, so a match needs the control to draw its text there too.
  int line = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\r', start);
    const std::wstring piece =
        text.substr(start, end == std::wstring::npos ? end : end - start);
    TextOutW(memory, 0, line * font.line_height, piece.c_str(),
             static_cast<int>(piece.size()));
    if (end == std::wstring::npos) break;
    start = end + 1;
    ++line;
  }
  SelectObject(memory, old_font);
  DeleteObject(hfont);
  expected.rgb.resize(static_cast<size_t>(found.width) *
                      static_cast<size_t>(found.height) * 3);
  for (int y = 0; y < found.height; ++y) {
    for (int x = 0; x < found.width; ++x) {
      const COLORREF c = GetPixel(memory, x, y);
      const size_t at =
          (static_cast<size_t>(y) * static_cast<size_t>(found.width) +
           static_cast<size_t>(x)) *
          3;
      expected.rgb[at] = GetRValue(c);
      expected.rgb[at + 1] = GetGValue(c);
      expected.rgb[at + 2] = GetBValue(c);
    }
  }
  SelectObject(memory, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Ink against background: the colours of text may differ (a control may
  // draw in grey or red), the glyphs' shapes may not.
  size_t differing = 0;
  int first_x = -1, first_y = -1;
  for (int y = 0; y < found.height; ++y) {
    for (int x = 0; x < found.width; ++x) {
      const bool ink_found = found.At(x, y) != background;
      const bool ink_expected = expected.At(x, y) != background;
      if (ink_found != ink_expected) {
        if (differing++ == 0) {
          first_x = x;
          first_y = y;
        }
      }
    }
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ from the text drawn in " +
         Utf8(font.face) + " (first at " + std::to_string(first_x) + "," +
         std::to_string(first_y) + "); expected " +
         Utf8(SavePixels(expected, "text-expected")) + ", found " +
         Utf8(SavePixels(found, "text-found"));
}

// The font stays selected into the memory DC for the object's life; tmHeight, ascent plus descent,
// is the height of one line.
TextMeasure::TextMeasure(const FontLike& font)
    : dc_(CreateCompatibleDC(nullptr)), font_(MakeFont(font)) {
  old_ = SelectObject(dc_, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc_, &metrics);
  line_height_ = metrics.tmHeight;
}

// The old object is put back first, as a font still selected into a DC must not be deleted.
TextMeasure::~TextMeasure() {
  SelectObject(dc_, old_);
  DeleteObject(font_);
  DeleteDC(dc_);
}

// An empty line is 0 wide without asking GDI.
int TextMeasure::Width(const std::wstring& line) const {
  if (line.empty()) return 0;
  SIZE size{};
  GetTextExtentPoint32W(dc_, line.c_str(), static_cast<int>(line.size()),
                        &size);
  return size.cx;
}

int TextMeasure::Widest(const std::wstring& text) const {
  return LabelSize(text).cx;
}

// Splits at '\r' like CompareDrawnText; when no '\r' is left, end - start overflows and substr
// takes the rest. Empty text is one line: width 0, height one line. "Ab\rCde" is two lines, as
// wide as the wider one; a trailing '\r' adds an empty line.
SIZE TextMeasure::LabelSize(const std::wstring& text) const {
  int widest = 0;
  int lines = 0;
  size_t start = 0;
  for (;;) {
    ++lines;
    const size_t end = text.find(L'\r', start);
    widest = std::max(widest, Width(text.substr(start, end - start)));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return {widest, lines * line_height_};
}

}  // namespace e2e
