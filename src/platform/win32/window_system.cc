// The window layer on Win32, through the wide-character API: texts are 1251
// in the model and UTF-16 here, and every font is asked for in the Russian
// character set, so Cyrillic draws whatever the system's ANSI code page is.
//
// Windows: one hidden-looking application window (zero size, but shown, as a
// window must be to have a taskbar button) carries the title and the icon;
// every form is a top-level window owned by it, so no form has a taskbar
// button of its own. Labels, speed buttons, images and bevels are child
// windows of our own classes that draw themselves (into a memory bitmap,
// then in one copy: no flicker); the memo is an EDIT and the group box a
// BUTTON, subclassed so that they too report their destruction.
//
// For test drivers and screen readers, the window classes are
// PlatformApplication, PlatformForm, PlatformLabel, PlatformSpeedButton,
// PlatformImage, PlatformBevel, EDIT (memo) and BUTTON (group box); every one
// carries its text. A speed button acts on WM_LBUTTONDOWN then WM_LBUTTONUP
// inside it (real or posted), unless its form is disabled or hidden.

#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/win32/win32_internal.h"
#include "platform/window_system.h"

namespace platform {
namespace {

using win32::Wide;

constexpr wchar_t kApplicationClass[] = L"PlatformApplication";
constexpr wchar_t kFormClass[] = L"PlatformForm";
constexpr wchar_t kLabelClass[] = L"PlatformLabel";
constexpr wchar_t kSpeedButtonClass[] = L"PlatformSpeedButton";
constexpr wchar_t kImageClass[] = L"PlatformImage";
constexpr wchar_t kBevelClass[] = L"PlatformBevel";

// ------------------------------------------------------------ RAII handles

template <typename Handle, auto Release>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle{}; }
  void reset(Handle handle = {}) {
    if (handle_ != Handle{}) Release(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_{};
};

void DeleteGdiObject(HGDIOBJ object) { ::DeleteObject(object); }
void DestroyIconHandle(HICON icon) { ::DestroyIcon(icon); }
void DeleteDcHandle(HDC dc) { ::DeleteDC(dc); }
void DestroyWindowHandle(HWND window) { ::DestroyWindow(window); }

using Font = Owned<HFONT, DeleteGdiObject>;
using Brush = Owned<HBRUSH, DeleteGdiObject>;
using Bitmap = Owned<HBITMAP, DeleteGdiObject>;
using Icon = Owned<HICON, DestroyIconHandle>;
using MemoryDc = Owned<HDC, DeleteDcHandle>;
using TopWindow = Owned<HWND, DestroyWindowHandle>;

// Selects an object into a device context for its lifetime.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~Selected() { ::SelectObject(dc_, previous_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// BeginPaint / EndPaint, drawing into a memory bitmap of the client size
// that is copied to the window in one go at the end.
class BufferedPaint {
 public:
  explicit BufferedPaint(HWND window) : window_(window) {
    target_ = ::BeginPaint(window_, &paint_);
    ::GetClientRect(window_, &client_);
    const int width = std::max<int>(1, client_.right);
    const int height = std::max<int>(1, client_.bottom);
    memory_.reset(::CreateCompatibleDC(target_));
    bitmap_.reset(::CreateCompatibleBitmap(target_, width, height));
    if (memory_ && bitmap_) {
      selected_ = std::make_unique<Selected>(memory_.get(), bitmap_.get());
    }
  }
  ~BufferedPaint() {
    if (selected_) {
      ::BitBlt(target_, 0, 0, client_.right, client_.bottom, memory_.get(), 0,
               0, SRCCOPY);
    }
    selected_.reset();
    bitmap_.reset();
    memory_.reset();
    ::EndPaint(window_, &paint_);
  }
  BufferedPaint(const BufferedPaint&) = delete;
  BufferedPaint& operator=(const BufferedPaint&) = delete;

  // Where to draw: the memory bitmap, or the window itself when no bitmap
  // could be made.
  HDC dc() const { return selected_ ? memory_.get() : target_; }
  const RECT& client() const { return client_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC target_ = nullptr;
  RECT client_{};
  MemoryDc memory_;
  Bitmap bitmap_;
  std::unique_ptr<Selected> selected_;
};

COLORREF ToColorRef(const Colour& colour) {
  if (!colour.is_system) return RGB(colour.red, colour.green, colour.blue);
  switch (colour.system) {
    case SystemColour::kButtonFace:
      return ::GetSysColor(COLOR_BTNFACE);
    case SystemColour::kWindowText:
      return ::GetSysColor(COLOR_WINDOWTEXT);
    case SystemColour::kInactiveCaptionText:
      return ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
  }
  return ::GetSysColor(COLOR_BTNFACE);
}

int SystemColourIndex(SystemColour colour) {
  switch (colour) {
    case SystemColour::kButtonFace:
      return COLOR_BTNFACE;
    case SystemColour::kWindowText:
      return COLOR_WINDOWTEXT;
    case SystemColour::kInactiveCaptionText:
      return COLOR_INACTIVECAPTIONTEXT;
  }
  return COLOR_BTNFACE;
}

// A colour's brush: the system's own for a system colour (never deleted),
// one of ours for an RGB value.
class ColourBrush {
 public:
  explicit ColourBrush(const Colour& colour) { Set(colour); }
  void Set(const Colour& colour) {
    colour_ = colour;
    owned_.reset();
    if (!colour.is_system) owned_.reset(::CreateSolidBrush(ToColorRef(colour)));
  }
  HBRUSH get() const {
    return colour_.is_system
               ? ::GetSysColorBrush(SystemColourIndex(colour_.system))
               : owned_.get();
  }
  COLORREF colour() const { return ToColorRef(colour_); }

 private:
  Colour colour_;
  Brush owned_;
};

DWORD FormStyle(FrameStyle frame) {
  // Neither frame can be resized, minimised or maximised.
  (void)frame;
  return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN |
         WS_CLIPSIBLINGS;
}

DWORD FormExStyle(FrameStyle frame) {
  // A dialog frame has no icon in its caption: close box only.
  return frame == FrameStyle::kDialog ? WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE
                                      : 0;
}

std::wstring WindowText(std::string_view text) { return Wide(text); }

// The memo's EDIT breaks lines at CR LF only.
std::wstring EditText(std::string_view text) {
  std::wstring wide;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wide += L"\r\n";
    wide += Wide(lines[i]);
  }
  return wide;
}

class Win32WindowSystem;

// ------------------------------------------------------------ base window

// The state every native window of ours shares: the handle, cleared when
// the system destroys the window (a parent's destruction takes its children
// along), and the window procedure that finds this object again.
class Win32Window : public NativeWindow {
 public:
  explicit Win32Window(Win32WindowSystem& system) : system_(system) {}
  ~Win32Window() override {
    if (hwnd_ != nullptr) {
      // The derived part is gone: the window's last messages go to the
      // system's procedures only.
      if (previous_procedure_ != nullptr) {
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(previous_procedure_));
      }
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      ::DestroyWindow(hwnd_);
    }
  }
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  HWND hwnd() const { return hwnd_; }

  static Win32Window* From(HWND window) {
    return reinterpret_cast<Win32Window*>(
        ::GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  // The procedure of our own classes: the object comes with WM_NCCREATE.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      auto* self = static_cast<Win32Window*>(create->lpCreateParams);
      self->hwnd_ = window;
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(self));
    }
    Win32Window* self = From(window);
    if (self == nullptr)
      return ::DefWindowProcW(window, message, wparam, lparam);
    return self->Dispatch(message, wparam, lparam);
  }

  // The procedure put on system classes (EDIT, BUTTON).
  static LRESULT CALLBACK SubclassProcedure(HWND window, UINT message,
                                            WPARAM wparam, LPARAM lparam) {
    Win32Window* self = From(window);
    if (self == nullptr || self->previous_procedure_ == nullptr) {
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    return self->Dispatch(message, wparam, lparam);
  }

  void Subclass(HWND window) {
    hwnd_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(this));
    previous_procedure_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure)));
  }

 protected:
  // Exceptions never cross the system's frames: event handlers are run
  // through Application::RunHandler, and anything else ends here.
  LRESULT Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
    HWND window = hwnd_;
    WNDPROC previous = previous_procedure_;
    if (message == WM_NCDESTROY) {
      hwnd_ = nullptr;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (previous != nullptr) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(previous));
      }
      return Default(window, previous, message, wparam, lparam);
    }
    try {
      LRESULT result = 0;
      if (Handle(message, wparam, lparam, result)) return result;
    } catch (...) {
    }
    return Default(window, previous, message, wparam, lparam);
  }

  static LRESULT Default(HWND window, WNDPROC previous, UINT message,
                         WPARAM wparam, LPARAM lparam) {
    return previous != nullptr
               ? ::CallWindowProcW(previous, window, message, wparam, lparam)
               : ::DefWindowProcW(window, message, wparam, lparam);
  }

  // True when handled, with the result set.
  virtual bool Handle(UINT message, WPARAM wparam, LPARAM lparam,
                      LRESULT& result) = 0;

  static bool SetCursorFor(UINT message, LRESULT& result) {
    if (message != WM_SETCURSOR) return false;
    ::SetCursor(::LoadCursorW(
        nullptr,
        win32::ScreenCursor() == Cursor::kHourglass ? IDC_WAIT : IDC_ARROW));
    result = TRUE;
    return true;
  }

  Win32WindowSystem& system_;
  HWND hwnd_ = nullptr;
  WNDPROC previous_procedure_ = nullptr;
};

// ------------------------------------------------------------ window system

class Win32WindowSystem : public WindowSystem {
 public:
  Win32WindowSystem();
  ~Win32WindowSystem() override;

  UserInterface& ui() override { return SystemUserInterface(); }
  void Attach(Application& application) override;
  void Detach(Application& application) override;
  std::unique_ptr<NativeWindow> CreateForm(Form& form,
                                           FrameStyle frame) override;
  std::unique_ptr<NativeWindow> CreateControl(Control& control,
                                              ControlKind kind) override;
  Extent ScreenSize() override {
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  Extent FrameSize(FrameStyle frame) override;
  int TextWidth(const FontSpec& font, std::string_view line) override;
  int LineHeight(const FontSpec& font) override;
  void RunModalLoop(Form& form, const std::function<bool()>& done) override;
  int RunMainLoop(Application& application) override;
  void Quit(int exit_code) override;
  void ShowErrorBox(const std::string& caption,
                    const std::string& text) override;

  HINSTANCE instance() const { return instance_; }
  HWND application_window() const { return application_window_.get(); }
  Application* application() const { return application_; }
  HICON small_icon() const { return small_icon_.get(); }
  // Fonts live as long as the system: a program uses a handful.
  HFONT FontFor(const FontSpec& spec);
  HFONT DefaultFont() { return FontFor(FontSpec{}); }
  void ShowApplicationWindow(bool show);

 private:
  static LRESULT CALLBACK ApplicationProcedure(HWND window, UINT message,
                                               WPARAM wparam, LPARAM lparam);
  // Dispatches one message; false once WM_QUIT arrived.
  bool DispatchOne();
  void LoadCyrillicSansSerif();

  HINSTANCE instance_;
  bool com_initialised_ = false;
  // comctl32, loaded from the system folder for the progress bar's class.
  HMODULE common_controls_ = nullptr;
  Application* application_ = nullptr;
  TopWindow application_window_;
  Icon big_icon_;
  Icon small_icon_;
  std::vector<std::pair<FontSpec, Font>> fonts_;
  MemoryDc measure_dc_;
  std::wstring private_font_;
  int exit_code_ = 0;
};

// ------------------------------------------------------------------- forms

class FormWindow : public Win32Window {
 public:
  FormWindow(Win32WindowSystem& system, Form& form, FrameStyle frame)
      : Win32Window(system), form_(form), background_(form.colour()) {
    ::CreateWindowExW(FormExStyle(frame), kFormClass, L"", FormStyle(frame), 0,
                      0, 0, 0, system.application_window(), nullptr,
                      system.instance(), static_cast<Win32Window*>(this));
    if (hwnd_ == nullptr) throw Exception("Cannot create window");
    if (frame == FrameStyle::kSingle && system.small_icon() != nullptr) {
      ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(system.small_icon()));
    }
    if (HMENU menu = ::GetSystemMenu(hwnd_, FALSE)) {
      // Nothing here can be sized, minimised or maximised.
      for (UINT item : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE}) {
        ::DeleteMenu(menu, item, MF_BYCOMMAND);
      }
    }
  }

  void SetBounds(const Bounds& b) override {
    ::SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetVisible(bool visible) override {
    if (visible && system_.application()->MainForm() == &form_) {
      system_.ShowApplicationWindow(true);
    }
    ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    if (!visible && system_.application()->MainForm() == &form_) {
      system_.ShowApplicationWindow(false);
    }
  }
  void SetText(const std::string& text) override {
    ::SetWindowTextW(hwnd_, WindowText(text).c_str());
  }
  void SetEnabled(bool enabled) override {
    ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  }
  void SetColour(const Colour& colour) override {
    background_.Set(colour);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void Activate() override {
    if (::GetActiveWindow() == hwnd_) {
      form_.Activated();
    } else {
      ::SetForegroundWindow(hwnd_);
      ::SetActiveWindow(hwnd_);
    }
  }

  const ColourBrush& background() const { return background_; }

 protected:
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam,
              LRESULT& result) override {
    switch (message) {
      case WM_CLOSE:
        form_.Close();
        return true;
      case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) form_.Activated();
        return false;
      case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(hwnd_, &client);
        ::FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
        result = 1;
        return true;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORBTN:
        return ControlColour(reinterpret_cast<HDC>(wparam),
                             reinterpret_cast<HWND>(lparam), result);
      default:
        return SetCursorFor(message, result);
    }
  }

 private:
  bool ControlColour(HDC dc, HWND child, LRESULT& result);

  Form& form_;
  ColourBrush background_;
};

// --------------------------------------------------------------- controls

class ControlWindow : public Win32Window {
 public:
  ControlWindow(Win32WindowSystem& system, Control& control, ControlKind kind)
      : Win32Window(system), control_(control), kind_(kind) {
    HWND parent =
        control.parent() != nullptr
            ? static_cast<Win32Window*>(control.parent()->native())->hwnd()
            : static_cast<Win32Window&>(control.form().native()).hwnd();
    const Bounds& b = control.bounds();
    const DWORD visible = control.Visible() ? WS_VISIBLE : 0;
    const std::wstring text = WindowText(control.Text());
    switch (kind) {
      case ControlKind::kMemo: {
        HWND window = ::CreateWindowExW(
            WS_EX_CLIENTEDGE, L"EDIT", EditText(control.Text()).c_str(),
            WS_CHILD | visible | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_TABSTOP,
            b.left, b.top, b.width, b.height, parent, nullptr,
            system.instance(), nullptr);
        if (window == nullptr) throw Exception("Cannot create window");
        Subclass(window);
        break;
      }
      case ControlKind::kGroupBox: {
        HWND window = ::CreateWindowExW(
            0, L"BUTTON", text.c_str(),
            WS_CHILD | visible | BS_GROUPBOX | WS_CLIPCHILDREN, b.left, b.top,
            b.width, b.height, parent, nullptr, system.instance(), nullptr);
        if (window == nullptr) throw Exception("Cannot create window");
        Subclass(window);
        break;
      }
      case ControlKind::kProgressBar: {
        HWND window = ::CreateWindowExW(0, PROGRESS_CLASSW, L"",
                                        WS_CHILD | visible | PBS_SMOOTH, b.left,
                                        b.top, b.width, b.height, parent,
                                        nullptr, system.instance(), nullptr);
        if (window == nullptr) throw Exception("Cannot create window");
        Subclass(window);
        ::SendMessageW(window, PBM_SETRANGE32, 0, 100);
        break;
      }
      default: {
        const wchar_t* window_class = kLabelClass;
        if (kind == ControlKind::kSpeedButton) window_class = kSpeedButtonClass;
        if (kind == ControlKind::kImage) window_class = kImageClass;
        if (kind == ControlKind::kBevel) window_class = kBevelClass;
        ::CreateWindowExW(0, window_class, text.c_str(), WS_CHILD | visible,
                          b.left, b.top, b.width, b.height, parent, nullptr,
                          system.instance(), static_cast<Win32Window*>(this));
        if (hwnd_ == nullptr) throw Exception("Cannot create window");
        break;
      }
    }
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  }

  ControlKind kind() const { return kind_; }

  void SetBounds(const Bounds& b) override {
    ::SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetVisible(bool visible) override {
    ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  }
  void SetText(const std::string& text) override {
    if (kind_ == ControlKind::kMemo) {
      ::SetWindowTextW(hwnd_, EditText(text).c_str());
    } else {
      ::SetWindowTextW(hwnd_, WindowText(text).c_str());
    }
    ::InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void SetPicture(const Picture& picture) override {
    bitmap_.reset();
    icon_.reset();
    const std::wstring name = Wide(picture.resource);
    if (picture.kind == Picture::Kind::kBitmap) {
      bitmap_.reset(static_cast<HBITMAP>(
          ::LoadImageW(system_.instance(), name.c_str(), IMAGE_BITMAP, 0, 0,
                       LR_CREATEDIBSECTION)));
    } else {
      icon_.reset(static_cast<HICON>(
          ::LoadImageW(system_.instance(), name.c_str(), IMAGE_ICON,
                       picture.size.width, picture.size.height, 0)));
    }
    ::InvalidateRect(hwnd_, nullptr, FALSE);
  }
  void SetPosition(int percent) override {
    ::SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  }
  void ScrollToTop() override {
    ::SendMessageW(hwnd_, EM_SETSEL, 0, 0);
    ::SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(hwnd_, WM_VSCROLL, SB_TOP, 0);
  }

  // The background the control stands on: its form's.
  const ColourBrush& Background() const {
    return static_cast<FormWindow&>(control_.form().native()).background();
  }

 protected:
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam,
              LRESULT& result) override {
    if (kind_ == ControlKind::kGroupBox && message == WM_ERASEBKGND) {
      // The system's group box leaves its inside to the parent, which clips
      // its children and so never paints there.
      RECT client;
      ::GetClientRect(hwnd_, &client);
      ::FillRect(reinterpret_cast<HDC>(wparam), &client, Background().get());
      result = 1;
      return true;
    }
    if (kind_ == ControlKind::kMemo || kind_ == ControlKind::kGroupBox ||
        kind_ == ControlKind::kProgressBar) {
      return false;
    }
    switch (message) {
      case WM_ERASEBKGND:
        result = 1;
        return true;
      case WM_PAINT:
        Paint();
        return true;
      case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(Font());
        return true;
      case WM_SETFONT:
        return true;
      case WM_SIZE:
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return false;
      case WM_NCHITTEST:
        // Only buttons take the mouse; the others let it through to their
        // parent as a static text does.
        if (kind_ != ControlKind::kSpeedButton) {
          result = HTTRANSPARENT;
          return true;
        }
        return false;
      default:
        break;
    }
    if (kind_ == ControlKind::kSpeedButton) {
      return ButtonMessage(message, wparam, lparam, result);
    }
    return SetCursorFor(message, result);
  }

 private:
  HFONT Font() {
    if (kind_ == ControlKind::kLabel) {
      return system_.FontFor(static_cast<const Label&>(control_).font());
    }
    return system_.DefaultFont();
  }

  void Paint() {
    BufferedPaint paint(hwnd_);
    HDC dc = paint.dc();
    const RECT& client = paint.client();
    ::FillRect(dc, &client, Background().get());
    switch (kind_) {
      case ControlKind::kLabel:
        PaintLabel(dc);
        break;
      case ControlKind::kSpeedButton:
        PaintButton(dc, client);
        break;
      case ControlKind::kImage:
        PaintImage(dc);
        break;
      case ControlKind::kBevel:
        PaintBevel(dc, client);
        break;
      default:
        break;
    }
  }

  void PaintLabel(HDC dc) {
    const auto& label = static_cast<const Label&>(control_);
    Selected font(dc, Font());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ToColorRef(label.font().colour));
    const int line_height = system_.LineHeight(label.font());
    int top = 0;
    for (std::string_view line : SplitLines(label.Text())) {
      const std::wstring wide = Wide(line);
      ::TextOutW(dc, 0, top, wide.c_str(), static_cast<int>(wide.size()));
      top += line_height;
    }
  }

  void PaintButton(HDC dc, const RECT& client) {
    const auto& button = static_cast<const SpeedButton&>(control_);
    RECT face = client;
    const bool down = pressed_ && inside_;
    if (!button.flat()) {
      ::FillRect(dc, &face, ::GetSysColorBrush(COLOR_BTNFACE));
      ::DrawEdge(dc, &face, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else if (down) {
      ::DrawEdge(dc, &face, BDR_SUNKENOUTER, BF_RECT);
    } else if (hot_) {
      ::DrawEdge(dc, &face, BDR_RAISEDINNER, BF_RECT);
    }
    if (down) ::OffsetRect(&face, 1, 1);
    Selected font(dc, Font());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    const std::wstring text = Wide(button.Text());
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &face,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }

  void PaintImage(HDC dc) {
    const auto& image = static_cast<const Image&>(control_);
    const Extent size = image.DrawnSize();
    if (icon_) {
      ::DrawIconEx(dc, 0, 0, icon_.get(), size.width, size.height, 0, nullptr,
                   DI_NORMAL);
    } else if (bitmap_) {
      BITMAP info{};
      ::GetObjectW(bitmap_.get(), sizeof info, &info);
      MemoryDc source(::CreateCompatibleDC(dc));
      if (!source) return;
      Selected bitmap(source.get(), bitmap_.get());
      ::SetStretchBltMode(dc, HALFTONE);
      ::SetBrushOrgEx(dc, 0, 0, nullptr);
      ::StretchBlt(dc, 0, 0, size.width, size.height, source.get(), 0, 0,
                   info.bmWidth, info.bmHeight, SRCCOPY);
    }
  }

  static void PaintBevel(HDC dc, const RECT& client) {
    RECT edge = client;
    if (client.bottom <= 2) {
      // A line: the shadow above the highlight, as far as there is room.
      RECT line{0, 0, client.right, 1};
      ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_BTNSHADOW));
      line = {0, 1, client.right, 2};
      ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      return;
    }
    ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  }

  // A speed button acts on the release of the left button over it, and
  // never takes the focus: it never calls SetFocus, has no WS_TABSTOP and
  // answers no keys.
  bool ButtonMessage(UINT message, WPARAM wparam, LPARAM lparam,
                     LRESULT& result) {
    (void)wparam;
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        pressed_ = true;
        inside_ = true;
        ::SetCapture(hwnd_);
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return true;
      case WM_MOUSEMOVE: {
        const bool inside = Contains(lparam);
        if (!hot_) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
          ::TrackMouseEvent(&track);
        }
        if (inside != inside_ || !hot_) {
          inside_ = inside;
          hot_ = true;
          ::InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return true;
      }
      case WM_MOUSELEAVE:
        hot_ = false;
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return true;
      case WM_LBUTTONUP: {
        const bool click = pressed_ && Contains(lparam);
        pressed_ = false;
        if (::GetCapture() == hwnd_) ::ReleaseCapture();
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        // Last: the action may run a modal loop of its own.
        if (click) static_cast<SpeedButton&>(control_).Click();
        return true;
      }
      case WM_CAPTURECHANGED:
        if (pressed_) {
          pressed_ = false;
          ::InvalidateRect(hwnd_, nullptr, FALSE);
        }
        return true;
      case WM_GETDLGCODE:
        result = 0;
        return true;
      default:
        return SetCursorFor(message, result);
    }
  }

  bool Contains(LPARAM lparam) const {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const POINT point{static_cast<short>(LOWORD(lparam)),
                      static_cast<short>(HIWORD(lparam))};
    return ::PtInRect(&client, point) != FALSE;
  }

  Control& control_;
  ControlKind kind_;
  Bitmap bitmap_;
  Icon icon_;
  bool pressed_ = false;
  bool inside_ = false;
  bool hot_ = false;
};

bool FormWindow::ControlColour(HDC dc, HWND child, LRESULT& result) {
  auto* control = dynamic_cast<ControlWindow*>(From(child));
  if (control == nullptr) return false;
  if (control->kind() == ControlKind::kMemo) {
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_INACTIVECAPTIONTEXT));
    result = reinterpret_cast<LRESULT>(
        ::GetSysColorBrush(COLOR_INACTIVECAPTIONTEXT));
    return true;
  }
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, background_.colour());
  result = reinterpret_cast<LRESULT>(background_.get());
  return true;
}

// ------------------------------------------------------ Win32WindowSystem

Win32WindowSystem::Win32WindowSystem()
    : instance_(::GetModuleHandleW(nullptr)) {
  // The shell's folder dialog and shortcuts need a single-threaded
  // apartment on the user-interface thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) throw Exception("Cannot initialise COM");
  com_initialised_ = true;
  // The progress bar is the system's own control. comctl32 is not one of
  // the system's known DLLs, so a copy beside the program would be taken if
  // it were imported: it is loaded here, after the search was hardened, from
  // the system folder by its full path.
  common_controls_ = win32::LoadSystemLibrary(L"comctl32.dll");
  using InitCommonControlsExFunction =
      BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (const auto init_controls =
          win32::ProcAddress<InitCommonControlsExFunction>(
              common_controls_, "InitCommonControlsEx")) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    init_controls(&controls);
  }

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.hInstance = instance_;
  window_class.lpfnWndProc = &ApplicationProcedure;
  window_class.lpszClassName = kApplicationClass;
  ::RegisterClassExW(&window_class);

  window_class.lpfnWndProc = &Win32Window::Procedure;
  // No class cursor: WM_SETCURSOR picks the arrow or the hourglass.
  window_class.hCursor = nullptr;
  window_class.hbrBackground = nullptr;
  window_class.lpszClassName = kFormClass;
  ::RegisterClassExW(&window_class);
  for (const wchar_t* name :
       {kLabelClass, kSpeedButtonClass, kImageClass, kBevelClass}) {
    window_class.lpszClassName = name;
    ::RegisterClassExW(&window_class);
  }
  measure_dc_.reset(::CreateCompatibleDC(nullptr));
  LoadCyrillicSansSerif();
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD,
                      LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// "MS Sans Serif" is a raster font with one file per character set; the
// Cyrillic one is sserifer.fon. A system whose ANSI code page is not 1251
// may have that file without loading it, and then draws Russian in another
// face with other widths. Loaded for this process only, before the first
// font is made (the font mapper remembers its choices).
void Win32WindowSystem::LoadCyrillicSansSerif() {
  if (!measure_dc_) return;
  LOGFONTW wanted{};
  wanted.lfCharSet = RUSSIAN_CHARSET;
  ::lstrcpynW(wanted.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  bool found = false;
  ::EnumFontFamiliesExW(measure_dc_.get(), &wanted, &NoteFace,
                        reinterpret_cast<LPARAM>(&found), 0);
  if (found) return;
  wchar_t windows[MAX_PATH] = {};
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring path = std::wstring(windows) + L"\\Fonts\\sserifer.fon";
  if (::AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) > 0) {
    private_font_ = std::move(path);
  }
}

Win32WindowSystem::~Win32WindowSystem() {
  application_window_.reset();
  measure_dc_.reset();
  fonts_.clear();
  if (!private_font_.empty()) {
    ::RemoveFontResourceExW(private_font_.c_str(), FR_PRIVATE, nullptr);
  }
  for (const wchar_t* name : {kApplicationClass, kFormClass, kLabelClass,
                              kSpeedButtonClass, kImageClass, kBevelClass}) {
    ::UnregisterClassW(name, instance_);
  }
  if (com_initialised_) ::CoUninitialize();
  if (common_controls_ != nullptr) ::FreeLibrary(common_controls_);
}

LRESULT CALLBACK Win32WindowSystem::ApplicationProcedure(HWND window,
                                                         UINT message,
                                                         WPARAM wparam,
                                                         LPARAM lparam) {
  auto* self = reinterpret_cast<Win32WindowSystem*>(
      ::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_CLOSE) {
    // The taskbar button's Close: the main form's close.
    if (self != nullptr && self->application_ != nullptr &&
        self->application_->MainForm() != nullptr) {
      try {
        self->application_->MainForm()->Close();
      } catch (...) {
      }
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32WindowSystem::Attach(Application& application) {
  if (application_ != nullptr) throw Exception("One application at a time");
  application_ = &application;
  exit_code_ = 0;
  const std::wstring icon_name = Wide(application.IconResource());
  if (!icon_name.empty()) {
    big_icon_.reset(static_cast<HICON>(::LoadImageW(
        instance_, icon_name.c_str(), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
        ::GetSystemMetrics(SM_CYICON), 0)));
    small_icon_.reset(static_cast<HICON>(::LoadImageW(
        instance_, icon_name.c_str(), IMAGE_ICON,
        ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0)));
  }
  const Extent screen = ScreenSize();
  // Zero size but, once the main form shows, visible: the one window with a
  // taskbar button, which carries the title and the icon.
  application_window_.reset(::CreateWindowExW(
      0, kApplicationClass, Wide(application.Title()).c_str(),
      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
      screen.width / 2, screen.height / 2, 0, 0, nullptr, nullptr, instance_,
      nullptr));
  if (!application_window_) {
    application_ = nullptr;
    throw Exception("Cannot create window");
  }
  ::SetWindowLongPtrW(application_window_.get(), GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(this));
  if (big_icon_) {
    ::SendMessageW(application_window_.get(), WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(big_icon_.get()));
  }
  if (small_icon_) {
    ::SendMessageW(application_window_.get(), WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(small_icon_.get()));
  }
}

void Win32WindowSystem::Detach(Application& application) {
  if (application_ != &application) return;
  // The forms it owns go with it, should any still exist.
  application_window_.reset();
  application_ = nullptr;
  big_icon_.reset();
  small_icon_.reset();
  // A quit left over from this application must not end the next one.
  MSG message;
  while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

void Win32WindowSystem::ShowApplicationWindow(bool show) {
  if (!application_window_) return;
  ::ShowWindow(application_window_.get(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

std::unique_ptr<NativeWindow> Win32WindowSystem::CreateForm(Form& form,
                                                            FrameStyle frame) {
  if (application_ == nullptr) throw Exception("No application");
  return std::make_unique<FormWindow>(*this, form, frame);
}

std::unique_ptr<NativeWindow> Win32WindowSystem::CreateControl(
    Control& control, ControlKind kind) {
  return std::make_unique<ControlWindow>(*this, control, kind);
}

Extent Win32WindowSystem::FrameSize(FrameStyle frame) {
  RECT rect{0, 0, 0, 0};
  ::AdjustWindowRectEx(&rect, FormStyle(frame), FALSE, FormExStyle(frame));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

HFONT Win32WindowSystem::FontFor(const FontSpec& spec) {
  for (const auto& [known, font] : fonts_) {
    if (known.face == spec.face && known.height == spec.height &&
        known.bold == spec.bold && known.italic == spec.italic) {
      return font.get();
    }
  }
  // The height is the characters' own (a negative request), the face asked
  // for in the Russian character set whatever the system's code page.
  Font font(
      ::CreateFontW(-spec.height, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL,
                    spec.italic ? TRUE : FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, Wide(spec.face).c_str()));
  HFONT handle = font.get();
  fonts_.emplace_back(spec, std::move(font));
  return handle;
}

int Win32WindowSystem::TextWidth(const FontSpec& font, std::string_view line) {
  if (line.empty() || !measure_dc_) return 0;
  Selected selected(measure_dc_.get(), FontFor(font));
  const std::wstring wide = Wide(line);
  SIZE size{};
  ::GetTextExtentPoint32W(measure_dc_.get(), wide.c_str(),
                          static_cast<int>(wide.size()), &size);
  return size.cx;
}

int Win32WindowSystem::LineHeight(const FontSpec& font) {
  if (!measure_dc_) return 0;
  Selected selected(measure_dc_.get(), FontFor(font));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(measure_dc_.get(), &metrics);
  return metrics.tmHeight;
}

bool Win32WindowSystem::DispatchOne() {
  MSG message;
  const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    // A quit from anywhere ends the program; it stays posted for the loops
    // further out and for the main loop.
    const int code = got == 0 ? static_cast<int>(message.wParam) : exit_code_;
    if (application_ != nullptr && !application_->Terminated()) {
      application_->Terminate();
    }
    exit_code_ = code;
    return false;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
  return true;
}

void Win32WindowSystem::RunModalLoop(Form& form,
                                     const std::function<bool()>& done) {
  (void)form;
  while (!done()) {
    if (!DispatchOne()) break;
  }
}

int Win32WindowSystem::RunMainLoop(Application& application) {
  while (!application.Terminated()) {
    if (!DispatchOne()) break;
  }
  return exit_code_;
}

void Win32WindowSystem::Quit(int exit_code) {
  exit_code_ = exit_code;
  ::PostQuitMessage(exit_code);
}

void Win32WindowSystem::ShowErrorBox(const std::string& caption,
                                     const std::string& text) {
  ::MessageBoxW(application_window_.get(), Wide(text).c_str(),
                Wide(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

WindowSystem& SystemWindowSystem() {
  static Win32WindowSystem system;
  return system;
}

}  // namespace platform
