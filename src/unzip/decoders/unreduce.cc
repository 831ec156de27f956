#include "unzip/decoders/decoders.h"

namespace unzip {}  // namespace unzip
