#pragma once

#include "platform/file_system.h"
#include "platform/platform_facts.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell_links.h"
#include "platform/user_interface.h"

namespace platform {

class WindowSystem;

// The real services of the system the program runs on (Win32 or POSIX). They
// live for the whole process.
FileSystem& SystemFileSystem();
UserInterface& SystemUserInterface();
// The program's own resources; on POSIX the program has none.
Resources& SystemResources();
// The system registry; on POSIX one held in memory for the process.
Registry& SystemRegistry();
PlatformFacts& SystemPlatformFacts();
ShellLinks& SystemShellLinks();
// While one lives, SystemUserInterface() is the one given instead of the
// system's: a run without windows puts its own in place, so that no code path
// (one that has no user interface handed to it, too) can show a box. One at a
// time.
class UserInterfaceOverride {
 public:
  explicit UserInterfaceOverride(UserInterface& ui);
  ~UserInterfaceOverride();
  UserInterfaceOverride(const UserInterfaceOverride&) = delete;
  UserInterfaceOverride& operator=(const UserInterfaceOverride&) = delete;
};

// The system's windows (Win32 only): initialises COM for this thread (single-
// threaded apartment) when first asked for. Its ui() is SystemUserInterface().
WindowSystem& SystemWindowSystem();

}  // namespace platform
