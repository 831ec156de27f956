/*
 * A window system without real windows. Each form or control gets a Native object that records
 * every setter call in its HeadlessWindow. The Native registers itself in windows_ under the model
 * object's address for exactly its lifetime, so WindowOf returns null once it is destroyed.
 * Metrics are fixed formulas, and no loop waits: RunModalLoop calls on_modal at most once, and
 * RunMainLoop returns the stored exit code.
 */
#include "fakes/headless_windows.h"

#include <stdexcept>

namespace testing_support {

class HeadlessWindowSystem::Native : public platform::NativeWindow {
 public:
  Native(HeadlessWindowSystem& system, const void* key, platform::Form* form)
      : system_(system), key_(key), form_(form) {
    // Registering here and erasing in the destructor keep windows_ equal to the set of live
    // windows. A copy would erase the key while the original still lives, so copying is deleted.
    system_.windows_[key_] = this;
  }
  ~Native() override { system_.windows_.erase(key_); }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  HeadlessWindow window;

  void SetBounds(const platform::Bounds& bounds) override {
    window.bounds = bounds;
  }
  void SetVisible(bool visible) override { window.visible = visible; }
  void SetText(const std::string& text) override { window.text = text; }
  void SetEnabled(bool enabled) override { window.enabled = enabled; }
  void SetColour(const platform::Colour& colour) override {
    window.colour = colour;
  }
  void Activate() override {
    // Controls are created with a null form, so activating them does nothing.
    if (form_ == nullptr) return;
    ++window.activations;
    system_.activations.push_back(form_);
    form_->Activated();
  }
  void SetPicture(const platform::Picture& picture) override {
    window.picture = picture;
  }
  void ScrollToTop() override { ++window.scrolled_to_top; }

 private:
  HeadlessWindowSystem& system_;
  const void* key_;
  platform::Form* form_;
};

HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

int HeadlessWindowSystem::CharWidth(const platform::FontSpec& font) {
  return font.height * 6 / 11;
}

const HeadlessWindow* HeadlessWindowSystem::WindowOf(
    const platform::Form& form) const {
  const auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : &it->second->window;
}

const HeadlessWindow* HeadlessWindowSystem::WindowOf(
    const platform::Control& control) const {
  const auto it = windows_.find(&control);
  return it == windows_.end() ? nullptr : &it->second->window;
}

void HeadlessWindowSystem::Attach(platform::Application& application) {
  // Attaching a second application throws, and Detach with any other application leaves the
  // current one attached.
  if (application_ != nullptr) {
    throw std::logic_error("one application at a time");
  }
  application_ = &application;
}

void HeadlessWindowSystem::Detach(platform::Application& application) {
  if (application_ == &application) application_ = nullptr;
}

std::unique_ptr<platform::NativeWindow> HeadlessWindowSystem::CreateForm(
    platform::Form& form, platform::FrameStyle frame) {
  // The form's address is both the map key and the form that Activate notifies.
  auto native = std::make_unique<Native>(*this, &form, &form);
  native->window.form = &form;
  native->window.frame = frame;
  native->window.visible = form.Visible();
  return native;
}

std::unique_ptr<platform::NativeWindow> HeadlessWindowSystem::CreateControl(
    platform::Control& control, platform::ControlKind kind) {
  auto native = std::make_unique<Native>(*this, &control, nullptr);
  native->window.control = &control;
  native->window.kind = kind;
  native->window.bounds = control.bounds();
  native->window.visible = control.Visible();
  native->window.text = control.Text();
  return native;
}

platform::Extent HeadlessWindowSystem::FrameSize(platform::FrameStyle) {
  return {6, 25};
}

int HeadlessWindowSystem::TextWidth(const platform::FontSpec& font,
                                    std::string_view line) {
  // Width is the byte count times CharWidth: 5 bytes at height 11 give 5 * 6 = 30.
  return static_cast<int>(line.size()) * CharWidth(font);
}

int HeadlessWindowSystem::LineHeight(const platform::FontSpec& font) {
  return font.height + 2;
}

void HeadlessWindowSystem::RunModalLoop(platform::Form& form,
                                        const std::function<bool()>& done) {
  // Recorded before done is checked, so every ShowModal counts.
  modal_forms.push_back(&form);
  // A copy: the hook may replace itself for the nested loops it starts.
  const std::function<void(platform::Form&)> hook = on_modal;
  // The hook runs only when the form is not already done, and the loop returns after it.
  if (hook && !done()) hook(form);
}

int HeadlessWindowSystem::RunMainLoop(platform::Application&) {
  // With no Quit call, the result is 0.
  return exit_code.value_or(0);
}

void HeadlessWindowSystem::Quit(int code) { exit_code = code; }

void HeadlessWindowSystem::ShowErrorBox(const std::string& caption,
                                        const std::string& text) {
  error_reports.push_back({caption, text});
  // Copied before the call, as with on_modal; the hook receives the record just stored.
  const auto hook = on_error_report;
  if (hook) hook(error_reports.back());
}

}  // namespace testing_support
