#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/user_interface.h"

namespace zipx {

// The one-line progress display of zipx x and zipx t on standard error:
// percent of the run's bytes, the speed so far and the entry being worked
// on, redrawn in place. It only draws on a terminal (`columns` given); the
// line never wraps.
//
// The line shares the terminal with the reader's own questions (replace an
// existing file?), so the reader's user interface goes through this object:
// a question first clears the line.
class ProgressLine : public platform::ForwardingUserInterface {
 public:
  ProgressLine(platform::UserInterface& ui, std::ostream& err,
               std::optional<int> columns);

  bool active() const { return columns_.has_value(); }

  // From the reader's events: the run's size, the entry starting, the
  // run's percentage.
  void Start(int64_t total_bytes);
  void StartEntry(const std::string& name);
  void SetPercent(int percent);
  // Takes the line away, before other output and at the end.
  void Clear();

  platform::MessageResult MessageBox(const std::string& text,
                                     const std::string& caption,
                                     platform::MessageButtons buttons) override;
  std::optional<std::string> OpenFileDialog(
      const std::string& title, const std::string& filter,
      const std::string& initial_folder) override;
  std::optional<std::string> FolderDialog(const std::string& title) override;
  std::optional<std::string> FolderDialogAt(
      const std::string& title, const std::string& initial_folder) override;

 private:
  using Clock = std::chrono::steady_clock;
  void Draw();

  std::ostream& err_;
  std::optional<int> columns_;
  int64_t total_bytes_ = 0;
  int percent_ = 0;
  std::string entry_;
  Clock::time_point started_{};
  std::optional<Clock::time_point> drawn_;
  std::size_t shown_ = 0;  // characters of the line on the terminal
};

// The line's text for a run `percent` done at `bytes_per_second` (nothing in
// the first moments, when no speed is known yet), on `name`, cut to fit
// `columns` - 1 characters: the entry's name loses its beginning first.
// Code page 1251.
std::string ProgressText(int percent, std::optional<double> bytes_per_second,
                         const std::string& name, int columns);

}  // namespace zipx
