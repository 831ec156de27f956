#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "install/install_report.h"
#include "platform/file_system.h"

namespace install {

// Milliseconds from any fixed origin; tests pass a clock they move by hand.
using Clock = std::function<int64_t()>;
// The process's steady clock.
Clock SteadyClock();

// The install log: a UTF-8 text file, one line per step, each line led by the
// time since the log began ("[+1.250] "), lines ended by CR LF so that every
// Windows editor shows them. Each line is written as it happens, so a run
// that dies leaves the log up to its last step. It also keeps the tally of
// problems the exit code needs, so it is the report of every run, with or
// without a file.
class InstallLog : public InstallReport {
 public:
  // With no file nothing is written; problems are still counted.
  InstallLog(std::unique_ptr<platform::File> file, Clock clock);
  // Creates (or empties) the file; EFCreateError when it cannot be made.
  static std::unique_ptr<InstallLog> Create(platform::FileSystem& file_system,
                                            const std::string& path,
                                            Clock clock);

  // Problems recorded: a system file not copied, a file not deleted, a
  // shortcut not written, an entry that left no file against anyone's
  // choice, an OK-only message (a warning a person would have acknowledged).
  int problems() const { return problems_; }
  // A write to the log file fell short (a full disk); later lines are
  // dropped, the install goes on.
  bool write_failed() const { return write_failed_; }

  // The last line.
  void Ended(int exit_code, const std::string& meaning);

  void Note(const std::string& text) override;
  void FolderCreated(const std::string& folder, bool made) override;
  void StagingWritten(const std::string& path, int64_t bytes) override;
  void ArchiveDeciphered(const std::string& path, bool key_matched,
                         int64_t bytes) override;
  void FileExtracted(const std::string& path, int64_t bytes) override;
  void FileNotExtracted(const std::string& path, const std::string& why,
                        bool chosen) override;
  void RegistryValueWritten(const std::string& key, const std::string& name,
                            const std::string& value) override;
  void SystemFileCopied(const std::string& from, const std::string& to,
                        bool copied) override;
  void FileDeleted(const std::string& path, bool deleted) override;
  void GroupFolderCreated(const std::string& folder, bool made) override;
  void ShortcutWritten(const std::string& link, const std::string& target,
                       bool written) override;
  void Message(const std::string& text, platform::MessageButtons buttons,
               platform::MessageResult answer) override;
  void Installed() override;
  void Failed(const std::string& message) override;

 private:
  // `text` is code page 1251.
  void Line(const std::string& text);
  void Problem(const std::string& text);

  std::unique_ptr<platform::File> file_;
  Clock clock_;
  int64_t origin_;
  int problems_ = 0;
  bool write_failed_ = false;
};

}  // namespace install
