/*
 * Records each InstallReport call as one line of text in events, so a test can check the whole
 * sequence with a single vector comparison. Button and answer enums are written as their integer
 * values.
 */
#pragma once

#include <string>
#include <vector>

#include "install/install_report.h"

namespace testing_support {

// Every report call as one line of text, in order.
class RecordingReport : public install::InstallReport {
 public:
  std::vector<std::string> events;

  void Note(const std::string& text) override {
    events.push_back("note " + text);
  }
  void FileExtracted(const std::string& path, int64_t bytes) override {
    events.push_back("extracted " + path + " " + std::to_string(bytes));
  }
  void FileNotExtracted(const std::string& path, const std::string& why,
                        bool chosen) override {
    // A file left on purpose is printed as "kept" and any other as "lost", followed by the path
    // and the reason.
    events.push_back(std::string(chosen ? "kept " : "lost ") + path + ": " +
                     why);
  }
  void Message(const std::string& text, platform::MessageButtons buttons,
               platform::MessageResult answer) override {
    events.push_back("message " + text + " " +
                     std::to_string(static_cast<int>(buttons)) + " -> " +
                     std::to_string(static_cast<int>(answer)));
  }
};

}  // namespace testing_support
