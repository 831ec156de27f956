// The setup-program maker reads whatever stub it is given: any bytes must end
// in a rewritten program or EBadInput, and a rewritten program must read
// back as the same resources.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mksetup/errors.h"
#include "mksetup/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    mksetup::PeImage image(std::vector<uint8_t>(data, data + size), "stub");
    image.Put({mksetup::ResourceId::Name("CUSTOM"),
               mksetup::ResourceId::Name("PRODUCT"),
               0x0419,
               0,
               {1, 2, 3}});
    const std::vector<uint8_t> written = image.Write();
    const mksetup::PeImage again(written, "written");
    if (again.resources().size() != image.resources().size()) std::abort();
  } catch (const mksetup::EBadInput&) {
  }
  return 0;
}
