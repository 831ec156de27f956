#pragma once

#include <cstdint>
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

// "Resource %s not found"
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// "Failed to create key %s", "Failed to set data for '%s'", "Invalid data type
// for '%s'"
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// A COM call that failed, with the system's text for its result code.
class EOleSysError : public Exception {
 public:
  EOleSysError(const std::string& message, int32_t error_code)
      : Exception(message), error_code_(error_code) {}
  int32_t ErrorCode() const { return error_code_; }

 private:
  int32_t error_code_;
};

// "Interface not supported": an object that does not offer an interface asked
// of it.
class EIntfCastError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace platform
