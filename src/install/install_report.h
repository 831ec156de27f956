#pragma once

#include <cstdint>
#include <string>

#include "platform/user_interface.h"

namespace install {

// Whoever watches an install: the install log, the silent program's tally of
// problems. The sequence tells it each step and its outcome as the step ends;
// every hook has an empty default so a watcher takes only what it needs.
// Texts are code page 1251. Nothing that comes from the payload key may be
// handed to a report: it may end up in a file anybody can read.
class InstallReport {
 public:
  virtual ~InstallReport() = default;

  // Anything worth a line that has no hook of its own.
  virtual void Note(const std::string& text) { (void)text; }

  // Step 1: `made` is false when the folder existed or could not be made.
  virtual void FolderCreated(const std::string& folder, bool made) {
    (void)folder;
    (void)made;
  }
  virtual void StagingWritten(const std::string& path, int64_t bytes) {
    (void)path;
    (void)bytes;
  }
  // `key_matched` false: the archive file is left empty.
  virtual void ArchiveDeciphered(const std::string& path, bool key_matched,
                                 int64_t bytes) {
    (void)path;
    (void)key_matched;
    (void)bytes;
  }
  // One entry written with a matching CRC-32.
  virtual void FileExtracted(const std::string& path, int64_t bytes) {
    (void)path;
    (void)bytes;
  }
  // One entry that left no file: `why` says what stopped it.
  // `chosen` is true when a person (or the silent answer) chose to keep an
  // existing file, which is not a fault.
  virtual void FileNotExtracted(const std::string& path, const std::string& why,
                                bool chosen) {
    (void)path;
    (void)why;
    (void)chosen;
  }
  virtual void RegistryValueWritten(const std::string& key,
                                    const std::string& name,
                                    const std::string& value) {
    (void)key;
    (void)name;
    (void)value;
  }
  virtual void SystemFileCopied(const std::string& from, const std::string& to,
                                bool copied) {
    (void)from;
    (void)to;
    (void)copied;
  }
  virtual void FileDeleted(const std::string& path, bool deleted) {
    (void)path;
    (void)deleted;
  }
  virtual void GroupFolderCreated(const std::string& folder, bool made) {
    (void)folder;
    (void)made;
  }
  virtual void ShortcutWritten(const std::string& link,
                               const std::string& target, bool written) {
    (void)link;
    (void)target;
    (void)written;
  }
  // A message box of the install and how it was answered (by a person, or
  // by the silent user interface).
  virtual void Message(const std::string& text,
                       platform::MessageButtons buttons,
                       platform::MessageResult answer) {
    (void)text;
    (void)buttons;
    (void)answer;
  }
  // Told by whoever runs the sequence, which sees how it ended: it reached
  // its end (the finished page, in the wizard)...
  virtual void Installed() {}
  // ...or an error ended it.
  virtual void Failed(const std::string& message) { (void)message; }
};

// A report that takes nothing, for callers with nobody watching.
InstallReport& NoReport();

// What the extraction is at, for a progress display.
class InstallProgress {
 public:
  virtual ~InstallProgress() = default;
  // An entry is about to be extracted into `path`.
  virtual void StartFile(const std::string& path) = 0;
  // The share of the selected entries' bytes written so far, 0 to 100.
  virtual void TotalPercent(int percent) = 0;
};

}  // namespace install
