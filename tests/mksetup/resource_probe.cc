// A Windows program whose resources the tool writes: it looks each one up
// the way a setup program does and exits with the number of the first check
// that failed (0: all found).

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "install/product_values.h"
#include "platform/cp1251_literal.h"

namespace {

using platform::literals::operator""_cp1251;

std::span<const uint8_t> Find(const wchar_t* type, const wchar_t* name,
                              WORD language) {
  const HRSRC found = ::FindResourceExW(nullptr, type, name, language);
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  if (loaded == nullptr) return {};
  return {static_cast<const uint8_t*>(::LockResource(loaded)),
          ::SizeofResource(nullptr, found)};
}

int Check() {
  const WORD russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
  if (Find(L"CUSTOM", L"AUTO", russian).size() < 8) return 1;
  try {
    const install::ProductValues values =
        install::DecodeProductValues(Find(L"CUSTOM", L"PRODUCT", russian));
    if (values.name != "Пролёт"_cp1251) return 2;
  } catch (const install::EBadProductValues&) {
    return 2;
  }

  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const DWORD size = ::GetFileVersionInfoSizeW(self, nullptr);
  std::vector<BYTE> info(size);
  wchar_t* text = nullptr;
  UINT length = 0;
  if (size == 0 || !::GetFileVersionInfoW(self, 0, size, info.data()) ||
      !::VerQueryValueW(info.data(), L"\\StringFileInfo\\041904E3\\ProductName",
                        reinterpret_cast<void**>(&text), &length) ||
      text == nullptr || std::wstring(text) != L"Пролёт") {
    return 3;
  }

  // The probe's own resource script has neither picture: both come from
  // the tool.
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const HICON icon = static_cast<HICON>(
      ::LoadImageW(instance, L"MAINICON", IMAGE_ICON, 32, 32, 0));
  if (icon == nullptr) return 4;
  ::DestroyIcon(icon);
  const HBITMAP side = ::LoadBitmapW(instance, L"SIDE");
  BITMAP bitmap = {};
  const bool sized = side != nullptr &&
                     ::GetObjectW(side, sizeof bitmap, &bitmap) != 0 &&
                     bitmap.bmWidth == 119 && bitmap.bmHeight == 259;
  if (side != nullptr) ::DeleteObject(side);
  return sized ? 0 : 5;
}

}  // namespace

int wmain() { return Check(); }
