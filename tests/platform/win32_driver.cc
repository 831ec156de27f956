/*
 * Test helpers that drive the window layer's real windows on the calling thread. Soon queues
 * closures that a one-shot thread timer runs from whatever loop dispatches messages, and Pump and
 * PumpUntil supply such a loop. FindForm and FindChild locate windows by class and text, while
 * ClickCentre and PressKey inject real input through SendInput. GdiObjectCount falls back to
 * counting live entries of the process's GDI handle table when GetGuiResources reports zero, and
 * GdiTableCounts checks that fallback with one brush. SaveClientPng copies the client area into a
 * DIB and writes an uncompressed PNG, with its own CRC-32 and Adler-32.
 */
#include "win32_driver.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

namespace forms_driver {
namespace {

// A function-local static, built on first use; Soon appends to it and RunQueued takes from its
// front.
std::deque<std::function<void()>>& Queue() {
  static std::deque<std::function<void()>> queue;
  return queue;
}

// The timer that fired is killed, so each one fires once; it then runs the oldest closure, so
// closures run in the order they were queued.
void CALLBACK RunQueued(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  if (Queue().empty()) return;
  // Moving the closure out and popping it before the call lets it call Soon or enter a nested loop
  // without finding itself still at the front.
  std::function<void()> work = std::move(Queue().front());
  Queue().pop_front();
  work();
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

struct FormSearch {
  std::wstring caption;
  HWND found = nullptr;
};

// The LPARAM carries a FormSearch; a window matches only on the exact class "PlatformForm" and its
// caption, and returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchForm(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<FormSearch*>(data);
  wchar_t window_class[64] = {};
  ::GetClassNameW(window, window_class, 64);
  if (std::wstring(window_class) == L"PlatformForm" &&
      TextOf(window) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The coordinates go in unchanged, so callers pass MOUSEEVENTF_ABSOLUTE with values in the
// absolute range.
void SendMouse(DWORD flags, LONG x = 0, LONG y = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x;
  input.mi.dy = y;
  input.mi.dwFlags = flags;
  ::SendInput(1, &input, sizeof input);
}

// Wine's GDI handle table entry (the layout Windows gives 64-bit
// processes): the object type is 0 for a free entry.
struct GdiHandleEntry {
  uint64_t object;
  uint32_t owner;
  uint16_t unique;
  uint8_t type;
  uint8_t flags;
  uint64_t user_pointer;
};
// The fields are 8+4+2+1+1+8 bytes with no padding, and TableCount's indexing relies on this
// 24-byte stride.
static_assert(sizeof(GdiHandleEntry) == 24);

const GdiHandleEntry* GdiTable() {
  // PEB of a 32-bit process: fs:[0x30]; GdiSharedHandleTable at 0x94.
  uint8_t* peb = nullptr;
  asm volatile("movl %%fs:0x30, %0" : "=r"(peb));
  if (peb == nullptr) return nullptr;
  return *reinterpret_cast<const GdiHandleEntry* const*>(peb + 0x94);
}

// This scans 0x10000 entries and counts those whose type is nonzero; with no table it returns 0,
// which GdiTableCounts treats as failure.
unsigned long TableCount() {
  const GdiHandleEntry* table = GdiTable();
  if (table == nullptr) return 0;
  unsigned long count = 0;
  for (size_t i = 0; i < 0x10000; ++i) {
    if (table[i].type != 0) ++count;
  }
  return count;
}

// This is bitwise reflected CRC-32, as PNG chunks use it; 0u - (crc & 1u) is all ones only when
// the low bit is set, so the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The most significant byte comes first, as PNG requires: 0x01020304 appends 01 02 03 04.
void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// The CRC covers the type and data but not the length, so the type and data are gathered in body
// first; type must have at least four characters.
void Chunk(std::vector<uint8_t>& png, const char* type,
           const std::vector<uint8_t>& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBig32(png, Crc32(body.data(), body.size()));
}

// Rows of RGB bytes, each with filter byte 0, as a zlib stream of stored
// deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  // This zlib header's 16-bit value, 0x7801, is 31 × 991, a multiple of 31 as zlib requires.
  std::vector<uint8_t> out{0x78, 0x01};
  size_t pos = 0;
  // The do-while makes even empty input give one final block of length 0. Each stored block holds
  // at most 65535 bytes, so 70000 bytes become 65535 (not last) and 4465 (last), each preceded by
  // LEN and its complement NLEN, little-endian.
  do {
    const size_t size = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + size == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(size));
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(~size));
    out.push_back(static_cast<uint8_t>(~size >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
               raw.begin() + static_cast<std::ptrdiff_t>(pos + size));
    pos += size;
  } while (pos < raw.size());
  // Adler-32 over the uncompressed bytes, appended as b<<16|a; for empty input it is 1.
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(out, (b << 16) | a);
  return out;
}

}  // namespace

WindowDc::WindowDc(HWND window, HGDIOBJ selected)
    : window_(window), dc_(::GetDC(window)) {
  // The previous object is kept only when one was selected, so the destructor can tell whether to
  // restore anything.
  if (selected != nullptr) previous_ = ::SelectObject(dc_, selected);
}

WindowDc::~WindowDc() {
  // The original object goes back before ReleaseDC, so the caller's object is not left selected
  // into the returned DC.
  if (previous_ != nullptr) ::SelectObject(dc_, previous_);
  ::ReleaseDC(window_, dc_);
}

HFONT FontOf(HWND window) {
  return reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
}

// With no window and id 0, each call gets a new timer id, so every closure has its own timer; it
// runs only when a loop on this thread dispatches WM_TIMER, modal loops included.
void Soon(std::function<void()> work, unsigned delay_ms) {
  Queue().push_back(std::move(work));
  ::SetTimer(nullptr, 0, delay_ms, &RunQueued);
}

void Pump(unsigned ms) {
  // Since ready never holds, this pumps for the full time unless WM_QUIT arrives.
  PumpUntil([] { return false; }, ms);
}

// Each round drains all pending messages, asks ready, then sleeps 5 ms. The deadline is tested
// after ready, so with ms 0 ready is still consulted once.
bool PumpUntil(const std::function<bool()>& ready, unsigned ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return ready();
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (ready()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(5);
  }
}

HWND FindForm(const std::wstring& caption) {
  FormSearch search{caption};
  ::EnumThreadWindows(::GetCurrentThreadId(), &MatchForm,
                      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindChild(HWND parent, const wchar_t* window_class,
               const std::wstring& text) {
  return ::FindWindowExW(parent, nullptr, window_class, text.c_str());
}

// The extra element holds the NUL; returning buffer.data() stops at the first NUL if the reported
// length was larger than the text.
std::wstring TextOf(HWND window) {
  std::vector<wchar_t> buffer(
      static_cast<size_t>(::GetWindowTextLengthW(window)) + 1);
  ::GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

RECT RectInParent(HWND window) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(window),
                    reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ClickCentre(HWND window) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  const POINT target{(rect.left + rect.right) / 2,
                     (rect.top + rect.bottom) / 2};
  const LONG width = ::GetSystemMetrics(SM_CXSCREEN);
  const LONG height = ::GetSystemMetrics(SM_CYSCREEN);
  // Absolute coordinates run from 0 to 65535 over the primary screen.
  const LONG ax = (target.x * 65536 + width / 2) / width;
  const LONG ay = (target.y * 65536 + height / 2) / height;
  const DWORD at = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendMouse(at, ax, ay);
  // Under load the pointer can arrive after the press would: wait for it,
  // and give the press and release the position again.
  PumpUntil(
      [&] {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        return cursor.x == target.x && cursor.y == target.y;
      },
      2000);
  SendMouse(at | MOUSEEVENTF_LEFTDOWN, ax, ay);
  // Pumping between press and release lets the window handle the button-down first.
  Pump(30);
  SendMouse(at | MOUSEEVENTF_LEFTUP, ax, ay);
}

// Press and release go in one SendInput call, so nothing is injected between them; the size passed
// is that of one INPUT.
void PressKey(WORD virtual_key) {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = virtual_key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, input, sizeof input[0]);
}

unsigned long GdiObjectCount() {
  const DWORD counted = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  return counted != 0 ? counted : TableCount();
}

bool GdiTableCounts() {
  // A nonzero system count needs no check of the table.
  if (::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS) != 0) return true;
  const unsigned long before = TableCount();
  HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
  const unsigned long with = TableCount();
  ::DeleteObject(brush);
  const unsigned long after = TableCount();
  // One brush must add exactly one live entry and deleting it must remove it; before > 0 rejects a
  // process where no table was found.
  return before > 0 && with == before + 1 && after == before;
}

int ThreadWindowCount() {
  int count = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow,
                      reinterpret_cast<LPARAM>(&count));
  return count;
}

bool SaveClientPng(HWND window, const std::wstring& path) {
  RECT client;
  ::GetClientRect(window, &client);
  // GetClientRect always gives left and top of 0, so right and bottom are the size.
  const int width = client.right;
  const int height = client.bottom;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // With the height negative, row 0 of the bits is the top row, the order PNG rows take.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a row is width*4 bytes with no padding, which the pixel indexing below relies on.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  WindowDc window_dc(window);
  // The bitmap and memory DC are freed on every return; the bitmap is selected out again before
  // the DC is destroyed.
  std::unique_ptr<std::remove_pointer_t<HBITMAP>, decltype(&::DeleteObject)>
      bitmap(::CreateDIBSection(window_dc.get(), &info, DIB_RGB_COLORS, &bits,
                                nullptr, 0),
             &::DeleteObject);
  std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&::DeleteDC)> memory(
      ::CreateCompatibleDC(window_dc.get()), &::DeleteDC);
  if (!bitmap || !memory) return false;
  HGDIOBJ previous = ::SelectObject(memory.get(), bitmap.get());
  ::BitBlt(memory.get(), 0, 0, width, height, window_dc.get(), 0, 0, SRCCOPY);
  ::GdiFlush();
  ::SelectObject(memory.get(), previous);

  std::vector<uint8_t> raw;
  const auto* pixels = static_cast<const uint8_t*>(bits);
  // Each DIB pixel is B, G, R, unused, and each PNG row is a 0 filter byte followed by R, G, B, so
  // a 2×1 client area gives 7 raw bytes.
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
      raw.push_back(p[2]);
      raw.push_back(p[1]);
      raw.push_back(p[0]);
    }
  }
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, static_cast<uint32_t>(width));
  PutBig32(header, static_cast<uint32_t>(height));
  // These are bit depth 8, colour type 2, and compression, filter and interlace methods 0.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", StoredZlib(raw));
  Chunk(png, "IEND", {});
  std::unique_ptr<FILE, decltype(&std::fclose)> file(
      ::_wfopen(path.c_str(), L"wb"), &std::fclose);
  if (!file) return false;
  const bool written =
      std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
  // release hands the FILE to fclose so it is not closed twice; a failed fclose counts because
  // buffered data is written there.
  return std::fclose(file.release()) == 0 && written;
}

std::wstring WindowsPath(const std::string& unix_path) {
  std::wstring path = L"Z:";
  // Each char is widened as is, with '/' becoming '\': "/tmp/a" gives Z:\tmp\a.
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

}  // namespace forms_driver
