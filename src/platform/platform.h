#pragma once

#include "platform/file_system.h"
#include "platform/user_interface.h"

namespace platform {

class WindowSystem;

// The real services of the system the program runs on (Win32 or POSIX). They
// live for the whole process.
FileSystem& SystemFileSystem();
UserInterface& SystemUserInterface();
// The system's windows (Win32 only): initialises COM for this thread (single-
// threaded apartment) when first asked for. Its ui() is SystemUserInterface().
WindowSystem& SystemWindowSystem();

}  // namespace platform
