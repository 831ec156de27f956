#pragma once

#include "platform/errors.h"

namespace unzip {

// The zip reader's own failures; each carries only its message.
class EBadZipFile : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class EIncompleteZip : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class EFatalUnzipError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class EUserCanceled : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class EBiggerThanUncompressed : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

}  // namespace unzip
