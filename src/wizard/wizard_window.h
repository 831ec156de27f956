#pragma once

#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "install/install_sequence.h"
#include "install/product_profile.h"
#include "platform/file_system.h"
#include "platform/forms.h"
#include "unzip/zip_reader.h"
#include "wizard/page_texts.h"

namespace wizard {

// What the wizard is made with besides the application.
struct WizardSetup {
  const install::ProductProfile& product;
  std::vector<std::string> licence;  // lines, code page 1251
  install::Installer& installer;     // what "Yes" on the destination page runs
  platform::FileSystem& file_system;
};

// The setup wizard: welcome, licence, destination and finished pages in one
// window. It keeps no page number: a page is what its controls show and what
// its two buttons are bound to, and each step rebinds them.
class WizardWindow : public platform::Form, public install::InstallPages {
 public:
  // `main_window` is the backdrop; closing it ends the program.
  WizardWindow(platform::Application& application, const WizardSetup& setup,
               platform::Form& main_window);

  // The window that "Cancel", "No" and every close attempt open.
  void SetExitConfirmation(platform::Form& confirmation) {
    confirmation_ = &confirmation;
  }

  // The folder the product goes into, always ending with a backslash.
  const std::string& DestDir() const { return dest_dir_; }
  bool Installing() const { return installing_; }

  // install::InstallPages: the install sequence's last two steps.
  void OfferFinish() override;
  void ShowFinishedPage(const std::string& finished_text) override;

  const platform::Image& side_picture() const { return side_picture_; }
  const platform::Image& icon() const { return icon_; }
  const platform::Label& heading() const { return heading_; }
  const platform::Label& body() const { return body_; }
  const platform::Memo& licence_memo() const { return licence_memo_; }
  const platform::GroupBox& dest_box() const { return dest_box_; }
  const platform::Label& dest_label() const { return dest_label_; }
  platform::SpeedButton& browse_button() { return browse_button_; }
  const platform::Bevel& separator() const { return separator_; }
  platform::SpeedButton& first_button() { return first_button_; }
  platform::SpeedButton& second_button() { return second_button_; }

 private:
  class InstallingState;

  // The actions the buttons are bound to.
  void ShowLicencePage();
  void ShowDestinationPage();
  void Install();
  void ConfirmExit();
  void Finish();
  void Browse();

  platform::Form& main_window_;
  platform::Form* confirmation_ = nullptr;
  install::Installer& installer_;
  platform::FileSystem& file_system_;
  const PageTexts texts_;
  const std::vector<std::string> licence_;
  std::string dest_dir_;
  bool installing_ = false;

  platform::Image side_picture_;
  platform::Image icon_;
  platform::Label heading_;
  platform::Label body_;
  platform::Memo licence_memo_;
  platform::GroupBox dest_box_;
  platform::Label dest_label_;
  platform::SpeedButton browse_button_;
  platform::Bevel separator_;
  platform::SpeedButton first_button_;
  platform::SpeedButton second_button_;

  cipher::GostCipher gost_;
  unzip::ZipReader zip_reader_;
};

}  // namespace wizard
