/*
 * Bundles the platform's system file system, user interface, resources, registry, platform facts
 * and shell links into one InstallServices value.
 */
#include "install/install_engine.h"

#include "platform/platform.h"

namespace install {

InstallServices SystemInstallServices() {
  return InstallServices{
      platform::SystemFileSystem(),    platform::SystemUserInterface(),
      platform::SystemResources(),     platform::SystemRegistry(),
      platform::SystemPlatformFacts(), platform::SystemShellLinks()};
}

}  // namespace install
