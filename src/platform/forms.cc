// The window layer's model, shared by every backend: what a form or control
// holds, the label's sizing, the picture shrink rule and the modal
// bookkeeping. The backend is told of every change and reports clicks, close
// attempts and activations back.

#include "platform/forms.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "platform/window_system.h"

namespace platform {
namespace {

// The bounds with one side or size changed, for the single-value setters.
Bounds With(Bounds bounds, int Bounds::*field, int value) {
  // Bounds lists left, top, width and height in that order (as Label::TextChanged builds them);
  // the pointer to member picks one of them, so With({1, 2, 3, 4}, &Bounds::width, 9) gives {1, 2,
  // 9, 4}, which the setter then compares with the stored bounds.
  bounds.*field = value;
  return bounds;
}

// Code page 1251 lower case, as the system's own case mapping has it.
char LowerCase1251(char c) {
  const auto byte = static_cast<unsigned char>(c);
  unsigned char lower = byte;
  // ASCII capitals and bytes 0xC0 to 0xDF each lie 0x20 below their lower case, so 'T' (0x54)
  // becomes 't' (0x74); the capitals in 0x80 to 0xBF have no common offset and are paired one by
  // one in the switch.
  if (byte >= 'A' && byte <= 'Z') {
    lower = static_cast<unsigned char>(byte + 0x20);
  } else if (byte >= 0xC0 && byte <= 0xDF) {
    lower = static_cast<unsigned char>(byte + 0x20);
  } else {
    switch (byte) {
      case 0x80:
        lower = 0x90;
        break;  // Ђ
      case 0x81:
        lower = 0x83;
        break;  // Ѓ
      case 0x8A:
        lower = 0x9A;
        break;  // Љ
      case 0x8C:
        lower = 0x9C;
        break;  // Њ
      case 0x8D:
        lower = 0x9D;
        break;  // Ќ
      case 0x8E:
        lower = 0x9E;
        break;  // Ћ
      case 0x8F:
        lower = 0x9F;
        break;  // Џ
      case 0xA1:
        lower = 0xA2;
        break;  // Ў
      case 0xA3:
        lower = 0xBC;
        break;  // Ј
      case 0xA5:
        lower = 0xB4;
        break;  // Ґ
      case 0xA8:
        lower = 0xB8;
        break;  // Ё
      case 0xAA:
        lower = 0xBA;
        break;  // Є
      case 0xAF:
        lower = 0xBF;
        break;  // Ї
      case 0xB2:
        lower = 0xB3;
        break;  // І
      case 0xBD:
        lower = 0xBE;
        break;  // Ѕ
      default:
        break;
    }
  }
  // Any byte not named above, including lower case letters, digits and punctuation, comes back
  // unchanged.
  return static_cast<char>(lower);
}

// Keeps sizes from going negative, both for extents handed in and for a client size smaller than
// the frame.
int NonNegative(int value) { return value < 0 ? 0 : value; }

// value * multiplier / divisor, truncated, without overflow (all >= 0,
// divisor > 0).
int ScaleDown(int value, int multiplier, int divisor) {
  // The product is taken in 64 bits, since two ints near 50000 multiplied would overflow int
  // before the division.
  return static_cast<int>(static_cast<int64_t>(value) * multiplier / divisor);
}

}  // namespace

// A picture that fits is returned at its own size and is never enlarged; negative sides count as
// zero.
Extent ShrinkToBox(Extent picture, Extent box) {
  const int pw = NonNegative(picture.width);
  const int ph = NonNegative(picture.height);
  const int bw = NonNegative(box.width);
  const int bh = NonNegative(box.height);
  if (pw <= bw && ph <= bh) return {pw, ph};
  // aspect = pw / ph; box width / aspect = bw * ph / pw and box height *
  // aspect = bh * pw / ph, truncated. A divisor of 0 cannot be reached: a
  // picture wider than high has pw > 0, and in the other branch ph > 0 since
  // it does not fit (so ph > bh >= 0 or pw > bw >= 0 with pw <= ph).
  if (pw > ph) {
    // Wider than high: fill the box's width first. Picture 400x200 in box 100x100 gives {100,
    // 100*200/400 = 50}; in box 100x30 the height 50 is too big, so it becomes {30*400/200 = 60,
    // 30}.
    Extent size{bw, ScaleDown(bw, ph, pw)};
    if (size.height > bh) size = {ScaleDown(bh, pw, ph), bh};
    return size;
  }
  // Higher than wide, or square: fill the height first. Picture 200x400 in box 100x100 gives
  // {100*200/400 = 50, 100}.
  Extent size{ScaleDown(bh, pw, ph), bh};
  if (size.width > bw) size = {bw, ScaleDown(bw, ph, pw)};
  return size;
}

// "\r\n" counts as one break and a lone '\r' or '\n' as one each, so "a\r\nb\n" gives "a", "b" and
// an empty last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // Steps over the '\n' of a "\r\n" pair, which would otherwise end a second, empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  // The rest after the last break is always added, so there is one more line than breaks, and
  // empty text gives one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

// "C:\TOOLS\SETUP.EXE" gives "Setup": the text after the last '\', '/' or ':', cut at its first
// '.', with every character but the first lowered.
std::string TitleFromPath(const std::string& program_path) {
  const size_t folder_end = program_path.find_last_of("\\/:");
  std::string name = folder_end == std::string::npos
                         ? program_path
                         : program_path.substr(folder_end + 1);
  // With no '.', find returns npos and substr keeps the whole name.
  name = name.substr(0, name.find('.'));
  for (size_t i = 1; i < name.size(); ++i) name[i] = LowerCase1251(name[i]);
  return name;
}

// A dot is added unless the last byte is '.' or lies below it: "Disk full" becomes "Disk full.",
// while "Done!" stays as is, since '!' is below '.'. Bytes from 0x80 up count as high through the
// unsigned compare, so Cyrillic endings get the dot. Empty text stays empty.
std::string ErrorReportText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) >
                              static_cast<unsigned char>('.')) {
    return message + ".";
  }
  return message;
}

// ---------------------------------------------------------------- Control

Control::Control(Form& form, Control* parent) : form_(form), parent_(parent) {}

Control::~Control() = default;

// The control owns its native window; until one is attached the setters change only the model.
void Control::Attach(std::unique_ptr<NativeWindow> native) {
  native_ = std::move(native);
}

void Control::SetBounds(const Bounds& bounds) {
  // Equal bounds send nothing to the backend, so setting the same value again costs no native
  // call.
  if (bounds == bounds_) return;
  bounds_ = bounds;
  if (native_) native_->SetBounds(bounds_);
}

void Control::SetLeft(int left) {
  // Each single-side setter goes through SetBounds, so it gets the same equality check and backend
  // update.
  SetBounds(With(bounds_, &Bounds::left, left));
}

void Control::SetTop(int top) { SetBounds(With(bounds_, &Bounds::top, top)); }

void Control::SetWidth(int width) {
  SetBounds(With(bounds_, &Bounds::width, width));
}

void Control::SetHeight(int height) {
  SetBounds(With(bounds_, &Bounds::height, height));
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (native_) native_->SetVisible(visible_);
}

// TextChanged runs before the native window gets the text, so a Label's new size reaches the
// backend before its new text does.
void Control::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
  if (native_) native_->SetText(text_);
}

// ------------------------------------------------------------------ Label

Label::Label(Form& form, Control* parent, const FontSpec& font)
    : Control(form, parent), font_(font) {
  // The native control is attached before the first sizing, so that sizing reaches it too; an
  // empty text still gets one line's height.
  Attach(form.application().system().CreateControl(*this, ControlKind::kLabel));
  TextChanged();
}

void Label::TextChanged() {
  const Application& application = form().application();
  int width = 0;
  const std::vector<std::string_view> lines = SplitLines(Text());
  for (std::string_view line : lines) {
    // Width is the widest line's; height is line count times line height, so "ab\ncdef" is two
    // lines tall.
    width = std::max(width, application.TextWidth(font_, line));
  }
  const int height =
      static_cast<int>(lines.size()) * application.LineHeight(font_);
  // Position is kept, but any width or height set earlier is overwritten on every text change.
  SetBounds({Left(), Top(), width, height});
}

// ------------------------------------------------------------ SpeedButton

SpeedButton::SpeedButton(Form& form, Control* parent, bool flat)
    : Control(form, parent), flat_(flat) {
  Attach(form.application().system().CreateControl(*this,
                                                   ControlKind::kSpeedButton));
}

void SpeedButton::Click() {
  // Clicks do nothing while the button, its form or any parent is hidden, or while the form is
  // disabled, as it is under another form's modal scope.
  if (!Visible() || !form().Visible() || !form().Enabled()) return;
  for (const Control* p = parent(); p != nullptr; p = p->parent()) {
    if (!p->Visible()) return;
  }
  // A copy: the action may rebind the button, which would otherwise destroy
  // the function while it runs.
  const Action action = on_click_;
  // RunHandler catches what the action throws and shows it as an error box.
  if (action) form().application().RunHandler(action);
}

// ------------------------------------------------------------------ Image

Image::Image(Form& form, Control* parent, bool shrink)
    : Control(form, parent), shrink_(shrink) {
  Attach(form.application().system().CreateControl(*this, ControlKind::kImage));
}

void Image::SetPicture(const Picture& picture) {
  picture_ = picture;
  if (native()) native()->SetPicture(picture_);
}

Extent Image::DrawnSize() const {
  // Without shrinking the picture's own size is drawn; with it, the size fitted into the control's
  // current width and height.
  if (!shrink_) return picture_.size;
  return ShrinkToBox(picture_.size, {Width(), Height()});
}

// ------------------------------------------------------------------- Memo

Memo::Memo(Form& form, Control* parent) : Control(form, parent) {
  Attach(form.application().system().CreateControl(*this, ControlKind::kMemo));
}

// Lines are joined by a single '\r', which SplitLines reads as a break; no separator follows the
// last line.
void Memo::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\r';
    text += lines[i];
  }
  SetText(text);
  lines_ = lines;
}

void Memo::ScrollToTop() {
  if (native()) native()->ScrollToTop();
}

// --------------------------------------------------------- GroupBox, Bevel

GroupBox::GroupBox(Form& form, Control* parent) : Control(form, parent) {
  Attach(
      form.application().system().CreateControl(*this, ControlKind::kGroupBox));
}

Bevel::Bevel(Form& form, Control* parent) : Control(form, parent) {
  Attach(form.application().system().CreateControl(*this, ControlKind::kBevel));
}

// ------------------------------------------------------------ ProgressBar

ProgressBar::ProgressBar(Form& form, Control* parent) : Control(form, parent) {
  Attach(form.application().system().CreateControl(*this,
                                                   ControlKind::kProgressBar));
}

void ProgressBar::SetPosition(int percent) {
  // Clamped before the comparison, so 150 and 100 count as the same position, as do -5 and 0.
  percent = std::clamp(percent, 0, 100);
  if (percent == position_) return;
  position_ = percent;
  if (native()) native()->SetPosition(position_);
}

// ------------------------------------------------------------------- Form

Form::Form(Application& application, FrameStyle frame)
    : application_(application), frame_(frame) {
  // The native form exists before the form is registered; the first form registered becomes the
  // main form.
  native_ = application.system().CreateForm(*this, frame);
  application.AddForm(*this);
}

Form::~Form() {
  // Unregistered first, so open modal scopes forget this form before its native window goes.
  application_.RemoveForm(*this);
  native_.reset();
}

void Form::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  native_->SetText(caption_);
}

void Form::SetBounds(const Bounds& bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  native_->SetBounds(bounds_);
}

void Form::SetLeft(int left) { SetBounds(With(bounds_, &Bounds::left, left)); }

void Form::SetTop(int top) { SetBounds(With(bounds_, &Bounds::top, top)); }

void Form::SetWidth(int width) {
  SetBounds(With(bounds_, &Bounds::width, width));
}

void Form::SetHeight(int height) {
  SetBounds(With(bounds_, &Bounds::height, height));
}

// Frame size comes from the system for this frame style: client 300x200 with a frame of 8x30 gives
// bounds 308x230.
void Form::SetClientSize(Extent client) {
  const Extent frame = application_.system().FrameSize(frame_);
  SetBounds({bounds_.left, bounds_.top, client.width + frame.width,
             client.height + frame.height});
}

Extent Form::ClientSize() const {
  const Extent frame = application_.system().FrameSize(frame_);
  return {NonNegative(bounds_.width - frame.width),
          NonNegative(bounds_.height - frame.height)};
}

void Form::SetColour(const Colour& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  native_->SetColour(colour_);
}

void Form::SetEnabledState(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  native_->SetEnabled(enabled_);
}

void Form::Show() {
  // After Terminate nothing is shown. A disabled form, as under a modal scope, becomes visible
  // without being activated.
  if (application_.Terminated()) return;
  if (!visible_) {
    visible_ = true;
    native_->SetVisible(true);
  }
  if (enabled_) native_->Activate();
}

void Form::Activated() {
  // activating_ keeps a second activation from running while the handler runs; the form is made
  // active first, so an activation of the already active form skips the handler.
  if (application_.Terminated() || activating_) return;
  if (application_.ActiveForm() == this) return;
  application_.SetActiveForm(this);
  // A copy, so the handler may replace on_activate while it runs.
  const std::function<void()> handler = on_activate;
  if (!handler) return;
  activating_ = true;
  application_.RunHandler(handler);
  activating_ = false;
}

class Application::ModalScope {
 public:
  // Disables every visible, enabled form but `keep` and lists them to enable again; remembers the
  // active form and registers with the application so RemoveForm can reach it.
  ModalScope(Application& application, const Form* keep)
      : application_(application), previous_(application.ActiveForm()) {
    for (Form* form : application.forms_) {
      if (form != keep && form->Visible() && form->Enabled()) {
        form->SetEnabledState(false);
        disabled_.push_back(form);
      }
    }
    application.modal_scopes_.push_back(this);
  }
  ~ModalScope() {
    // Leaves the list first, so forms destroyed from here on are not reported to a finished scope.
    std::erase(application_.modal_scopes_, this);
    for (Form* form : disabled_) form->SetEnabledState(true);
    if (!application_.Terminated() && previous_ != nullptr &&
        previous_->Visible() && previous_->Enabled()) {
      // The form that was active before gets the activation back before the
      // modal one disappears, so the system does not hand it to another
      // program's window meanwhile.
      previous_->native().Activate();
    }
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

  // A form destroyed while the scope is open is forgotten.
  void Forget(const Form* form) {
    // Dropping the form keeps the destructor from enabling or activating a destroyed one.
    std::erase(disabled_, form);
    if (previous_ == form) previous_ = nullptr;
  }

 private:
  Application& application_;
  Form* previous_;
  std::vector<Form*> disabled_;
};

void Form::ShowModal() {
  // A form already inside its modal loop is not entered again.
  if (application_.Terminated() || modal_) return;
  // Hides the form once the loop is over, however it ends; declared before
  // the scope, so the other forms are enabled (and the previous one active)
  // before this one disappears.
  class ModalEnd {
   public:
    explicit ModalEnd(Form& form) : form_(form) {
      form_.modal_ = true;
      // Cleared so a close asked for earlier does not end the new loop at once.
      form_.close_requested_ = false;
    }
    ~ModalEnd() {
      form_.modal_ = false;
      form_.close_requested_ = false;
      if (form_.visible_) {
        form_.visible_ = false;
        form_.native_->SetVisible(false);
      }
      Application& application = form_.application_;
      // The application is left with no active form rather than a hidden one.
      if (application.ActiveForm() == &form_)
        application.SetActiveForm(nullptr);
    }
    ModalEnd(const ModalEnd&) = delete;
    ModalEnd& operator=(const ModalEnd&) = delete;

   private:
    Form& form_;
  };
  // Destroyed in reverse order: the scope first (others enabled, previous form active), then `end`
  // hides this form.
  ModalEnd end(*this);
  Application::ModalScope scope(application_, this);
  if (!visible_) {
    visible_ = true;
    native_->SetVisible(true);
  }
  // Enabled explicitly, since an outer modal scope may have disabled this form before this scope
  // kept it.
  SetEnabledState(true);
  native_->Activate();
  // Returns once Close sets close_requested_ or the application terminates; the loop checks the
  // predicate.
  application_.system().RunModalLoop(
      *this, [this] { return close_requested_ || application_.Terminated(); });
}

void Form::Close() {
  if (application_.Terminated()) return;
  // Copied so the query may replace itself. If it throws, RunHandler shows the error and may_close
  // stays false, so the form stays.
  const std::function<bool()> query = on_close_query;
  if (query) {
    bool may_close = false;
    application_.RunHandler([&] { may_close = query(); });
    if (!may_close || application_.Terminated()) return;
  }
  // Closing the main form ends the program, a modal form ends its loop, and any other form is
  // hidden.
  if (application_.MainForm() == this) {
    application_.Terminate();
  } else if (modal_) {
    close_requested_ = true;
  } else if (visible_) {
    visible_ = false;
    native_->SetVisible(false);
    if (application_.ActiveForm() == this) application_.SetActiveForm(nullptr);
  }
}

// ------------------------------------------------------------ Application

Application::Application(WindowSystem& system, const std::string& program_path,
                         const std::string& icon_resource)
    : system_(system),
      title_(TitleFromPath(program_path)),
      icon_resource_(icon_resource) {
  system_.Attach(*this);
}

Application::~Application() { system_.Detach(*this); }

UserInterface& Application::ui() const { return system_.ui(); }

Form* Application::ActiveForm() const {
  // A hidden active form is reported as none.
  if (active_form_ != nullptr && !active_form_->Visible()) return nullptr;
  return active_form_;
}

int Application::Run() {
  // Without a main form, or after Terminate, returns 0 without running a loop.
  if (main_form_ == nullptr || terminated_) return 0;
  main_form_->Show();
  return system_.RunMainLoop(*this);
}

void Application::Terminate() {
  // A second call does nothing, so Quit is asked for only once.
  if (terminated_) return;
  terminated_ = true;
  // Every window disappears at once; the loops unwind afterwards.
  for (Form* form : forms_) {
    if (form->Visible()) {
      // Both the model's flag and the native window are cleared, so Visible() agrees with the
      // screen while the loops unwind.
      form->SetVisibleState(false);
      form->native().SetVisible(false);
    }
  }
  active_form_ = nullptr;
  system_.Quit(0);
}

void Application::ProcessMessages() { system_.ui().ProcessMessages(); }

void Application::SetCursor(Cursor cursor) { system_.ui().SetCursor(cursor); }

Extent Application::ScreenSize() const { return system_.ScreenSize(); }

int Application::TextWidth(const FontSpec& font, std::string_view line) const {
  return system_.TextWidth(font, line);
}

int Application::LineHeight(const FontSpec& font) const {
  return system_.LineHeight(font);
}

void Application::ShowError(const std::string& message) {
  // A program that is ending shows nothing more.
  if (terminated_) return;
  // keep is nullptr, so every visible, enabled form is disabled while the box shows, then enabled
  // again with the previous form active.
  ModalScope scope(*this, nullptr);
  system_.ShowErrorBox(title_, ErrorReportText(message));
}

void Application::RunHandler(const Action& handler) {
  if (!handler) return;
  try {
    // A std::exception shows its message; anything else shows "Unknown error". After Terminate,
    // ShowError shows nothing.
    handler();
  } catch (const std::exception& error) {
    ShowError(error.what());
  } catch (...) {
    ShowError("Unknown error");
  }
}

void Application::AddForm(Form& form) {
  forms_.push_back(&form);
  // The first form added becomes the main form; later ones never replace it.
  if (main_form_ == nullptr) main_form_ = &form;
}

void Application::RemoveForm(Form& form) {
  std::erase(forms_, &form);
  for (ModalScope* scope : modal_scopes_) scope->Forget(&form);
  // With the main form destroyed, Run returns 0 without a loop.
  if (main_form_ == &form) main_form_ = nullptr;
  if (active_form_ == &form) active_form_ = nullptr;
}

}  // namespace platform
