#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

// Value types as the registry numbers them.
inline constexpr uint32_t kRegString = 1;        // REG_SZ
inline constexpr uint32_t kRegExpandString = 2;  // REG_EXPAND_SZ
inline constexpr uint32_t kRegBinary = 3;        // REG_BINARY
inline constexpr uint32_t kRegDword = 4;         // REG_DWORD

struct RegistryValue {
  uint32_t type = 0;
  // String types: the stored text in code page 1251, every stored character
  // kept, so a value stored with its terminating NUL ends in '\0'. Other
  // types: the stored bytes.
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// An open key; destroying it closes it. Names are code page 1251 and match
// without regard to case.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Nothing when the value does not exist or cannot be read.
  virtual std::optional<RegistryValue> QueryValue(const std::string& name) = 0;
  // Stores `text` as REG_SZ with its terminating NUL; false when the value
  // was not stored.
  virtual bool SetString(const std::string& name, const std::string& text) = 0;
  // Stores `number` as REG_DWORD; false when the value was not stored.
  virtual bool SetDword(const std::string& name, uint32_t number) = 0;
  // False when the value is missing or was not removed.
  virtual bool DeleteValue(const std::string& name) = 0;
  // An existing subkey opened with full access; nullptr when it is missing or
  // refused.
  virtual std::unique_ptr<RegistryKey> OpenKey(const std::string& path) = 0;
};

// Key paths are relative to the root; a leading backslash names the same
// key (it only says the path starts at the root).
class Registry {
 public:
  virtual ~Registry() = default;
  // Opens the key with full access, creating every missing level; nullptr
  // when that fails (no rights, for example).
  virtual std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root,
                                                 const std::string& path) = 0;
  // An existing key with full access; nullptr when missing or refused.
  virtual std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root,
                                               const std::string& path) = 0;
  // Removes the key only when it holds no value and no subkey; false when
  // it stays (missing, not empty, refused).
  virtual bool DeleteKey(RegistryRoot root, const std::string& path) = 0;
};

// A plain or expandable string up to its first NUL, not expanded; nothing
// when the value does not exist. A value of any other type throws
// ERegistryException "Invalid data type for '<name>'".
std::optional<std::string> ReadString(RegistryKey& key,
                                      const std::string& name);

// The registry held in memory: the registry of systems that have none
// (POSIX), and the base of the tests' fake. Keys and value names match
// without regard to case (ASCII letters).
class MemoryRegistry : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root,
                                         const std::string& path) override;
  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root,
                                       const std::string& path) override;
  bool DeleteKey(RegistryRoot root, const std::string& path) override;

  // Stores a value of any type, creating the key: for setting up a state.
  void Put(RegistryRoot root, const std::string& path, const std::string& name,
           RegistryValue value);
  // The stored value, or nothing; the key is not created.
  std::optional<RegistryValue> Get(RegistryRoot root, const std::string& path,
                                   const std::string& name) const;
  bool KeyExists(RegistryRoot root, const std::string& path) const;
  // Every key and value gone.
  void Clear();

 protected:
  // Asked before each value is stored; false refuses the write (a fake's
  // fault).
  virtual bool AcceptWrite(const std::string& key, const std::string& name) {
    (void)key;
    (void)name;
    return true;
  }
  // Told of each value asked for and each subkey opened through a key (a
  // fake's record of the calls); `key` is the key's full name.
  virtual void NoteQuery(const std::string& key, const std::string& name) {
    (void)key;
    (void)name;
  }
  virtual void NoteOpen(const std::string& key, const std::string& path) {
    (void)key;
    (void)path;
  }

 private:
  struct Store;
  class Key;
  std::unique_ptr<Store> store_;
};

}  // namespace platform
