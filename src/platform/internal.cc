/*
 * Implements the helpers the Win32 and POSIX backends share: recursive folder creation over a
 * FileSystem, conversion between DOS date-time stamps and std::tm, and the process-wide user
 * interface override. ForceFolders walks up the path until it finds an existing level, then
 * creates each missing level on the way back down. The override is a single global pointer that
 * UserInterfaceOverride sets when constructed and clears when destroyed.
 */
#include "platform/internal.h"

#include "platform/platform.h"

namespace platform::internal {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool ForceFolders(FileSystem& fs, const std::string& path) {
  std::string folder = path;
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  // A bare root ("", "C:") or an existing folder: nothing to make.
  if (folder.empty() || fs.FolderExists(folder)) return true;
  // A drive without a separator is checked as its root, "C:" as "C:\", rather than being created.
  if (folder.size() == 2 && folder[1] == ':')
    return fs.FolderExists(folder + "\\");
  const std::size_t cut = folder.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    // The parent is passed with its separator, which the callee strips; for "C:\a\b", "C:\a" is
    // made first. A cut at 0 is a leading separator, the root, so there is no parent to make.
    if (!ForceFolders(fs, folder.substr(0, cut + 1))) return false;
  }
  fs.CreateFolder(folder);
  // Success is judged by FolderExists afterwards.
  return fs.FolderExists(folder);
}

bool DosStampToTm(uint32_t stamp, std::tm& tm) {
  const unsigned time = stamp & 0xFFFF;
  const unsigned date = stamp >> 16;
  // Seconds are stored in 2-second units, so the five bits could read up to 62.
  const int second = static_cast<int>(time & 0x1F) * 2;
  const int minute = static_cast<int>((time >> 5) & 0x3F);
  const int hour = static_cast<int>(time >> 11);
  const int day = static_cast<int>(date & 0x1F);
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int year = static_cast<int>(date >> 9) + 1980;
  if (second > 58 || minute > 59 || hour > 23 || month < 1 || month > 12 ||
      day < 1) {
    return false;
  }
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table allows 29 February, so this line rejects it in non-leap years such as 2100.
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) {
    return false;
  }
  tm = std::tm{};
  tm.tm_sec = second;
  tm.tm_min = minute;
  tm.tm_hour = hour;
  tm.tm_mday = day;
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  // A value of -1 leaves daylight saving for mktime to decide.
  tm.tm_isdst = -1;
  return true;
}

uint32_t TmToDosStamp(const std::tm& tm) {
  const int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
  if (year > 2107) {
    return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  }
  const auto date = static_cast<uint32_t>((year - 1980) << 9 |
                                          (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const auto time =
      static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

namespace {
UserInterface* overriding = nullptr;
}  // namespace

UserInterface* OverridingUserInterface() { return overriding; }

}  // namespace platform::internal

namespace platform {

UserInterfaceOverride::UserInterfaceOverride(UserInterface& ui) {
  internal::overriding = &ui;
}

UserInterfaceOverride::~UserInterfaceOverride() {
  internal::overriding = nullptr;
}

}  // namespace platform
