// The window layer's model on the headless window system: label sizing, the
// picture shrink rule, titles, the error report, and the modal, close and
// termination semantics the wizard relies on.

#include "platform/forms.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/headless_windows.h"
#include "platform/errors.h"

namespace platform {
namespace {

using testing_support::HeadlessWindowSystem;

TEST(ShrinkToBoxTest, FollowsTheProportionalRuleWithItsTruncations) {
  struct Case {
    Extent picture;
    Extent box;
    Extent expected;
  };
  const Case cases[] = {
      // The wizard's side picture: higher than wide, 246 * 119 / 259 =
      // 113.02.
      {{119, 259}, {150, 246}, {113, 246}},
      // Fits: its own size, never enlarged.
      {{32, 32}, {65, 49}, {32, 32}},
      {{65, 49}, {65, 49}, {65, 49}},
      // Wider than high: box width, height 100 * 30 / 70 = 42.86.
      {{70, 30}, {50, 40}, {50, 21}},
      {{200, 70}, {100, 100}, {100, 35}},
      // Wider than high, but the height would overflow the box: box height,
      // width 20 * 300 / 200 = 30.
      {{300, 200}, {100, 20}, {30, 20}},
      // Higher than wide: box height, width 50 * 30 / 70 = 21.43.
      {{30, 70}, {40, 50}, {21, 50}},
      // Higher than wide, the width would overflow: box width, height 20 *
      // 300 / 200 = 30.
      {{200, 300}, {20, 100}, {20, 30}},
      // Square pictures take the "any other" branch.
      {{100, 100}, {50, 80}, {50, 50}},
      {{100, 100}, {80, 50}, {50, 50}},
      // Only one direction too large.
      {{40, 10}, {30, 100}, {30, 7}},
      // Degenerate sizes stay defined.
      {{0, 0}, {0, 0}, {0, 0}},
      {{10, 0}, {5, 5}, {5, 0}},
      {{0, 10}, {5, 5}, {0, 5}},
      {{10, 10}, {-5, 3}, {0, 0}},
      {{-3, 4}, {10, 10}, {0, 4}},
      // Products past 32 bits.
      {{2000000000, 1999999999},
       {1000000000, 1000000000},
       {1000000000, 999999999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" +
                 std::to_string(c.picture.height) + " into " +
                 std::to_string(c.box.width) + "x" +
                 std::to_string(c.box.height));
    EXPECT_EQ(ShrinkToBox(c.picture, c.box), c.expected);
  }
}

TEST(TitleFromPathTest, NameCutBeforeTheFirstFullStopRestLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"SETUP.EXE", "Setup"},
      {"my.setup.exe", "my"},
      // The first character stays as it is.
      {"install.exe", "install"},
      {"C:\\Program Files\\My.Tools\\SETUP.EXE", "Setup"},
      {"Z:\\a.b\\c.d\\INSTALL.EXE", "Install"},
      {"/home/user/dir.with.dots/SETUP.EXE", "Setup"},
      {"C:SETUP.EXE", "Setup"},
      {"setup", "setup"},
      {"ALLCAPS", "Allcaps"},
      {".hidden.exe", ""},
      {"C:\\dir\\", ""},
      // Code page 1251: "УСТАНОВКА.EXE" -> "Установка", Ё and І too.
      {"\xD3\xD1\xD2\xC0\xCD\xCE\xC2\xCA\xC0.EXE",
       "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0"},
      {"\xA8\xA8\xB2\xB2.exe", "\xA8\xB8\xB3\xB3"},
  };
  for (const auto& [path, title] : cases) {
    EXPECT_EQ(TitleFromPath(path), title) << path;
  }
}

TEST(ErrorReportTextTest, FullStopAfterCharactersThatComeAfterIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"Cannot open file", "Cannot open file."},
      {"Done!", "Done!"},
      {"Done.", "Done."},
      {"Code 7", "Code 7."},
      {"(see above)", "(see above)"},
      {"", ""},
      {"Gost: bad key-", "Gost: bad key-"},
      {"/", "/."},
      // Cyrillic letters are above 0x80 in code page 1251.
      {"\xCE\xF8\xE8\xE1\xEA\xE0", "\xCE\xF8\xE8\xE1\xEA\xE0."},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(ErrorReportText(message), text) << message;
  }
}

TEST(SplitLinesTest, CarriageReturnLineFeedOrBothEndALine) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines(""), Lines({""}));
  EXPECT_EQ(SplitLines("a"), Lines({"a"}));
  EXPECT_EQ(SplitLines("a\rbb\r\rc"), Lines({"a", "bb", "", "c"}));
  EXPECT_EQ(SplitLines("a\r"), Lines({"a", ""}));
  EXPECT_EQ(SplitLines("a\r\nb\nc\n\rd"), Lines({"a", "b", "c", "", "d"}));
}

// An application with three forms like the setup program's: a main window,
// a dialog with two buttons and a close query, and a confirmation dialog.
class FormsTest : public ::testing::Test {
 protected:
  HeadlessWindowSystem system;
  Application app{system, "C:\\dist\\SETUP.EXE", "MAINICON"};
};

TEST_F(FormsTest, ApplicationTitleAndServices) {
  EXPECT_EQ(app.Title(), "Setup");
  EXPECT_EQ(&app.ui(), &system.user_interface);
  EXPECT_EQ(app.ScreenSize(), (Extent{1024, 768}));
  system.screen = {800, 600};
  EXPECT_EQ(app.ScreenSize(), (Extent{800, 600}));
  app.ProcessMessages();
  app.ProcessMessages();
  EXPECT_EQ(system.user_interface.process_messages_count, 2);
  app.SetCursor(Cursor::kHourglass);
  app.SetCursor(Cursor::kDefault);
  EXPECT_EQ(system.user_interface.cursor_changes,
            (std::vector<Cursor>{Cursor::kHourglass, Cursor::kDefault}));
}

TEST_F(FormsTest, LabelSizesItselfToItsLines) {
  Form form(app, FrameStyle::kDialog);
  Label label(form);
  label.SetBounds({160, 70, 5, 5});
  // Widest line 7 characters (the blanks count), three lines.
  label.SetText("one\r  three\rtwo");
  EXPECT_EQ(label.bounds(), (Bounds{160, 70, 7 * 6, 3 * 13}));
  // An explicit size holds until the next text change...
  label.SetHeight(200);
  label.SetText("one\r  three\rtwo");
  EXPECT_EQ(label.Height(), 200);
  // ...which sizes it again; empty lines count.
  label.SetText("\r\rlonger line\r");
  EXPECT_EQ(label.bounds(), (Bounds{160, 70, 11 * 6, 4 * 13}));
  label.SetText("");
  EXPECT_EQ(label.bounds(), (Bounds{160, 70, 0, 13}));

  // The native window carries the text and the size.
  label.SetText("a\rbc");
  const testing_support::HeadlessWindow* window = system.WindowOf(label);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text, "a\rbc");
  EXPECT_EQ(window->bounds, (Bounds{160, 70, 12, 26}));
  EXPECT_EQ(window->kind, ControlKind::kLabel);

  FontSpec title_font;
  title_font.face = "Times New Roman";
  title_font.height = 64;
  title_font.bold = title_font.italic = true;
  title_font.colour = Colour::Rgb(255, 0, 0);
  Label title(form, nullptr, title_font);
  title.SetText("Darvex");
  EXPECT_EQ(title.bounds(), (Bounds{0, 0, 6 * 34, 66}));
}

TEST_F(FormsTest, FormsAreCreatedHiddenAndTheFirstIsTheMain) {
  Form main(app, FrameStyle::kSingle);
  Form dialog(app, FrameStyle::kDialog);
  EXPECT_EQ(app.MainForm(), &main);
  EXPECT_EQ(app.Forms(), (std::vector<Form*>{&main, &dialog}));
  EXPECT_FALSE(main.Visible());
  EXPECT_FALSE(system.WindowOf(main)->visible);

  dialog.SetCaption("Install");
  dialog.SetBounds({364, 276, 1, 1});
  dialog.SetClientSize({300, 201});
  EXPECT_EQ(dialog.bounds(), (Bounds{364, 276, 306, 226}));
  EXPECT_EQ(dialog.ClientSize(), (Extent{300, 201}));
  EXPECT_EQ(system.WindowOf(dialog)->bounds, dialog.bounds());
  EXPECT_EQ(system.WindowOf(dialog)->text, "Install");
  main.SetColour(Colour::Rgb(0, 0, 128));
  EXPECT_EQ(system.WindowOf(main)->colour, Colour::Rgb(0, 0, 128));
}

TEST_F(FormsTest, ControlsCarryTheirStateToTheirWindows) {
  Form form(app, FrameStyle::kDialog);
  GroupBox box(form);
  Label inside(form, &box);
  SpeedButton browse(form, &box, /*flat=*/false);
  Image image(form);
  Image icon(form, nullptr, /*shrink=*/false);
  Memo memo(form);
  Bevel bevel(form);

  box.SetText("Destination Folder");
  box.Hide();
  EXPECT_EQ(inside.parent(), &box);
  EXPECT_EQ(system.WindowOf(box)->text, "Destination Folder");
  EXPECT_FALSE(system.WindowOf(box)->visible);
  EXPECT_TRUE(system.WindowOf(inside)->visible);
  EXPECT_FALSE(browse.flat());

  image.SetBounds({10, 24, 150, 246});
  image.SetPicture({Picture::Kind::kBitmap, "SIDE", {119, 259}});
  EXPECT_EQ(image.DrawnSize(), (Extent{113, 246}));
  EXPECT_EQ(system.WindowOf(image)->picture->resource, "SIDE");
  icon.SetBounds({8, 16, 20, 20});
  icon.SetPicture({Picture::Kind::kIcon, "MAINICON", {32, 32}});
  EXPECT_EQ(icon.DrawnSize(), (Extent{32, 32}));

  memo.SetLines({"first", "", "third"});
  EXPECT_EQ(memo.Text(), "first\r\rthird");
  EXPECT_EQ(system.WindowOf(memo)->text, "first\r\rthird");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"first", "", "third"}));
  memo.ScrollToTop();
  EXPECT_EQ(system.WindowOf(memo)->scrolled_to_top, 1);

  bevel.SetBounds({20, 280, 460, 1});
  EXPECT_EQ(system.WindowOf(bevel)->bounds, (Bounds{20, 280, 460, 1}));
  EXPECT_EQ(system.WindowOf(bevel)->kind, ControlKind::kBevel);
}

TEST_F(FormsTest, ModalFormDisablesTheOthersAndClosesThroughItsQuery) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  Form hidden(app, FrameStyle::kDialog);
  int queries = 0;
  bool answer = false;
  wizard.on_close_query = [&] {
    ++queries;
    return answer;
  };
  main.Show();
  bool hook_ran = false;
  system.on_modal = [&](Form& form) {
    hook_ran = true;
    EXPECT_EQ(&form, &wizard);
    EXPECT_TRUE(wizard.Visible() && wizard.Enabled() && wizard.Modal());
    EXPECT_FALSE(main.Enabled());
    EXPECT_FALSE(system.WindowOf(main)->enabled);
    // Hidden forms are left as they are.
    EXPECT_TRUE(hidden.Enabled());
    EXPECT_EQ(app.ActiveForm(), &wizard);
    wizard.Close();  // refused
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(wizard.Visible() && wizard.Modal());
    answer = true;
    wizard.Close();
    EXPECT_EQ(queries, 2);
    // The loop ends once the hook returns; nothing ended the program.
    EXPECT_FALSE(app.Terminated());
  };
  wizard.ShowModal();
  EXPECT_TRUE(hook_ran);
  EXPECT_FALSE(wizard.Visible() || wizard.Modal());
  EXPECT_FALSE(system.WindowOf(wizard)->visible);
  EXPECT_TRUE(main.Enabled());
  EXPECT_TRUE(system.WindowOf(main)->enabled);
  // The form active before gets the activation back.
  EXPECT_EQ(app.ActiveForm(), &main);
  EXPECT_EQ(system.activations,
            (std::vector<const Form*>{&main, &wizard, &main}));
}

TEST_F(FormsTest, ClosingANonModalFormHidesIt) {
  Form main(app, FrameStyle::kSingle);
  Form other(app, FrameStyle::kDialog);
  other.Show();
  other.Close();
  EXPECT_FALSE(other.Visible());
  EXPECT_FALSE(app.Terminated());
}

TEST_F(FormsTest, NestedModalLoopsUnwindInOrder) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  Form confirm(app, FrameStyle::kDialog);
  main.Show();
  system.on_modal = [&](Form& form) {
    if (&form == &wizard) {
      confirm.ShowModal();
      // Back in the wizard's loop: the confirmation closed, the wizard is
      // enabled again, the main form still disabled.
      EXPECT_TRUE(wizard.Enabled() && wizard.Modal());
      EXPECT_FALSE(main.Enabled());
      EXPECT_EQ(app.ActiveForm(), &wizard);
    } else {
      EXPECT_FALSE(wizard.Enabled());
      EXPECT_FALSE(main.Enabled());
      confirm.Close();  // no close query: it closes
      EXPECT_TRUE(confirm.Modal());
    }
  };
  wizard.ShowModal();
  EXPECT_TRUE(main.Enabled());
  EXPECT_EQ(system.modal_forms, (std::vector<const Form*>{&wizard, &confirm}));
}

// The setup program's shape: the main form's activation shows the wizard
// modally, the wizard's second button opens the confirmation, whose button
// closes the main form.
TEST_F(FormsTest, ClosingTheMainFormFromTwoModalLoopsEndsTheProgram) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  Form confirm(app, FrameStyle::kDialog);
  SpeedButton cancel(wizard);
  SpeedButton exit_setup(confirm);
  int wizard_queries = 0;
  wizard.on_close_query = [&] {
    ++wizard_queries;
    confirm.ShowModal();
    return false;
  };
  int activations = 0;
  bool after_wizard = false;
  main.on_activate = [&] {
    ++activations;
    wizard.ShowModal();
    after_wizard = true;
  };
  cancel.SetOnClick([&] { confirm.ShowModal(); });
  exit_setup.SetOnClick([&] {
    main.Close();
    throw Exception("not shown: the program is ending");
  });
  bool after_confirm = false;
  system.on_modal = [&](Form& form) {
    if (&form == &wizard) {
      cancel.Click();
      after_confirm = true;
      EXPECT_TRUE(app.Terminated());
      // A program that is ending asks no close query and shows nothing.
      wizard.Close();
      confirm.ShowModal();
    } else {
      exit_setup.Click();
      // The loop stops although this hook has not returned yet.
      EXPECT_TRUE(app.Terminated());
    }
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(after_confirm);
  EXPECT_TRUE(after_wizard);
  EXPECT_EQ(wizard_queries, 0);
  EXPECT_TRUE(system.error_reports.empty());
  EXPECT_EQ(system.exit_code, 0);
  EXPECT_EQ(system.modal_forms, (std::vector<const Form*>{&wizard, &confirm}));
  for (const Form* form : {&main, &wizard, &confirm}) {
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(system.WindowOf(*form)->visible);
  }
}

TEST_F(FormsTest, CloseQueryOpeningAModalFormThatEndsTheProgram) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  Form confirm(app, FrameStyle::kDialog);
  int queries = 0;
  wizard.on_close_query = [&] {
    ++queries;
    confirm.ShowModal();
    return false;
  };
  system.on_modal = [&](Form& form) {
    if (&form == &wizard) {
      wizard.Close();  // the close box
    } else {
      main.Close();  // "Exit Setup"
    }
  };
  main.on_activate = [&] { wizard.ShowModal(); };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(app.Terminated());
}

TEST_F(FormsTest, ActivationHandlerRunsOncePerActivation) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  int activations = 0;
  main.on_activate = [&] {
    ++activations;
    // Activating the form again from its own handler does not recurse.
    main.Show();
  };
  main.Show();
  main.Show();
  EXPECT_EQ(activations, 1);
  wizard.ShowModal();  // no hook: returns at once, main active again
  EXPECT_EQ(activations, 2);
}

TEST_F(FormsTest, ErrorFromAHandlerIsReportedAndTheProgramGoesOn) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  SpeedButton next(wizard);
  int clicks = 0;
  next.SetOnClick([&] {
    ++clicks;
    if (clicks == 1) throw Exception("Cannot open file C:\\x");
    if (clicks == 2) throw std::runtime_error("Stop!");
  });
  system.on_error_report = [&](const HeadlessWindowSystem::ErrorReport&) {
    // The box is modal over every form of the program.
    EXPECT_FALSE(main.Enabled());
    EXPECT_FALSE(wizard.Enabled());
  };
  main.Show();
  system.on_modal = [&](Form&) {
    next.Click();
    next.Click();
    next.Click();
    EXPECT_TRUE(wizard.Enabled() && wizard.Modal());
    EXPECT_FALSE(main.Enabled());
  };
  wizard.ShowModal();
  EXPECT_EQ(clicks, 3);
  ASSERT_EQ(system.error_reports.size(), 2u);
  EXPECT_EQ(system.error_reports[0].caption, "Setup");
  EXPECT_EQ(system.error_reports[0].text, "Cannot open file C:\\x.");
  EXPECT_EQ(system.error_reports[1].caption, "Setup");
  EXPECT_EQ(system.error_reports[1].text, "Stop!");
  EXPECT_TRUE(main.Enabled());
  // The error box goes through the window system, not the dialogs.
  EXPECT_TRUE(system.user_interface.calls.empty());
}

TEST_F(FormsTest, ErrorFromACloseQueryKeepsTheFormOpen) {
  Form main(app, FrameStyle::kSingle);
  Form wizard(app, FrameStyle::kDialog);
  wizard.on_close_query = []() -> bool { throw Exception("No"); };
  system.on_modal = [&](Form&) {
    wizard.Close();
    EXPECT_TRUE(wizard.Modal() && wizard.Visible());
  };
  wizard.ShowModal();
  ASSERT_EQ(system.error_reports.size(), 1u);
  EXPECT_EQ(system.error_reports[0].text, "No.");
}

TEST_F(FormsTest, SpeedButtonActionRebindsItselfWhileRunning) {
  Form form(app, FrameStyle::kDialog);
  SpeedButton button(form);
  std::vector<std::string> pages;
  std::string captured = "licence";
  button.SetOnClick([&, captured] {
    pages.push_back(captured);
    button.SetText("Yes");
    button.SetOnClick([&] { pages.push_back("destination"); });
    // The running action's own captures are still alive.
    pages.push_back(captured);
  });
  form.Show();
  EXPECT_TRUE(button.HasOnClick());
  button.Click();
  button.Click();
  EXPECT_EQ(pages,
            (std::vector<std::string>{"licence", "licence", "destination"}));
  EXPECT_EQ(system.WindowOf(button)->text, "Yes");
}

TEST_F(FormsTest, SpeedButtonThatCannotBePressedDoesNotAct) {
  Form form(app, FrameStyle::kDialog);
  GroupBox box(form);
  SpeedButton button(form, &box);
  int clicks = 0;
  button.SetOnClick([&] { ++clicks; });
  button.Click();  // the form is hidden
  form.Show();
  box.Hide();
  button.Click();  // inside a hidden box
  box.Show();
  button.Hide();
  button.Click();
  EXPECT_EQ(clicks, 0);
  button.Show();
  button.Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(FormsTest, DestroyedFormsLeaveNoWindowsBehind) {
  Form main(app, FrameStyle::kSingle);
  const size_t before = system.WindowCount();
  for (int i = 0; i < 3; ++i) {
    Form form(app, FrameStyle::kDialog);
    Label label(form);
    GroupBox box(form);
    SpeedButton button(form, &box);
    form.Show();
  }
  EXPECT_EQ(system.WindowCount(), before);
  EXPECT_EQ(app.Forms(), (std::vector<Form*>{&main}));
}

}  // namespace
}  // namespace platform
