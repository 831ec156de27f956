#pragma once

#include "platform/errors.h"

namespace mksetup {

// Input the tool cannot make a setup program from: the description, the
// product's files or the stub. The message is one line naming the file (and
// the line where there is one), code page 1251.
class EBadInput : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

}  // namespace mksetup
