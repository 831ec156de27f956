/*
 * Builds the full-screen backdrop: a single-frame navy form whose caption and large title label
 * both show the product name. It is placed at the screen's top-left corner and sized to the whole
 * screen.
 */
#include "wizard/backdrop_window.h"

namespace wizard {

const platform::FontSpec& BackdropWindow::TitleFont() {
  // Built on the first call and shared by every later caller, including the title label below.
  static const platform::FontSpec font{
      .face = "Times New Roman",
      .height = 64,
      .bold = true,
      .italic = true,
      .colour = platform::Colour::Rgb(255, 0, 0)};
  return font;
}

BackdropWindow::BackdropWindow(platform::Application& application,
                               const std::string& product_name)
    : platform::Form(application, platform::FrameStyle::kSingle),
      title_(*this, nullptr, TitleFont()) {
  SetCaption(product_name);
  SetColour(platform::Colour::Rgb(0, 0, 128));
  title_.SetText(product_name);
  title_.SetLeft(32);
  title_.SetTop(16);

  // The whole primary screen, caption bar included.
  const platform::Extent screen = application.ScreenSize();
  SetHeight(screen.height);
  SetWidth(screen.width);
  SetLeft(0);
  SetTop(0);
}

}  // namespace wizard
