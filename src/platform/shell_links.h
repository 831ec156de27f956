#pragma once

#include <string>

namespace platform {

// Shortcut files through the system's shell-link object.
class ShellLinks {
 public:
  virtual ~ShellLinks() = default;
  // Writes the shortcut file `link_path` to `target` with `arguments` and
  // `working_folder`, replacing an existing file of that name. An object that
  // cannot be made throws EOleSysError with the system's text for the failure
  // code; an interface it does not offer throws EIntfCastError "Interface not
  // supported". Filling and saving the shortcut report nothing: a shortcut
  // that could not be written is simply missing.
  virtual void CreateShortcut(const std::string& target,
                              const std::string& arguments,
                              const std::string& link_path,
                              const std::string& working_folder) = 0;
};

}  // namespace platform
