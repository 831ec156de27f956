/*
 * Builds the exit confirmation dialog: a product-named message, the product icon, a separator and
 * two buttons. Resume closes only this dialog. Exit Setup closes the main window passed in. The
 * dialog is placed near the screen's centre.
 */
#include "wizard/exit_confirm_window.h"

#include "wizard/layout.h"
#include "wizard/page_texts.h"
#include "wizard/resources.h"

namespace wizard {

ExitConfirmWindow::ExitConfirmWindow(platform::Application& application,
                                     const std::string& product_name,
                                     platform::Form& main_window)
    : platform::Form(application, platform::FrameStyle::kDialog),
      main_window_(main_window),
      message_(*this),
      icon_(*this, nullptr, /*shrink=*/false),
      separator_(*this),
      resume_button_(*this),
      exit_button_(*this) {
  SetCaption(std::string(captions::kConfirmation));
  SetClientSize({300, 201});
  message_.SetLeft(64);
  message_.SetTop(16);
  icon_.SetBounds({8, 16, 41, 41});
  icon_.SetPicture(kProductIcon);
  separator_.SetBounds({56, 168, 225, 1});
  resume_button_.SetBounds({112, 176, 81, 22});
  resume_button_.SetText(std::string(captions::kResume));
  resume_button_.SetOnClick([this] { Close(); });
  exit_button_.SetBounds({192, 176, 81, 22});
  exit_button_.SetText(std::string(captions::kExitSetup));
  exit_button_.SetOnClick([this] { main_window_.Close(); });

  const platform::Extent screen = application.ScreenSize();
  // With a 1366 x 768 screen, top is 384 - 108 = 276 and left is 683 - 148 = 535.
  SetTop(RoundHalfEven(screen.height, 2) - 108);
  SetLeft(RoundHalfEven(screen.width, 2) - 148);
  message_.SetText(TextsFor(product_name).confirmation);
}

}  // namespace wizard
