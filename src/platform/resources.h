#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The resources of the running program's own module.
class Resources {
 public:
  virtual ~Resources() = default;
  // The exact bytes of resource `name` of type `type`; type names match
  // without regard to case ("custom" finds a resource stored as "CUSTOM").
  // The bytes stay valid for the life of the process (they belong to the
  // program's image). Throws EResNotFound "Resource <name> not found".
  virtual std::span<const uint8_t> Find(const std::string& name,
                                        const std::string& type) = 0;
};

#ifndef _WIN32
// A system whose program files carry no resources can serve them from files:
// each resource is the whole of one file, mapped read-only when first found.
struct ResourceFile {
  std::string name;
  std::string type;
  std::string path;  // code page 1251, either separator
};
std::unique_ptr<Resources> MapResourceFiles(std::vector<ResourceFile> files);
#endif

}  // namespace platform
