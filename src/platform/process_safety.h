#pragma once

// What a program that may run elevated does before anything else: where the
// system may look for DLLs, and that only one copy of a product's setup or
// uninstaller runs at a time.

#include <cstdint>
#include <string>

namespace platform {

// Takes the program's own folder (and the current folder) out of the DLL
// search, so that a DLL planted beside a downloaded program is never loaded:
// the first call of every program's entry, before anything may load a DLL.
// Does nothing where there is no such search (POSIX).
void HardenDllSearch();

// One copy per product at a time: a named lock, held from construction until
// the object goes (or the process ends), shared by the product's setup
// program and its uninstaller. `product` is the product's name (code page
// 1251).
class SingleInstance {
 public:
  explicit SingleInstance(const std::string& product);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Another process of the product holds the lock: this one should not go
  // on. False also when the lock could not be made at all, so that a system
  // without it still installs.
  bool AnotherIsRunning() const { return another_; }

 private:
  bool another_ = false;
  // The system's handle (Win32) or descriptor (POSIX), or nothing.
  std::intptr_t handle_ = -1;
};

}  // namespace platform
