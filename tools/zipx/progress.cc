#include "zipx/progress.h"

#include <algorithm>
#include <cstdio>

#include "commands.h"

namespace zipx {
namespace {

// Redrawing more often than this only costs time: nobody reads faster.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Before this, a speed is mostly noise from the start-up.
constexpr auto kFirstSpeed = std::chrono::milliseconds(200);

}  // namespace

std::string ProgressText(int percent, std::optional<double> bytes_per_second,
                         const std::string& name, int columns) {
  char head[48];
  if (bytes_per_second) {
    std::snprintf(head, sizeof head, "%3d%% %8.1f MB/s  ", percent,
                  *bytes_per_second / 1e6);
  } else {
    std::snprintf(head, sizeof head, "%3d%% %8s MB/s  ", percent, "");
  }
  std::string text = head;
  // The last column stays free: a terminal that wraps at the edge would put
  // the cursor on the next line.
  const std::size_t room =
      columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  if (text.size() >= room) return text.substr(0, room);
  const std::size_t left = room - text.size();
  if (name.size() <= left) return text + name;
  if (left <= 3) return text + name.substr(name.size() - left);
  return text + "..." + name.substr(name.size() - (left - 3));
}

ProgressLine::ProgressLine(platform::UserInterface& ui, std::ostream& err,
                           std::optional<int> columns)
    : ForwardingUserInterface(ui), err_(err), columns_(columns) {}

void ProgressLine::Start(int64_t total_bytes) {
  total_bytes_ = total_bytes;
  percent_ = 0;
  started_ = Clock::now();
  drawn_.reset();
}

void ProgressLine::StartEntry(const std::string& name) {
  entry_ = name;
  Draw();
}

void ProgressLine::SetPercent(int percent) {
  if (percent == percent_) return;
  percent_ = percent;
  Draw();
}

void ProgressLine::Draw() {
  if (!columns_) return;
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - *drawn_ < kRedrawInterval && percent_ < 100) return;
  drawn_ = now;
  std::optional<double> speed;
  const auto elapsed = now - started_;
  if (elapsed >= kFirstSpeed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    speed = static_cast<double>(total_bytes_) * percent_ / 100.0 / seconds;
  }
  std::string text = ProgressText(percent_, speed, entry_, *columns_);
  const std::size_t length = text.size();
  // Spaces over what is left of a longer line before; a terminal's erase
  // sequence would not work on every console.
  if (length < shown_) text.append(shown_ - length, ' ');
  PrintText(err_, "\r" + text);
  err_.flush();
  shown_ = length;
}

void ProgressLine::Clear() {
  if (!columns_ || shown_ == 0) return;
  err_ << "\r" << std::string(shown_, ' ') << "\r";
  err_.flush();
  shown_ = 0;
  drawn_.reset();
}

platform::MessageResult ProgressLine::MessageBox(
    const std::string& text, const std::string& caption,
    platform::MessageButtons buttons) {
  Clear();
  return inner_.MessageBox(text, caption, buttons);
}

std::optional<std::string> ProgressLine::OpenFileDialog(
    const std::string& title, const std::string& filter,
    const std::string& initial_folder) {
  Clear();
  return inner_.OpenFileDialog(title, filter, initial_folder);
}

std::optional<std::string> ProgressLine::FolderDialog(
    const std::string& title) {
  Clear();
  return inner_.FolderDialog(title);
}

std::optional<std::string> ProgressLine::FolderDialogAt(
    const std::string& title, const std::string& initial_folder) {
  Clear();
  return inner_.FolderDialogAt(title, initial_folder);
}

}  // namespace zipx
