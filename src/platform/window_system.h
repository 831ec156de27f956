#pragma once

// What a backend of the window layer supplies: native windows, text metrics,
// the message loop and the error box. The portable code in forms.cc keeps
// the model (sizes, texts, visibility, modal bookkeeping) and tells a
// NativeWindow what changed; a backend calls back into the model (Click,
// Close, Activated) when its windows are used. Only the layer itself and its
// backends include this header.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/forms.h"
#include "platform/user_interface.h"

namespace platform {

enum class ControlKind {
  kLabel,
  kSpeedButton,
  kImage,
  kMemo,
  kGroupBox,
  kBevel
};

// One native window of a form or control. Every setter is told the model's new
// value after the model holds it, so a backend may also read the model back.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void SetBounds(const Bounds& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetText(const std::string& text) = 0;
  // Forms only: enabled state and background colour.
  virtual void SetEnabled(bool enabled) { (void)enabled; }
  virtual void SetColour(const Colour& colour) { (void)colour; }
  // Forms only: makes the form the active window; the backend reports the
  // activation through Form::Activated.
  virtual void Activate() {}
  // Images only: the picture or the box changed.
  virtual void SetPicture(const Picture& picture) { (void)picture; }
  // Memos only.
  virtual void ScrollToTop() {}
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The dialogs, cursor and ProcessMessages that belong to this system.
  virtual UserInterface& ui() = 0;

  // An application starts or ends using this system (one at a time).
  virtual void Attach(Application& application) = 0;
  virtual void Detach(Application& application) = 0;

  // A hidden top-level window for the form, owned by the application.
  virtual std::unique_ptr<NativeWindow> CreateForm(Form& form,
                                                   FrameStyle frame) = 0;
  // A hidden-until-shown child window in its parent control's window, or in
  // the form's client area when the control has no parent.
  virtual std::unique_ptr<NativeWindow> CreateControl(Control& control,
                                                      ControlKind kind) = 0;

  virtual Extent ScreenSize() = 0;
  // The outer size of a form with this frame minus its client area.
  virtual Extent FrameSize(FrameStyle frame) = 0;
  // One line's width and the line height in the font, in pixels.
  virtual int TextWidth(const FontSpec& font, std::string_view line) = 0;
  virtual int LineHeight(const FontSpec& font) = 0;

  // Dispatches messages until `done` says so; called by ShowModal with the
  // form already visible and the other forms disabled.
  virtual void RunModalLoop(Form& form, const std::function<bool()>& done) = 0;
  // The program's main loop, entered after the main form was shown; returns
  // the exit code once the application is terminated.
  virtual int RunMainLoop(Application& application) = 0;
  // The application was terminated: every loop is to return.
  virtual void Quit(int exit_code) = 0;

  // The error report: modal, owned by the application, error icon, one OK.
  virtual void ShowErrorBox(const std::string& caption,
                            const std::string& text) = 0;
};

}  // namespace platform
