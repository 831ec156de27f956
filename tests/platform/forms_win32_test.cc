// The window layer's Win32 windows, driven through the system: sizes
// measured with the system's own text functions, modality checked with
// IsWindowEnabled and real clicks, the error box read back from the screen,
// and GDI objects counted.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "win32_driver.h"

namespace platform {
namespace {

using namespace forms_driver;

// Window class names the tests search for; FindChild matches children by class and text, so a
// change to the names the window layer gives its controls must be made here too.
constexpr wchar_t kLabelClass[] = L"PlatformLabel";
constexpr wchar_t kButtonClass[] = L"PlatformSpeedButton";

// Each test gets an Application on the real system window system. By the title rule (name before
// the first full stop, first character kept, rest lower case), "FORMS_WIN32.EXE" becomes
// "Forms_win32", the title checked below and shown on the error box.
class FormsWin32Test : public ::testing::Test {
 protected:
  Application app{SystemWindowSystem(), "C:\\tests\\FORMS_WIN32.EXE",
                  "FORMS_ICON"};
};

// Converts one of this file's UTF-8 literals to UTF-16. With a length of -1 the first call counts
// the terminating null, the second writes it, and the resize drops it again so the result compares
// equal to window text.
std::wstring Utf16(const char* utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), size);
  text.resize(static_cast<size_t>(size - 1));
  return text;
}

// "Программа установки" in code page 1251.
const std::string kRussian =
    "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8";

// Unlike the headless model's fixed character cells, here the expected size comes from the system:
// width is the widest line measured with GetTextExtentPoint32W in the label's own font, and height
// is the line count times tmHeight.
TEST_F(FormsWin32Test, LabelIsAsLargeAsItsLinesMeasureInItsFont) {
  EXPECT_EQ(app.Title(), "Forms_win32");
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Label sizes");
  form.SetBounds({50, 50, 480, 360});
  Label label(form);
  label.SetBounds({160, 24, 1, 1});
  label.SetText("Short\r" + kRussian + "  \rmiddle line");
  form.Show();

  // The window text keeps the carriage returns as set, and the code page 1251 text arrives as
  // UTF-16, so the search text is the same three lines built from the UTF-8 spelling.
  HWND window =
      FindChild(FindForm(L"Label sizes"), kLabelClass,
                L"Short\r" + Utf16("Программа установки") + L"  \rmiddle line");
  ASSERT_NE(window, nullptr) << "the label carries its text";
  HFONT font = FontOf(window);
  ASSERT_NE(font, nullptr);
  LOGFONTW logfont{};
  ::GetObjectW(font, sizeof logfont, &logfont);
  EXPECT_EQ(logfont.lfCharSet, RUSSIAN_CHARSET);
  // A negative lfHeight asks GDI for a character height of 11, not a cell height.
  EXPECT_EQ(logfont.lfHeight, -11);
  EXPECT_EQ(std::wstring(logfont.lfFaceName), L"MS Sans Serif");

  WindowDc dc(window, font);
  int widest = 0;
  // The two trailing blanks after the Russian line are measured too, as the label's width includes
  // them.
  for (const std::wstring& line :
       {std::wstring(L"Short"), Utf16("Программа установки") + L"  ",
        std::wstring(L"middle line")}) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc.get(), line.c_str(),
                            static_cast<int>(line.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc.get(), &metrics);
  // The measured values depend on the machine's fonts, so they are printed to be seen in the log.
  std::printf("line height %ld, widest line %d\n", metrics.tmHeight, widest);

  EXPECT_EQ(label.Width(), widest);
  EXPECT_EQ(label.Height(), 3 * metrics.tmHeight);
  const RECT rect = RectInParent(window);
  EXPECT_EQ(rect.left, 160);
  EXPECT_EQ(rect.top, 24);
  EXPECT_EQ(rect.right - rect.left, widest);
  EXPECT_EQ(rect.bottom - rect.top, 3 * metrics.tmHeight);

  // An explicit height holds until the next text change.
  label.SetHeight(200);
  // Setting the same text again does not count as a change: the explicit 200 stays, while
  // different text at 691 sizes the label to one line again.
  label.SetText(label.Text());
  EXPECT_EQ(RectInParent(window).bottom, 24 + 200);
  label.SetText("one");
  EXPECT_EQ(RectInParent(window).bottom, 24 + metrics.tmHeight);
  EXPECT_EQ(TextOf(window), L"one");
}

// All forms hang under one application window that holds the title and icon; the forms themselves
// have fixed frames.
TEST_F(FormsWin32Test, FormsAreOwnedByTheApplicationWindowWithTheirFrames) {
  Form main(app, FrameStyle::kSingle);
  main.SetCaption("Single frame");
  main.SetBounds({0, 0, 1024, 768});
  Form dialog(app, FrameStyle::kDialog);
  dialog.SetCaption("Dialog frame");
  dialog.SetBounds({364, 276, 10, 10});
  dialog.SetClientSize({300, 201});
  HWND main_window = FindForm(L"Single frame");
  HWND dialog_window = FindForm(L"Dialog frame");
  ASSERT_NE(main_window, nullptr);
  ASSERT_NE(dialog_window, nullptr);
  EXPECT_FALSE(::IsWindowVisible(main_window)) << "forms are created hidden";
  main.Show();
  dialog.Show();
  Pump(50);

  // One window carries the title and the icon; the forms are owned by it,
  // so none has a taskbar button of its own.
  HWND application_window = ::FindWindowW(L"PlatformApplication", nullptr);
  ASSERT_NE(application_window, nullptr);
  EXPECT_EQ(TextOf(application_window), L"Forms_win32");
  EXPECT_NE(::SendMessageW(application_window, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_TRUE(::IsWindowVisible(application_window));
  RECT rect;
  ::GetWindowRect(application_window, &rect);
  // The application window is visible but zero by zero, so it appears nowhere on screen while
  // still carrying the title and icon.
  EXPECT_EQ(rect.right - rect.left, 0);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  for (HWND form : {main_window, dialog_window}) {
    EXPECT_EQ(::GetWindow(form, GW_OWNER), application_window);
    // Owned and without WS_EX_APPWINDOW, a form gets no taskbar button of its own.
    EXPECT_FALSE(::GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    const LONG style = ::GetWindowLongW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    // Neither frame style can be resized, minimised or maximised.
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  }
  EXPECT_TRUE(::GetWindowLongW(dialog_window, GWL_EXSTYLE) &
              WS_EX_DLGMODALFRAME);

  // Outer rectangles as set; the client area as asked for.
  ::GetWindowRect(main_window, &rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 1024);
  EXPECT_EQ(rect.bottom, 768);
  EXPECT_EQ(app.ScreenSize(), (Extent{::GetSystemMetrics(SM_CXSCREEN),
                                      ::GetSystemMetrics(SM_CYSCREEN)}));
  ::GetClientRect(dialog_window, &rect);
  EXPECT_EQ(rect.right, 300);
  EXPECT_EQ(rect.bottom, 201);
  // The outer size comes from the system's frame metrics; only the client area is fixed, so only
  // it and the position are checked.
  EXPECT_EQ(dialog.ClientSize(), (Extent{300, 201}));
  ::GetWindowRect(dialog_window, &rect);
  EXPECT_EQ(rect.left, 364);
  EXPECT_EQ(rect.top, 276);

  // The hourglass stays while the mouse moves over the program's windows.
  app.SetCursor(Cursor::kHourglass);
  // The click brings the mouse over the dialog, so the system asks for a cursor again; the
  // hourglass must survive that.
  ClickCentre(dialog_window);
  Pump(50);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
  app.SetCursor(Cursor::kDefault);
  ClickCentre(dialog_window);
  Pump(50);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(FormsWin32Test, BackdropTitleFontAndColours) {
  Form form(app, FrameStyle::kSingle);
  form.SetCaption("Backdrop");
  form.SetBounds({0, 0, 400, 200});
  form.SetColour(Colour::Rgb(0, 0, 128));
  FontSpec title_font;
  title_font.face = "Times New Roman";
  title_font.height = 64;
  title_font.bold = title_font.italic = true;
  title_font.colour = Colour::Rgb(255, 0, 0);
  Label title(form, nullptr, title_font);
  title.SetBounds({32, 16, 0, 0});
  title.SetText("Darvex");
  form.Show();
  Pump(100);
  HWND form_window = FindForm(L"Backdrop");
  HWND window = FindChild(form_window, kLabelClass, L"Darvex");
  ASSERT_NE(window, nullptr);
  ::RedrawWindow(form_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  LOGFONTW logfont{};
  ::GetObjectW(FontOf(window), sizeof logfont, &logfont);
  EXPECT_EQ(logfont.lfCharSet, RUSSIAN_CHARSET);
  EXPECT_EQ(logfont.lfHeight, -64);
  EXPECT_EQ(logfont.lfWeight, FW_BOLD);
  EXPECT_TRUE(logfont.lfItalic);
  EXPECT_EQ(std::wstring(logfont.lfFaceName), L"Times New Roman");

  // Navy around the title and behind it; red somewhere in it.
  WindowDc form_dc(form_window);
  HDC dc = form_dc.get();
  // (5, 5) lies outside the label, which starts at (32, 16).
  EXPECT_EQ(::GetPixel(dc, 5, 5), RGB(0, 0, 128));
  // (33, 17) is inside the label's rectangle but off its glyphs, so navy there shows the label
  // paints no background of its own.
  EXPECT_EQ(::GetPixel(dc, 33, 17), RGB(0, 0, 128))
      << "the label is see-through";
  int red = 0;
  for (int x = 32; x < 32 + title.Width(); ++x) {
    // Every other row is sampled to halve the GetPixel calls; more than 100 red pixels is enough
    // to show the text was drawn in its colour.
    for (int y = 16; y < 16 + title.Height(); y += 2) {
      if (::GetPixel(dc, x, y) == RGB(255, 0, 0)) ++red;
    }
  }
  EXPECT_GT(red, 100);
}

TEST_F(FormsWin32Test, ModalFormDisablesTheOthersAgainstRealClicks) {
  Form main(app, FrameStyle::kSingle);
  main.SetCaption("Main behind");
  main.SetBounds({0, 0, 700, 500});
  SpeedButton behind(main);
  behind.SetBounds({20, 20, 137, 25});
  behind.SetText("Behind");
  int behind_clicks = 0;
  behind.SetOnClick([&] { ++behind_clicks; });
  Form dialog(app, FrameStyle::kDialog);
  dialog.SetCaption("Modal on top");
  dialog.SetBounds({300, 200, 300, 200});
  int queries = 0;
  bool may_close = false;
  dialog.on_close_query = [&] {
    ++queries;
    return may_close;
  };
  main.Show();
  Pump(100);
  HWND main_window = FindForm(L"Main behind");
  HWND dialog_window = FindForm(L"Modal on top");
  HWND button = FindChild(main_window, kButtonClass, L"Behind");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(dialog_window, nullptr);
  // The click reaches the button while nothing is modal.
  ClickCentre(button);
  // Pumps until the handler has run, giving up after two seconds; this proves the button works
  // before modality is tested.
  ASSERT_TRUE(PumpUntil([&] { return behind_clicks == 1; }, 2000));

  bool checked = false;
  // ShowModal at 852 does not return until the dialog closes, so the checks are scheduled
  // beforehand to run inside its loop; checked proves they ran.
  Soon([&] {
    EXPECT_TRUE(::IsWindowVisible(dialog_window));
    EXPECT_TRUE(::IsWindowEnabled(dialog_window));
    EXPECT_FALSE(::IsWindowEnabled(main_window));
    // The main form is disabled, so this real click must not reach the handler.
    ClickCentre(button);
    Pump(300);
    EXPECT_EQ(behind_clicks, 1) << "a click on the disabled form acted";
    // The close box: refused, the form stays.
    ::PostMessageW(dialog_window, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpUntil([&] { return queries == 1; }, 2000);
    Pump(50);
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(::IsWindowVisible(dialog_window));
    EXPECT_TRUE(dialog.Modal());
    // Allowed before posting WM_CLOSE, so the second query, counted at 854, accepts and ends the
    // modal loop.
    may_close = true;
    checked = true;
    ::PostMessageW(dialog_window, WM_CLOSE, 0, 0);
  });
  dialog.ShowModal();
  EXPECT_TRUE(checked);
  EXPECT_EQ(queries, 2);
  EXPECT_FALSE(::IsWindowVisible(dialog_window));
  EXPECT_TRUE(::IsWindowEnabled(main_window));
  // Closing a modal form that is not the main form ends only its loop, not the program.
  EXPECT_FALSE(app.Terminated());
  ClickCentre(button);
  EXPECT_TRUE(PumpUntil([&] { return behind_clicks == 2; }, 2000));
}

// Reads the error box from another thread, as a user sees it, and presses OK.
class ErrorBoxReader {
 public:
  // The main thread sits inside the message box's own loop, so a second thread polls for up to 500
  // × 10 ms for a visible dialog-class window of this process, reads caption, text, owner and the
  // form's enabled state, then posts IDOK to close the box.
  explicit ErrorBoxReader(HWND form_window)
      : thread_([this, form_window] {
          const DWORD process = ::GetCurrentProcessId();
          for (int i = 0; i < 500 && box_ == nullptr; ++i) {
            ::Sleep(10);
            HWND candidate = nullptr;
            while ((candidate = ::FindWindowExW(nullptr, candidate, L"#32770",
                                                nullptr)) != nullptr) {
              DWORD owner_process = 0;
              ::GetWindowThreadProcessId(candidate, &owner_process);
              // Windows of other processes are skipped, so only this program's box is read.
              if (owner_process == process && ::IsWindowVisible(candidate)) {
                box_ = candidate;
                break;
              }
            }
          }
          if (box_ == nullptr) return;
          caption = TextOf(box_);
          // The child read as the message text; caption and text are compared after conversion, so
          // they show what the user sees.
          text = TextOf(::GetDlgItem(box_, 0xFFFF));
          owner = ::GetWindow(box_, GW_OWNER);
          // Read while the box is open: the form must be disabled then.
          form_enabled = ::IsWindowEnabled(form_window) != FALSE;
          ::PostMessageW(box_, WM_COMMAND, IDOK, 0);
        }) {}
  // Joining here keeps the thread from outliving the fields it writes; a joinable std::thread
  // destroyed unjoined would end the process.
  ~ErrorBoxReader() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool Found() const { return box_ != nullptr; }

  // Written by the thread and read by the test only after Join, which orders the accesses.
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  bool form_enabled = true;

 private:
  std::atomic<HWND> box_{nullptr};
  std::thread thread_;
};

TEST_F(FormsWin32Test, ErrorFromAClickHandlerIsShownAndTheProgramGoesOn) {
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Error host");
  form.SetBounds({100, 100, 300, 200});
  SpeedButton button(form);
  button.SetBounds({10, 10, 137, 25});
  button.SetText("Fail");
  std::string message;
  int clicks = 0;
  button.SetOnClick([&] {
    ++clicks;
    if (!message.empty()) throw Exception(message);
  });
  form.Show();
  Pump(50);
  HWND form_window = FindForm(L"Error host");
  HWND button_window = FindChild(form_window, kButtonClass, L"Fail");
  ASSERT_NE(button_window, nullptr);
  HWND application_window = ::FindWindowW(L"PlatformApplication", nullptr);

  struct Case {
    std::string message;
    std::wstring shown;
  };
  // A full stop is added after a letter but not after "!", and Cyrillic text, above 0x80 in code
  // page 1251, also gets one.
  for (const Case& c :
       {Case{"Cannot open file", L"Cannot open file."}, Case{"Stop!", L"Stop!"},
        Case{kRussian, Utf16("Программа установки.")}}) {
    message = c.message;
    const int before = clicks;
    // Started before the click is posted, so it is already polling when the box appears.
    ErrorBoxReader reader(form_window);
    ::PostMessageW(button_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::PostMessageW(button_window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // The handler counts the click before throwing; the box then stays until the reader's IDOK
    // ends it.
    PumpUntil([&] { return clicks == before + 1; }, 5000);
    reader.Join();
    ASSERT_TRUE(reader.Found()) << "no error box for " << c.message;
    EXPECT_EQ(reader.caption, L"Forms_win32");
    EXPECT_EQ(reader.text, c.shown);
    // The box belongs to the application window, not to the form whose handler failed.
    EXPECT_EQ(reader.owner, application_window);
    EXPECT_FALSE(reader.form_enabled);
  }
  // The program goes on: the form is usable again.
  message.clear();
  // Once the box is gone the form is enabled again and its button still acts.
  EXPECT_TRUE(::IsWindowEnabled(form_window));
  ::PostMessageW(button_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::PostMessageW(button_window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(PumpUntil([&] { return clicks == 4; }, 2000));
  EXPECT_FALSE(app.Terminated());
}

TEST_F(FormsWin32Test, SpeedButtonsNeverTakeTheFocusNorAnswerKeys) {
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Only buttons");
  form.SetBounds({200, 150, 400, 200});
  SpeedButton next(form);
  next.SetBounds({20, 100, 137, 25});
  next.SetText("Next");
  SpeedButton cancel(form);
  cancel.SetBounds({157, 100, 137, 25});
  cancel.SetText("Cancel");
  int next_clicks = 0;
  int cancel_clicks = 0;
  int queries = 0;
  next.SetOnClick([&] { ++next_clicks; });
  cancel.SetOnClick([&] { ++cancel_clicks; });
  form.on_close_query = [&] {
    ++queries;
    return false;
  };
  form.Show();
  Pump(100);
  HWND form_window = FindForm(L"Only buttons");
  HWND next_window = FindChild(form_window, kButtonClass, L"Next");
  HWND cancel_window = FindChild(form_window, kButtonClass, L"Cancel");
  ASSERT_NE(next_window, nullptr);
  // Without WS_TABSTOP, Tab cannot move the focus onto a speed button.
  EXPECT_FALSE(::GetWindowLongW(next_window, GWL_STYLE) & WS_TABSTOP);
  ClickCentre(next_window);
  ASSERT_TRUE(PumpUntil([&] { return next_clicks == 1; }, 2000));
  EXPECT_NE(::GetFocus(), next_window);
  EXPECT_NE(::GetFocus(), cancel_window);
  // The click made the form foreground without giving either button the focus.
  EXPECT_EQ(::GetForegroundWindow(), form_window);

  // Tab, Return, Space and Escape would move focus, press a focused button or close a dialog; none
  // may act, and Escape must not even reach the close query.
  for (WORD key :
       {WORD{VK_TAB}, WORD{VK_RETURN}, WORD{VK_ESCAPE}, WORD{VK_SPACE},
        WORD{VK_TAB}, WORD{VK_SPACE}, WORD{VK_RETURN}}) {
    PressKey(key);
    Pump(50);
  }
  Pump(100);
  EXPECT_EQ(next_clicks, 1);
  EXPECT_EQ(cancel_clicks, 0);
  EXPECT_EQ(queries, 0);
  EXPECT_TRUE(::IsWindowVisible(form_window));
  EXPECT_NE(::GetFocus(), next_window);
  EXPECT_NE(::GetFocus(), cancel_window);
}

TEST_F(FormsWin32Test, MemoShowsOneLinePerLineWithoutWrapping) {
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Memo host");
  form.SetBounds({100, 100, 400, 300});
  Memo memo(form);
  memo.SetBounds({10, 10, 200, 100});
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) {
    lines.push_back("Line " + std::to_string(i) +
                    " is much longer than the memo is wide, and it is not "
                    "wrapped at all");
  }
  // The empty last line counts: 30 text lines plus it give the 31 that EM_GETLINECOUNT must
  // report; wrapping in a 200-wide box would give more.
  lines.push_back("");
  memo.SetLines(lines);
  memo.ScrollToTop();
  form.Show();
  Pump(50);
  HWND edit =
      ::FindWindowExW(FindForm(L"Memo host"), nullptr, L"EDIT", nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 31);
  EXPECT_EQ(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  const LONG style = ::GetWindowLongW(edit, GWL_STYLE);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_FALSE(style & WS_HSCROLL);
  EXPECT_TRUE(style & ES_READONLY);
  ::SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_GT(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  memo.ScrollToTop();
  EXPECT_EQ(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // It can take the focus.
  ::SetFocus(edit);
  EXPECT_EQ(::GetFocus(), edit);
}

TEST_F(FormsWin32Test, PicturesAndGroupBoxDrawOnTheFormsBackground) {
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Pictures");
  form.SetBounds({100, 100, 300, 200});
  form.SetColour(Colour::Rgb(255, 255, 255));
  // 40 x 80, red above green, into 30 x 30: drawn 15 x 30.
  Image picture(form);
  picture.SetBounds({10, 10, 30, 30});
  // Higher than wide, 40 × 80 into 30 × 30 takes the box height 30 and width 30 × 40 / 80 = 15,
  // drawn from the box's left edge.
  picture.SetPicture({Picture::Kind::kBitmap, "FORMS_PICTURE", {40, 80}});
  // A 32 x 32 blue icon in a 65 x 49 box: its own size.
  Image icon(form, nullptr, false);
  icon.SetBounds({100, 10, 65, 49});
  icon.SetPicture({Picture::Kind::kIcon, "FORMS_ICON", {32, 32}});
  GroupBox box(form);
  box.SetBounds({10, 80, 200, 57});
  box.SetText("Destination Folder");
  Label inside(form, &box);
  inside.SetLeft(24);
  inside.SetTop(24);
  inside.SetText("C:\\Program Files\\Darvex\\");
  form.Show();
  Pump(100);
  HWND form_window = FindForm(L"Pictures");
  // The group box is a system Button window; the label becomes its child, so its position 24, 24
  // is in box coordinates.
  HWND box_window = FindChild(form_window, L"Button", L"Destination Folder");
  ASSERT_NE(box_window, nullptr);
  EXPECT_NE(FindChild(box_window, kLabelClass, L"C:\\Program Files\\Darvex\\"),
            nullptr);
  ::RedrawWindow(form_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  WindowDc form_dc(form_window);
  HDC dc = form_dc.get();
  // Column 17 falls inside the 15-wide picture (10 to 25): row 15 is in the red top half, row 35
  // in the green bottom half; column 32 lies right of it, on the form's white.
  EXPECT_EQ(::GetPixel(dc, 10 + 7, 10 + 5), RGB(255, 0, 0));
  EXPECT_EQ(::GetPixel(dc, 10 + 7, 10 + 25), RGB(0, 255, 0));
  EXPECT_EQ(::GetPixel(dc, 10 + 22, 10 + 10), RGB(255, 255, 255));
  // The icon keeps 32 × 32 in its 65 × 49 box: blue at its centre, white at column 140, past its
  // right edge at 132.
  EXPECT_EQ(::GetPixel(dc, 100 + 16, 10 + 16), RGB(0, 0, 255));
  EXPECT_EQ(::GetPixel(dc, 100 + 40, 10 + 16), RGB(255, 255, 255));
  // Inside the group box: the form's white, and the label's dark text.
  EXPECT_EQ(::GetPixel(dc, 10 + 100, 80 + 45), RGB(255, 255, 255));
  int dark = 0;
  // The label's box coordinates are shifted by the box's origin (10, 80) into form coordinates.
  for (int x = 10 + 24; x < 10 + 24 + inside.Width(); ++x) {
    for (int y = 80 + 24; y < 80 + 24 + inside.Height(); ++y) {
      if (::GetPixel(dc, x, y) == RGB(0, 0, 0)) ++dark;
    }
  }
  EXPECT_GT(dark, 50);
}

// Builds, shows, paints and destroys a form with every kind of control.
void BuildAndDestroyForm(Application& app) {
  Form form(app, FrameStyle::kDialog);
  form.SetCaption("Churn");
  form.SetBounds({100, 100, 480, 360});
  form.SetColour(Colour::Rgb(10, 20, 30));
  FontSpec big;
  big.face = "Times New Roman";
  big.height = 64;
  big.bold = big.italic = true;
  Label title(form, nullptr, big);
  title.SetText("Darvex");
  Label body(form);
  body.SetText(kRussian + "\r" + kRussian);
  SpeedButton next(form);
  next.SetBounds({160, 295, 137, 25});
  next.SetText("Next");
  Image picture(form);
  picture.SetBounds({10, 24, 30, 30});
  picture.SetPicture({Picture::Kind::kBitmap, "FORMS_PICTURE", {40, 80}});
  Image icon(form, nullptr, false);
  icon.SetBounds({160, 24, 65, 49});
  icon.SetPicture({Picture::Kind::kIcon, "FORMS_ICON", {32, 32}});
  Memo memo(form);
  memo.SetBounds({160, 60, 200, 100});
  memo.SetLines({"a", "b"});
  GroupBox box(form);
  box.SetBounds({160, 168, 300, 57});
  box.SetText("Destination Folder");
  Label inside(form, &box);
  inside.SetText("C:\\Program Files\\Darvex\\");
  SpeedButton browse(form, &box, false);
  browse.SetBounds({184, 16, 73, 30});
  browse.SetText("Browse...");
  Bevel bevel(form);
  bevel.SetBounds({20, 280, 460, 1});
  form.Show();
  ::RedrawWindow(FindForm(L"Churn"), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Handles what painting and showing left queued before the form and its controls are destroyed
  // at the closing brace.
  Pump(0);
}

TEST_F(FormsWin32Test, FormsLeaveNoGdiObjectsOrWindowsBehind) {
  ASSERT_TRUE(GdiTableCounts()) << "no way to count GDI objects here";
  Form main(app, FrameStyle::kSingle);
  // The first build makes the fonts, which are kept, so the counts are taken only after it.
  BuildAndDestroyForm(app);  // fonts are made once and kept
  Pump(50);
  const unsigned long gdi_before = GdiObjectCount();
  const int windows_before = ThreadWindowCount();
  // A single GDI object or window left per form would show as a difference of at least 100.
  for (int i = 0; i < 100; ++i) BuildAndDestroyForm(app);
  Pump(50);
  EXPECT_EQ(GdiObjectCount(), gdi_before);
  EXPECT_EQ(ThreadWindowCount(), windows_before);
  std::printf("GDI objects %lu, top-level windows %d\n", gdi_before,
              windows_before);
}

TEST_F(FormsWin32Test, ClosingTheMainFormInsideTwoModalLoopsEndsTheProgram) {
  // The end of a program is the end of its process: the probe is a program
  // of its own, shaped like the setup program, that reports by its exit
  // code whether the loops unwound without a close query.
  const std::wstring probe = WindowsPath(FORMS_EXIT_PROBE);
  // Both ways of leaving are tried: the exit button and the close box.
  for (const wchar_t* mode : {L"button", L"close-box"}) {
    std::wstring command = L"\"" + probe + L"\" " + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr,
                                 FALSE, 0, nullptr, nullptr, &startup,
                                 &process))
        << ::GetLastError();
    // Both handles from CreateProcessW are closed on every path, including a failed assertion.
    const std::unique_ptr<void, decltype(&::CloseHandle)> thread(
        process.hThread, &::CloseHandle);
    const std::unique_ptr<void, decltype(&::CloseHandle)> handle(
        process.hProcess, &::CloseHandle);
    const DWORD waited = ::WaitForSingleObject(handle.get(), 30000);
    // Any value but 0 fails the check at 1167 when the exit code could not be read.
    DWORD exit_code = 1234;
    // A probe that did not end within 30 s is killed so it does not linger after the test.
    if (waited != WAIT_OBJECT_0) {
      ::TerminateProcess(handle.get(), 99);
      ::WaitForSingleObject(handle.get(), 5000);
    } else {
      ::GetExitCodeProcess(handle.get(), &exit_code);
    }
    EXPECT_EQ(waited, WAIT_OBJECT_0)
        << "the probe did not end (" << mode << ")";
    EXPECT_EQ(exit_code, 0u) << mode;
  }
}

}  // namespace
}  // namespace platform
