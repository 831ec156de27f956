#pragma once

#include "platform/file_system.h"
#include "platform/platform_facts.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/shell_links.h"
#include "platform/user_interface.h"

namespace install {

// The services the install sequence reaches the system through. The program
// fills them with the system's own (SystemInstallServices, install_engine.h),
// tests with fakes. They must outlive every run that uses them.
struct InstallServices {
  platform::FileSystem& files;
  // Message boxes of the system-file step.
  platform::UserInterface& ui;
  // The payload resource of the program's own module.
  platform::Resources& resources;
  platform::Registry& registry;
  // Version, Windows and system folders.
  platform::PlatformFacts& facts;
  platform::ShellLinks& shell_links;
};

}  // namespace install
