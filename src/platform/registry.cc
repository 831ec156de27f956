/*
 * Keeps an in-memory registry in one sorted map from key id to a map of folded value names to
 * values. KeyId makes every spelling of a path, whatever its separators or ASCII case, land on the
 * same id. Each Key holds its owner and its id and looks the store up again on every call, so a
 * key removed after it was opened reads nothing and refuses writes instead of coming back. A
 * subclass can refuse writes through AcceptWrite and record calls through NoteQuery and NoteOpen.
 */
#include "platform/registry.h"

#include <map>
#include <string>

#include "platform/errors.h"

namespace platform {

std::optional<std::string> ReadString(RegistryKey& key,
                                      const std::string& name) {
  const std::optional<RegistryValue> value = key.QueryValue(name);
  if (!value) return std::nullopt;
  if (value->type != kRegString && value->type != kRegExpandString) {
    std::string message = "Invalid data type for '";
    message.append(name).append("'");
    throw ERegistryException(message);
  }
  // When there is no NUL, find gives npos and the whole data is kept; "abc\0x" gives "abc".
  return value->data.substr(0, value->data.find('\0'));
}

namespace {

// Only ASCII letters fold: the registry's own folding of other letters is the
// system's business, and the names this program uses are ASCII.
std::string Fold(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// "\A\\B\" and "a\b" name the same key.
std::string KeyId(RegistryRoot root, const std::string& path) {
  // Empty parts are skipped and the appended backslash ends the last part: root kLocalMachine with
  // "\\a\\\\b\\" gives "HKLM\\A\\B". An empty path gives just "HKLM".
  std::string id = root == RegistryRoot::kLocalMachine ? "HKLM" : "HKCU";
  std::string part;
  std::string terminated = path;
  terminated += '\\';
  for (const char c : terminated) {
    if (c == '\\') {
      if (!part.empty()) id.append("\\").append(Fold(part));
      part.clear();
    } else {
      part += c;
    }
  }
  return id;
}

}  // namespace

struct MemoryRegistry::Store {
  // Key id -> folded value name -> value.
  std::map<std::string, std::map<std::string, RegistryValue>> keys;

  // Every level of the key, as creating it makes them.
  void Make(const std::string& id) {
    // For "HKLM\\A\\B" this makes "HKLM", then "HKLM\\A", then the full id. That lets OpenKey
    // reach every level and lets DeleteKey see the subkeys.
    for (std::size_t at = id.find('\\'); at != std::string::npos;
         at = id.find('\\', at + 1)) {
      keys[id.substr(0, at)];
    }
    keys[id];
  }
};

class MemoryRegistry::Key : public RegistryKey {
 public:
  Key(MemoryRegistry& owner, std::string id)
      : owner_(owner), id_(std::move(id)) {}

  std::optional<RegistryValue> QueryValue(const std::string& name) override {
    // The query is noted before the lookup, so a missing key or value is still recorded.
    owner_.NoteQuery(id_, name);
    const auto key = owner_.store_->keys.find(id_);
    if (key == owner_.store_->keys.end()) return std::nullopt;
    const auto value = key->second.find(Fold(name));
    if (value == key->second.end()) return std::nullopt;
    return value->second;
  }

  bool SetString(const std::string& name, const std::string& text) override {
    // The short-circuit asks AcceptWrite only for a key that still exists.
    const auto key = owner_.store_->keys.find(id_);
    if (key == owner_.store_->keys.end() || !owner_.AcceptWrite(id_, name)) {
      return false;
    }
    // The NUL is stored as the header's REG_SZ contract asks, and ReadString cuts at it.
    key->second[Fold(name)] = RegistryValue{kRegString, text + '\0'};
    return true;
  }

  bool SetDword(const std::string& name, uint32_t number) override {
    const auto key = owner_.store_->keys.find(id_);
    if (key == owner_.store_->keys.end() || !owner_.AcceptWrite(id_, name)) {
      return false;
    }
    // The bytes are little-endian: 0x01020304 is stored as 04 03 02 01.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
      bytes[static_cast<std::size_t>(i)] =
          static_cast<char>((number >> (8 * i)) & 0xFF);
    }
    key->second[Fold(name)] = RegistryValue{kRegDword, bytes};
    return true;
  }

  bool DeleteValue(const std::string& name) override {
    const auto key = owner_.store_->keys.find(id_);
    if (key == owner_.store_->keys.end() || !owner_.AcceptWrite(id_, name)) {
      return false;
    }
    // A missing value erases nothing and gives false.
    return key->second.erase(Fold(name)) != 0;
  }

  std::unique_ptr<RegistryKey> OpenKey(const std::string& path) override {
    owner_.NoteOpen(id_, path);
    // The root is only a placeholder: its four letters are cut off, leaving the normalized
    // "\\A\\B" to append to this key's id. An empty path opens this same key.
    const std::string id =
        id_ +
        KeyId(RegistryRoot::kLocalMachine, path).substr(sizeof "HKLM" - 1);
    if (owner_.store_->keys.count(id) == 0) return nullptr;
    return std::make_unique<Key>(owner_, id);
  }

 private:
  MemoryRegistry& owner_;
  std::string id_;
};

MemoryRegistry::MemoryRegistry() : store_(std::make_unique<Store>()) {}
MemoryRegistry::~MemoryRegistry() = default;

std::unique_ptr<RegistryKey> MemoryRegistry::CreateKey(
    RegistryRoot root, const std::string& path) {
  const std::string id = KeyId(root, path);
  store_->Make(id);
  return std::make_unique<Key>(*this, id);
}

std::unique_ptr<RegistryKey> MemoryRegistry::OpenKey(RegistryRoot root,
                                                     const std::string& path) {
  const std::string id = KeyId(root, path);
  if (store_->keys.count(id) == 0) return nullptr;
  return std::make_unique<Key>(*this, id);
}

bool MemoryRegistry::DeleteKey(RegistryRoot root, const std::string& path) {
  const std::string id = KeyId(root, path);
  const auto key = store_->keys.find(id);
  // Any stored value keeps the key.
  if (key == store_->keys.end() || !key->second.empty()) return false;
  // The map is sorted: a subkey, if any, is the first id from "<id>\\" on.
  const auto sub = store_->keys.lower_bound(id + "\\");
  // This is a starts-with test. The trailing backslash keeps "HKLM\\AB" from counting as a subkey
  // of "HKLM\\A".
  if (sub != store_->keys.end() && sub->first.rfind(id + "\\", 0) == 0) {
    return false;
  }
  store_->keys.erase(key);
  return true;
}

void MemoryRegistry::Put(RegistryRoot root, const std::string& path,
                         const std::string& name, RegistryValue value) {
  const std::string id = KeyId(root, path);
  store_->Make(id);
  // Put bypasses AcceptWrite and adds no NUL, so string data goes in exactly as given.
  store_->keys[id][Fold(name)] = std::move(value);
}

std::optional<RegistryValue> MemoryRegistry::Get(
    RegistryRoot root, const std::string& path, const std::string& name) const {
  // Unlike Key::QueryValue, Get calls no NoteQuery hook, so setup and checks leave no record.
  const auto key = store_->keys.find(KeyId(root, path));
  if (key == store_->keys.end()) return std::nullopt;
  const auto value = key->second.find(Fold(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

bool MemoryRegistry::KeyExists(RegistryRoot root,
                               const std::string& path) const {
  return store_->keys.count(KeyId(root, path)) != 0;
}

// Keys still open afterwards find nothing and refuse writes.
void MemoryRegistry::Clear() { store_->keys.clear(); }

}  // namespace platform
