#include "platform/platform.h"

namespace platform {}  // namespace platform
