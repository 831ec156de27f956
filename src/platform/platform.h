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
// The system's windows (Win32 only): initialises COM for this thread (single-
// threaded apartment) when first asked for. Its ui() is SystemUserInterface().
WindowSystem& SystemWindowSystem();

}  // namespace platform
