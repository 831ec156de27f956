#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The platform's general exception: carries only a message, in code page 1251.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message)
      : std::runtime_error(message) {}
};

// Stream failures: seeks, reads and writes that a stream reports.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// "Cannot open file %s"
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// "Cannot create file %s"
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Misuse of a list: a duplicate key, a Put into a sorted list, a bad index.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace platform
