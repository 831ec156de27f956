// The install services on Windows: the program's resources, the registry,
// platform facts and shortcuts, through the wide-character API; texts arrive
// in code page 1251 and are converted to UTF-16 at each call.

#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string utf16 = Cp1251ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  return Utf16ToCp1251(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// --- Resources ---------------------------------------------------------------

class ModuleResources : public Resources {
 public:
  // Resource type names match without regard to case: the system's own rule
  // for names given as strings.
  std::span<const uint8_t> Find(const std::string& name,
                                const std::string& type) override {
    const HRSRC found =
        ::FindResourceW(nullptr, Wide(name).c_str(), Wide(type).c_str());
    const HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
      throw EResNotFound("Resource " + name + " not found");
    }
    // A loaded resource belongs to the program's image: nothing to free.
    return {static_cast<const uint8_t*>(bytes),
            static_cast<std::size_t>(::SizeofResource(nullptr, found))};
  }
};

// --- Registry ----------------------------------------------------------------

// The system's paths start below the root: a leading backslash only says
// that the path starts there.
std::wstring KeyPath(const std::string& path) {
  std::size_t from = 0;
  while (from < path.size() && path[from] == '\\') ++from;
  return Wide(path.substr(from));
}

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE
                                             : HKEY_CURRENT_USER;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { ::RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  std::optional<RegistryValue> QueryValue(const std::string& name) override {
    const std::wstring wide = Wide(name);
    std::vector<BYTE> data;
    DWORD type = 0;
    LONG result;
    // A value can grow between asking its size and reading it.
    do {
      DWORD size = 0;
      result = ::RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr,
                                  &size);
      if (result != ERROR_SUCCESS) return std::nullopt;
      data.resize(size);
      result = ::RegQueryValueExW(key_, wide.c_str(), nullptr, &type,
                                  data.data(), &size);
      data.resize(size);
    } while (result == ERROR_MORE_DATA);
    if (result != ERROR_SUCCESS) return std::nullopt;
    RegistryValue value;
    value.type = type;
    if (IsStringType(type)) {
      // Every stored character, NULs included; an odd last byte is not a
      // character.
      std::vector<wchar_t> text(data.size() / sizeof(wchar_t));
      if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
      value.data = Narrow(text.data(), text.size());
    } else {
      value.data.assign(data.begin(), data.end());
    }
    return value;
  }

  bool SetString(const std::string& name, const std::string& text) override {
    const std::wstring wide = Wide(text);
    // The terminating NUL is part of the stored data.
    const DWORD size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key_, Wide(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide.c_str()),
                            size) == ERROR_SUCCESS;
  }

  bool SetDword(const std::string& name, uint32_t number) override {
    const DWORD data = number;
    return ::RegSetValueExW(key_, Wide(name).c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&data),
                            sizeof data) == ERROR_SUCCESS;
  }

  bool DeleteValue(const std::string& name) override {
    return ::RegDeleteValueW(key_, Wide(name).c_str()) == ERROR_SUCCESS;
  }

  std::unique_ptr<RegistryKey> OpenKey(const std::string& path) override {
    HKEY sub = nullptr;
    if (::RegOpenKeyExW(key_, KeyPath(path).c_str(), 0, KEY_ALL_ACCESS, &sub) !=
        ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<Win32RegistryKey>(sub);
  }

 private:
  HKEY key_;
};

class Win32Registry : public Registry {
 public:
  std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root,
                                         const std::string& path) override {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(RootKey(root), KeyPath(path).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          &key, &disposition) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<Win32RegistryKey>(key);
  }

  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root,
                                       const std::string& path) override {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(RootKey(root), KeyPath(path).c_str(), 0, KEY_ALL_ACCESS,
                        &key) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<Win32RegistryKey>(key);
  }

  bool DeleteKey(RegistryRoot root, const std::string& path) override {
    const std::wstring wide = KeyPath(path);
    {
      HKEY key = nullptr;
      if (::RegOpenKeyExW(RootKey(root), wide.c_str(), 0, KEY_QUERY_VALUE,
                          &key) != ERROR_SUCCESS) {
        return false;
      }
      DWORD subkeys = 0;
      DWORD values = 0;
      const LONG result = ::RegQueryInfoKeyW(
          key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
          nullptr, nullptr, nullptr, nullptr);
      ::RegCloseKey(key);
      // Asked first: RegDeleteKey on Windows 9x takes the subkeys with it,
      // and on no system does it look at the values.
      if (result != ERROR_SUCCESS || subkeys != 0 || values != 0) return false;
    }
    return ::RegDeleteKeyW(RootKey(root), wide.c_str()) == ERROR_SUCCESS;
  }
};

// --- Platform facts
// ------------------------------------------------------------

// A folder path asked of the system in a buffer that grows until it fits:
// a path of any length comes back whole.
template <typename Ask>
std::string FolderPath(Ask ask) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const UINT length = ask(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return Narrow(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

class Win32PlatformFacts : public PlatformFacts {
 public:
  uint32_t Version() override {
    // The only call that tells the old version numbers; the program's
    // manifest decides what it reports on later systems.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ::GetVersion();
#pragma GCC diagnostic pop
  }
  std::string WindowsFolder() override {
    return FolderPath([](wchar_t* buffer, UINT size) {
      return ::GetWindowsDirectoryW(buffer, size);
    });
  }
  std::string SystemFolder() override {
    return FolderPath([](wchar_t* buffer, UINT size) {
      return ::GetSystemDirectoryW(buffer, size);
    });
  }
  std::string CommonProgramsFolder() override {
    // The shell's buffer is MAX_PATH characters by contract.
    wchar_t buffer[MAX_PATH + 1] = {};
    if (::SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr,
                           SHGFP_TYPE_CURRENT, buffer) != S_OK) {
      return std::string();
    }
    try {
      return Narrow(buffer, std::wcslen(buffer));
    } catch (const Exception&) {
      // A name code page 1251 cannot hold is no place the program can name.
      return std::string();
    }
  }
  LocalDate Today() override {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
  }
};

// --- Shortcuts ---------------------------------------------------------------

// The system's text for a result code, without the line break and full stop
// it ends with (the error report adds its own).
std::string SystemText(HRESULT code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::wstring message(text != nullptr ? text : L"", length);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() &&
         (message.back() <= L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  std::string narrow;
  try {
    narrow = Narrow(message.data(), message.size());
  } catch (const Exception&) {
    narrow.clear();
  }
  if (narrow.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lX",
                  static_cast<unsigned long>(static_cast<DWORD>(code)));
    narrow = std::string("OLE error ") + hex;
  }
  return narrow;
}

// COM for the calling thread, in the single-threaded apartment, for as long
// as the object lives; a thread already initialised stays as it was.
class ComApartment {
 public:
  ComApartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// One interface reference, released when it goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  void** out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// Text for the ANSI interface: the system's own code page, whatever it is.
std::string SystemAnsi(const std::string& text) {
  const std::wstring wide = Wide(text);
  if (wide.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(),
                                         static_cast<int>(wide.size()), nullptr,
                                         0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                          ansi.data(), size, nullptr, nullptr);
  }
  return ansi;
}

class Win32ShellLinks : public ShellLinks {
 public:
  bool CreateShortcut(const std::string& target, const std::string& arguments,
                      const std::string& link_path,
                      const std::string& working_folder) override {
    ComApartment com;
    ComRef<IUnknown> object;
    const HRESULT created = ::CoCreateInstance(
        CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
        IID_IUnknown, object.out());
    if (FAILED(created)) throw EOleSysError(SystemText(created), created);
    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> file;
    if (FAILED(object->QueryInterface(IID_IShellLinkA, link.out())) ||
        FAILED(object->QueryInterface(IID_IPersistFile, file.out()))) {
      throw EIntfCastError("Interface not supported");
    }
    // The results of filling and saving are not looked at: a shortcut that
    // could not be made is missing, and the install goes on.
    ComRef<IShellLinkW> wide_link;
    if (SUCCEEDED(object->QueryInterface(IID_IShellLinkW, wide_link.out()))) {
      // The same object through its wide-character face: paths keep every
      // character whatever the system's ANSI code page is.
      wide_link->SetPath(Wide(target).c_str());
      wide_link->SetArguments(Wide(arguments).c_str());
      wide_link->SetWorkingDirectory(Wide(working_folder).c_str());
    } else {
      link->SetPath(SystemAnsi(target).c_str());
      link->SetArguments(SystemAnsi(arguments).c_str());
      link->SetWorkingDirectory(SystemAnsi(working_folder).c_str());
    }
    return SUCCEEDED(file->Save(Wide(link_path).c_str(), FALSE));
  }
};

}  // namespace

Resources& SystemResources() {
  static ModuleResources resources;
  return resources;
}

Registry& SystemRegistry() {
  static Win32Registry registry;
  return registry;
}

PlatformFacts& SystemPlatformFacts() {
  static Win32PlatformFacts facts;
  return facts;
}

ShellLinks& SystemShellLinks() {
  static Win32ShellLinks links;
  return links;
}

}  // namespace platform
