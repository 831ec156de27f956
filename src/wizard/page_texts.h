#pragma once

#include <string>
#include <string_view>

#include "platform/cp1251_literal.h"

namespace wizard {

// The captions and texts the wizard and the exit confirmation show, code page
// 1251. A text of several lines joins them with a single carriage return.
namespace captions {
using platform::literals::operator""_cp1251;
inline constexpr std::string_view kWelcome = "Welcome";
inline constexpr std::string_view kLicence = "License Agreement";
inline constexpr std::string_view kDestination = "Выберите путь"_cp1251;
inline constexpr std::string_view kConfirmation = "Install";
inline constexpr std::string_view kNext = "Next";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kYes = "Yes";
inline constexpr std::string_view kNo = "No";
inline constexpr std::string_view kFinish = "Finish";
inline constexpr std::string_view kResume = "Resume";
inline constexpr std::string_view kExitSetup = "Exit Setup";
inline constexpr std::string_view kBrowse = "Browse...";
inline constexpr std::string_view kDestinationBox = "Destination Folder";
inline constexpr std::string_view kFolderDialog = "Select directory";
}  // namespace captions

// The texts that name the product, for one product name.
struct PageTexts {
  std::string welcome_heading;
  std::string welcome_body;
  std::string licence_heading;
  std::string licence_question;
  std::string destination_heading;
  std::string destination_body;
  std::string confirmation;
};

PageTexts TextsFor(std::string_view product_name);

}  // namespace wizard
