#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "platform/user_interface.h"

namespace fuzz_support {

// Nobody answers: message boxes, dialogs and prompts are cancelled.
class SilentUserInterface : public platform::UserInterface {
 public:
  platform::MessageResult MessageBox(const std::string&, const std::string&,
                                     platform::MessageButtons) override {
    return platform::MessageResult::kCancel;
  }
  std::optional<std::string> OpenFileDialog(const std::string&,
                                            const std::string&,
                                            const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> FolderDialog(const std::string&) override {
    return std::nullopt;
  }
  void SetCursor(platform::Cursor) override {}
  void ProcessMessages() override {}
};

// The reader works on files, so every input goes through one on disk; the
// file is closed on return so the reader sees all of it.
inline void WriteInput(const std::string& path, const uint8_t* data,
                       std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data),
             static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
