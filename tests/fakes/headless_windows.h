#pragma once

// A window system without windows, for native unit tests of the window layer
// and of the forms built on it. The model (platform::Form, Control and their
// getters) holds sizes, texts, visibility and enabled state; this double keeps
// what each native window was told, so a test also sees that a change reached
// the window.
//
// Text metric, fixed so layout arithmetic can be checked exactly:
// - every character (one code page 1251 byte, blanks included) is
//   CharWidth(font) = font.height * 6 / 11 pixels wide, truncated: 6 at the
//   default 11-pixel font, 34 at 64 pixels; bold and italic change nothing;
// - a line is LineHeight(font) = font.height + 2 pixels high: 13 at 11.
// Frames: a form's outer size is its client area plus 6 x 25 (3-pixel borders
// and a 19-pixel caption bar), whatever its frame style.
// Screen: `screen`, 1024 x 768 unless the test sets another.
//
// Modal loops are nested calls: ShowModal makes the form visible, disables
// the other visible forms, activates it and calls `on_modal` with it, in which
// the test clicks buttons (SpeedButton::Click) and closes forms
// (Form::Close), nested ShowModal calls included. ShowModal returns when the
// form was closed, the program was terminated or `on_modal` returned; with no
// hook it returns at once. Application::Run shows and activates the main form
// (its on_activate runs then, inside Run) and returns the exit code.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_user_interface.h"
#include "platform/forms.h"
#include "platform/window_system.h"

namespace testing_support {

// What one native window was last told.
struct HeadlessWindow {
  const platform::Form* form = nullptr;        // a form's window
  const platform::Control* control = nullptr;  // a control's window
  platform::ControlKind kind = platform::ControlKind::kLabel;  // controls
  platform::FrameStyle frame = platform::FrameStyle::kSingle;  // forms
  platform::Bounds bounds;
  bool visible = false;
  bool enabled = true;
  std::string text;
  platform::Colour colour =
      platform::Colour::System(platform::SystemColour::kButtonFace);
  std::optional<platform::Picture> picture;
  int scrolled_to_top = 0;
  int activations = 0;
};

class HeadlessWindowSystem : public platform::WindowSystem {
 public:
  struct ErrorReport {
    std::string caption;
    std::string text;
  };

  HeadlessWindowSystem();
  ~HeadlessWindowSystem() override;

  static int CharWidth(const platform::FontSpec& font);

  platform::Extent screen{1024, 768};
  // The dialogs, cursor and ProcessMessages of this system (Application::ui).
  FakeUserInterface user_interface;
  // Called inside every ShowModal; see above.
  std::function<void(platform::Form&)> on_modal;
  // Called while an error box is up (the other forms disabled).
  std::function<void(const ErrorReport&)> on_error_report;

  // Every error box shown, in order.
  std::vector<ErrorReport> error_reports;
  // Every form shown modally, in order of the ShowModal calls.
  std::vector<const platform::Form*> modal_forms;
  // Every activation a form reported, in order.
  std::vector<const platform::Form*> activations;
  // The code the program ended with, once it was terminated.
  std::optional<int> exit_code;

  // The window of a live form or control; null once it is destroyed.
  const HeadlessWindow* WindowOf(const platform::Form& form) const;
  const HeadlessWindow* WindowOf(const platform::Control& control) const;
  // Live windows, forms and controls alike.
  size_t WindowCount() const { return windows_.size(); }

  // platform::WindowSystem
  platform::UserInterface& ui() override { return user_interface; }
  void Attach(platform::Application& application) override;
  void Detach(platform::Application& application) override;
  std::unique_ptr<platform::NativeWindow> CreateForm(
      platform::Form& form, platform::FrameStyle frame) override;
  std::unique_ptr<platform::NativeWindow> CreateControl(
      platform::Control& control, platform::ControlKind kind) override;
  platform::Extent ScreenSize() override { return screen; }
  platform::Extent FrameSize(platform::FrameStyle frame) override;
  int TextWidth(const platform::FontSpec& font, std::string_view line) override;
  int LineHeight(const platform::FontSpec& font) override;
  void RunModalLoop(platform::Form& form,
                    const std::function<bool()>& done) override;
  int RunMainLoop(platform::Application& application) override;
  void Quit(int exit_code) override;
  void ShowErrorBox(const std::string& caption,
                    const std::string& text) override;

 private:
  class Native;
  friend class Native;

  platform::Application* application_ = nullptr;
  std::map<const void*, Native*> windows_;
};

}  // namespace testing_support
