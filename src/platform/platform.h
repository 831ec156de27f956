#pragma once

#include "platform/file_system.h"
#include "platform/user_interface.h"

namespace platform {

// The real services of the system the program runs on (Win32 or POSIX). They
// live for the whole process.
FileSystem& SystemFileSystem();
UserInterface& SystemUserInterface();

}  // namespace platform
