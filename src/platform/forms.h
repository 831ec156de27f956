#pragma once

// The window layer: the application object, forms and the few controls the
// setup program shows. Texts are code page 1251 here and everywhere above
// this layer; a backend converts them where it meets the system (UTF-16 on
// Win32). Positions and sizes are pixels: a form's relative to the screen
// (outer size, frame and caption included), a control's relative to its
// parent's client area.
//
// The logic every backend shares (a label sizing itself, the picture shrink
// rule, modal bookkeeping) lives in this layer's portable code; a
// WindowSystem supplies the native windows, text metrics and message loop.
// The real one is Win32's; tests use a headless one (tests/fakes).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_interface.h"

namespace platform {

struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Bounds&) const = default;
};

struct Extent {
  int width = 0;
  int height = 0;
  bool operator==(const Extent&) const = default;
};

enum class SystemColour { kButtonFace, kWindowText, kInactiveCaptionText };

// An RGB value or one of the system's colours.
struct Colour {
  bool is_system = true;
  SystemColour system = SystemColour::kButtonFace;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  static constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Colour{false, SystemColour::kButtonFace, r, g, b};
  }
  static constexpr Colour System(SystemColour c) {
    return Colour{true, c, 0, 0, 0};
  }
  bool operator==(const Colour&) const = default;
};

// Every font is asked for in the Russian character set, so Cyrillic draws
// whatever the system's ANSI code page is.
struct FontSpec {
  std::string face = "MS Sans Serif";
  int height = 11;  // character height in pixels (8 points at 96 dpi)
  bool bold = false;
  bool italic = false;
  Colour colour = Colour::System(SystemColour::kWindowText);
  bool operator==(const FontSpec&) const = default;
};

// A picture of the program's resources, with its own size.
struct Picture {
  enum class Kind { kBitmap, kIcon };
  Kind kind = Kind::kBitmap;
  std::string resource;  // resource name
  Extent size;
};

// The picture shrink rule: a picture larger than its box in either direction
// is shrunk keeping its proportions (truncating), otherwise drawn at its own
// size. With aspect = width / height, a picture wider than high takes the box
// width and the height box width / aspect, unless that height is more than the
// box's: then the box height and the width box height x aspect; any other
// picture the other way round. The arithmetic is exact (no rounding error
// before the truncation); negative sizes count as 0.
Extent ShrinkToBox(Extent picture, Extent box);

// A text's lines: a carriage return, a line feed or the pair of them ends a
// line, so "a\r" has two lines, the second empty, and "" has one.
std::vector<std::string_view> SplitLines(std::string_view text);

using Action = std::function<void()>;

class Application;
class Form;
class WindowSystem;
class NativeWindow;

// A child window of a form: every control carries its text as a real window
// text, so a test driver or a screen reader can read it.
class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const Bounds& bounds() const { return bounds_; }
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  void SetBounds(const Bounds& bounds);
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  const std::string& Text() const { return text_; }
  // Setting the text the control already has changes nothing.
  void SetText(const std::string& text);

  Form& form() const { return form_; }
  Control* parent() const { return parent_; }

 protected:
  Control(Form& form, Control* parent);
  // Called after the text changed, before the native window hears of it.
  virtual void TextChanged() {}
  void Attach(std::unique_ptr<NativeWindow> native);

 public:
  // For the layer and its backends; null until the derived class attached
  // its window.
  NativeWindow* native() const { return native_.get(); }

 private:
  Form& form_;
  Control* parent_;
  Bounds bounds_;
  bool visible_ = true;
  std::string text_;
  std::unique_ptr<NativeWindow> native_;
};

// Sizes itself to its text: width = widest line, height = lines x the
// font's line height; a carriage return alone starts a line. Every text change
// sizes it again; a size set afterwards holds until the next text change.
// Transparent: drawn over its parent's background.
class Label : public Control {
 public:
  Label(Form& form, Control* parent = nullptr,
        const FontSpec& font = FontSpec{});
  const FontSpec& font() const { return font_; }

 protected:
  void TextChanged() override;

 private:
  FontSpec font_;
};

// Drawn by this layer; never takes the focus, has no keyboard shortcut and is
// never a default or cancel button. The click action can be rebound at any
// time.
class SpeedButton : public Control {
 public:
  SpeedButton(Form& form, Control* parent = nullptr, bool flat = true);
  bool flat() const { return flat_; }
  void SetOnClick(Action action) { on_click_ = std::move(action); }
  bool HasOnClick() const { return static_cast<bool>(on_click_); }
  // Runs the bound action as a press of the button does (the window system
  // calls it on a real click; headless tests call it directly). An exception
  // from the action goes to the application's error report. The action may
  // rebind the button while it runs. A hidden button or one on a disabled or
  // hidden form does not act, as a real one cannot be pressed then.
  void Click();

 private:
  bool flat_;
  Action on_click_;
};

// A picture drawn from the box's top-left corner: shrunk by ShrinkToBox when
// `shrink` is set and it is larger than the box, else at its own size.
class Image : public Control {
 public:
  Image(Form& form, Control* parent = nullptr, bool shrink = true);
  void SetPicture(const Picture& picture);
  const Picture& picture() const { return picture_; }
  // The size the picture is drawn at in the current box.
  Extent DrawnSize() const;

 private:
  bool shrink_;
  Picture picture_;
};

// Read-only, vertical scroll bar only, no word wrap, background the system
// colour for inactive caption text; can take the focus and scroll. Its text is
// its lines joined by carriage returns.
class Memo : public Control {
 public:
  explicit Memo(Form& form, Control* parent = nullptr);
  void SetLines(const std::vector<std::string>& lines);
  const std::vector<std::string>& Lines() const { return lines_; }
  // Shows the first line at the top.
  void ScrollToTop();

 private:
  std::vector<std::string> lines_;
};

// A group box: its text is the caption; controls created with it as their
// parent sit inside it.
class GroupBox : public Control {
 public:
  explicit GroupBox(Form& form, Control* parent = nullptr);
};

// A lowered line.
class Bevel : public Control {
 public:
  explicit Bevel(Form& form, Control* parent = nullptr);
};

enum class FrameStyle {
  kSingle,  // not resizable; system menu and close box, no minimise/maximise
  kDialog,  // dialog frame; close box only
};

// A top-level window, owned by the application (no taskbar button of its
// own). Created hidden; a derived class's constructor is its creation
// handler. The first form created is the main window.
class Form {
 public:
  Form(Application& application, FrameStyle frame);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  Application& application() const { return application_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  const Bounds& bounds() const { return bounds_; }
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  void SetBounds(const Bounds& bounds);
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  // Sets the outer size so that the client area has this size.
  void SetClientSize(Extent client);
  Extent ClientSize() const;

  const Colour& colour() const { return colour_; }
  void SetColour(const Colour& colour);

  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  bool Modal() const { return modal_; }

  // Shows the form normally.
  void Show();
  // Disables every other visible form of the program, shows this one and
  // runs a nested message loop until it is closed or the program is ending;
  // then enables the others again, gives the activation back to the form
  // that had it and hides this one. Returns at once when the program is
  // ending or the form is modal already.
  void ShowModal();
  // A close attempt (close box, system menu, Alt+F4, or the program's own):
  // the close-query handler may refuse; otherwise a modal form ends its loop
  // and the main form ends the program (no close query is asked on the way
  // out).
  void Close();

  // Answers a close attempt: false keeps the form open. An exception from it
  // is reported and keeps the form open.
  std::function<bool()> on_close_query;
  // The form became the active window of the program (not run again while
  // it stays the active one, nor while its own handler still runs).
  std::function<void()> on_activate;

  FrameStyle frame() const { return frame_; }

  // For the layer and its backends.
  NativeWindow& native() const { return *native_; }
  void SetVisibleState(bool visible) { visible_ = visible; }
  void SetEnabledState(bool enabled);
  // The backend's report that the form became the active window.
  void Activated();

 private:
  Application& application_;
  FrameStyle frame_;
  std::string caption_;
  Bounds bounds_;
  Colour colour_ = Colour::System(SystemColour::kButtonFace);
  bool visible_ = false;
  bool enabled_ = true;
  bool modal_ = false;
  bool close_requested_ = false;
  bool activating_ = false;
  std::unique_ptr<NativeWindow> native_;
};

// One per program. Its title is the program file's name by TitleFromPath.
class Application {
 public:
  Application(WindowSystem& system, const std::string& program_path,
              const std::string& icon_resource);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const std::string& Title() const { return title_; }
  WindowSystem& system() const { return system_; }
  UserInterface& ui() const;

  Form* MainForm() const { return main_form_; }
  const std::vector<Form*>& Forms() const { return forms_; }
  // The form that was last activated and is still visible, or null.
  Form* ActiveForm() const;

  // Shows the main form and dispatches messages until the program ends.
  // Returns the exit code (0 when the main form was closed).
  int Run();
  bool Terminated() const { return terminated_; }
  // Ends the program: every modal loop returns, no close query is asked.
  void Terminate();

  void ProcessMessages();
  void SetCursor(Cursor cursor);
  Extent ScreenSize() const;
  int TextWidth(const FontSpec& font, std::string_view line) const;
  int LineHeight(const FontSpec& font) const;

  // The error report: a modal box owned by the application, caption the
  // title, error icon, one OK; a full stop is appended when the message's
  // last character comes after "." in code order. The other forms are
  // disabled while it is up. Nothing is shown once the program is ending.
  void ShowError(const std::string& message);
  // Runs an event handler; an exception escaping it goes to ShowError and
  // the program carries on.
  void RunHandler(const Action& handler);

  const std::string& IconResource() const { return icon_resource_; }

  // For Form.
  void AddForm(Form& form);
  void RemoveForm(Form& form);
  void SetActiveForm(Form* form) { active_form_ = form; }

 private:
  // Disables every other visible, enabled form for its lifetime (a modal form
  // or box is up), then enables them again and activates the form that was
  // active before.
  class ModalScope;
  friend class Form;

  WindowSystem& system_;
  std::string title_;
  std::string icon_resource_;
  std::vector<Form*> forms_;
  Form* main_form_ = nullptr;
  Form* active_form_ = nullptr;
  bool terminated_ = false;
  std::vector<ModalScope*> modal_scopes_;
};

// The program file's own name without its folder, cut before the first full
// stop, every character after the first in lower case (code page 1251).
std::string TitleFromPath(const std::string& program_path);

// The message the error report shows.
std::string ErrorReportText(const std::string& message);

}  // namespace platform
