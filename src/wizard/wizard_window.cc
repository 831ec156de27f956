#include "wizard/wizard_window.h"

#include "wizard/layout.h"
#include "wizard/resources.h"
#include "wizard/shorten_path.h"

namespace wizard {

// The install sequence runs inside the click and lets window messages run
// while it extracts, so the windows repaint and every button stays pressable.
// While this lives, the buttons and close attempts do nothing, and the cursor
// is the hourglass; both end however the sequence ends.
class WizardWindow::InstallingState {
 public:
  explicit InstallingState(WizardWindow& wizard) : wizard_(wizard) {
    wizard_.installing_ = true;
    wizard_.application().SetCursor(platform::Cursor::kHourglass);
  }
  ~InstallingState() {
    wizard_.application().SetCursor(platform::Cursor::kDefault);
    wizard_.installing_ = false;
  }
  InstallingState(const InstallingState&) = delete;
  InstallingState& operator=(const InstallingState&) = delete;

 private:
  WizardWindow& wizard_;
};

WizardWindow::WizardWindow(platform::Application& application,
                           const WizardSetup& setup,
                           platform::Form& main_window)
    : platform::Form(application, platform::FrameStyle::kDialog),
      main_window_(main_window),
      installer_(setup.installer),
      file_system_(setup.file_system),
      texts_(TextsFor(setup.product.name)),
      licence_(setup.licence),
      side_picture_(*this),
      icon_(*this),
      heading_(*this),
      body_(*this),
      licence_memo_(*this),
      dest_box_(*this),
      dest_label_(*this, &dest_box_),
      browse_button_(*this, &dest_box_, /*flat=*/false),
      separator_(*this),
      first_button_(*this),
      second_button_(*this),
      zip_reader_(setup.file_system, application.ui()) {
  // The controls as they are before any page is laid out.
  SetCaption(std::string(captions::kWelcome));
  first_button_.SetBounds({0, 0, 137, 25});
  first_button_.SetText(std::string(captions::kNext));
  first_button_.SetOnClick([this] { ShowLicencePage(); });
  second_button_.SetBounds({0, 0, 137, 25});
  second_button_.SetText(std::string(captions::kCancel));
  second_button_.SetOnClick([this] { ConfirmExit(); });
  icon_.SetBounds({0, 0, 65, 49});
  icon_.SetPicture(kProductIcon);
  side_picture_.SetPicture(kSidePicture);
  separator_.SetHeight(1);
  licence_memo_.Hide();
  licence_memo_.SetLines(licence_);
  dest_box_.Hide();
  dest_box_.SetText(std::string(captions::kDestinationBox));
  dest_box_.SetHeight(57);
  dest_label_.SetText(setup.product.default_dest_dir);
  dest_label_.SetLeft(24);
  dest_label_.SetTop(24);
  browse_button_.SetBounds({184, 16, 73, 30});
  browse_button_.SetText(std::string(captions::kBrowse));
  browse_button_.SetOnClick([this] { Browse(); });
  on_close_query = [this] {
    ConfirmExit();
    return false;
  };

  // Later places are computed from earlier ones, so the order matters.
  dest_dir_ = dest_label_.Text();
  const platform::Extent screen = application.ScreenSize();
  SetTop(RoundHalfEven(screen.height, 2) - 180);
  SetLeft(RoundHalfEven(screen.width, 2) - 240);
  SetWidth(480);
  SetHeight(360);
  icon_.SetLeft(RoundHalfEven(Width(), 3));
  icon_.SetTop(RoundHalfEven(Height(), 15));
  heading_.SetLeft(icon_.Left() + icon_.Width() + 5);
  heading_.SetTop(RoundHalfEven(Height(), 15));
  body_.SetLeft(icon_.Left());
  body_.SetTop(RoundHalfEven(Height(), 6) + 10);
  heading_.SetText(texts_.welcome_heading);
  body_.SetText(texts_.welcome_body);
  body_.SetHeight(RoundHalfEven(Height(), 2) + 20);
  side_picture_.SetLeft(10);
  side_picture_.SetWidth(icon_.Left() - 10);
  side_picture_.SetTop(RoundHalfEven(Height(), 15));
  side_picture_.SetHeight(body_.Top() + body_.Height() - side_picture_.Top());
  separator_.SetLeft(20);
  separator_.SetTop(body_.Top() + body_.Height() + 10);
  separator_.SetWidth(Width() - 20);
  first_button_.SetLeft(body_.Left());
  first_button_.SetTop(separator_.Top() + 15);
  second_button_.SetLeft(first_button_.Left() + first_button_.Width());
  second_button_.SetTop(separator_.Top() + 15);
}

void WizardWindow::ShowLicencePage() {
  if (installing_) return;
  icon_.Hide();
  heading_.SetLeft(icon_.Left());
  heading_.SetText(texts_.licence_heading);
  licence_memo_.SetLeft(heading_.Left());
  // The body still has the welcome text's width and the height set for it.
  licence_memo_.SetWidth(body_.Width());
  licence_memo_.SetTop(body_.Top() - 10);
  licence_memo_.SetHeight(body_.Height() - 40);
  licence_memo_.ScrollToTop();
  licence_memo_.Show();
  body_.SetText(texts_.licence_question);
  body_.SetTop(licence_memo_.Top() + licence_memo_.Height() + 5);
  first_button_.SetText(std::string(captions::kYes));
  second_button_.SetText(std::string(captions::kNo));
  first_button_.SetOnClick([this] { ShowDestinationPage(); });
  SetCaption(std::string(captions::kLicence));
}

void WizardWindow::ShowDestinationPage() {
  if (installing_) return;
  heading_.SetText(texts_.destination_heading);
  body_.SetText(texts_.destination_body);
  licence_memo_.Hide();
  body_.SetTop(licence_memo_.Top());
  SetCaption(std::string(captions::kDestination));
  dest_box_.SetLeft(body_.Left());
  dest_box_.SetWidth(body_.Width());
  dest_box_.SetTop(body_.Top() + body_.Height() + 30);
  dest_box_.Show();
  second_button_.SetText(std::string(captions::kCancel));
  first_button_.SetOnClick([this] { Install(); });
}

void WizardWindow::Install() {
  if (installing_) return;
  InstallingState state(*this);
  installer_.Install(dest_dir_, gost_, zip_reader_, *this);
}

void WizardWindow::OfferFinish() {
  second_button_.SetText(std::string(captions::kFinish));
  second_button_.SetOnClick([this] { Finish(); });
}

void WizardWindow::ShowFinishedPage(const std::string& finished_text) {
  dest_box_.Hide();
  heading_.Hide();
  body_.SetText(finished_text);
  first_button_.Hide();
}

void WizardWindow::ConfirmExit() {
  if (installing_ || confirmation_ == nullptr) return;
  confirmation_->ShowModal();
}

void WizardWindow::Finish() {
  if (installing_) return;
  main_window_.Close();
}

void WizardWindow::Browse() {
  if (installing_) return;
  // The dialog starts on the current folder only when it exists.
  const std::string preselected =
      file_system_.FolderExists(dest_dir_) ? dest_dir_ : std::string();
  const std::optional<std::string> chosen = application().ui().FolderDialogAt(
      std::string(captions::kFolderDialog), preselected);
  // A folder the dialog could not turn into a path counts as no choice.
  if (!chosen || chosen->empty()) return;
  dest_dir_ = *chosen;
  if (dest_dir_.back() != '\\') dest_dir_ += '\\';
  // The label is never wider than it was: the path is shortened to fit.
  const int limit = dest_label_.Width();
  dest_label_.SetText(
      ShortenPath(dest_dir_, limit, [this](std::string_view line) {
        return application().TextWidth(dest_label_.font(), line);
      }));
}

}  // namespace wizard
