// The wizard on the headless window system: what each page shows and where,
// where the windows stand on three screens, every way through the pages and
// out of the program, Browse..., and the wizard while the install runs.
//
// The headless text metric makes every character 6 pixels wide and a line 13
// pixels high, so a label's size is 6 x its longest line (in 1251 bytes) by
// 13 x its lines.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "wizard/page_texts.h"
#include "wizard/wizard_driver.h"

namespace {

using platform::Bounds;
using platform::Control;
using platform::Cursor;
using platform::Extent;
using wizard_testing::Answer;
using wizard_testing::Driver;

// The model's place of a control, and the same place told to its window.
void ExpectPlace(const Driver& driver, const Control& control,
                 const Bounds& expected, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(control.bounds(), expected);
  const auto* window = driver.system.WindowOf(control);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->bounds, expected);
  EXPECT_TRUE(control.Visible());
  EXPECT_TRUE(window->visible);
}

// What makes a page: the caption, the buttons and the controls shown besides
// the side picture, the separator and the second button, which every page
// shows.
struct Page {
  const char* name;
  std::string caption;
  std::optional<std::string> first_button;  // nothing when hidden
  std::string second_button;
  bool icon, heading, memo, box;
};

void ExpectPage(Driver& d, const Page& page) {
  SCOPED_TRACE(page.name);
  auto& w = d.wizard();
  EXPECT_EQ(w.Caption(), page.caption);
  EXPECT_EQ(w.first_button().Visible(), page.first_button.has_value());
  if (page.first_button) {
    EXPECT_EQ(w.first_button().Text(), *page.first_button);
  }
  EXPECT_TRUE(w.second_button().Visible());
  EXPECT_EQ(w.second_button().Text(), page.second_button);
  EXPECT_EQ(w.icon().Visible(), page.icon);
  EXPECT_EQ(w.heading().Visible(), page.heading);
  EXPECT_TRUE(w.body().Visible());
  EXPECT_EQ(w.licence_memo().Visible(), page.memo);
  EXPECT_EQ(w.dest_box().Visible(), page.box);
  EXPECT_TRUE(w.side_picture().Visible());
  EXPECT_TRUE(w.separator().Visible());
  EXPECT_EQ(d.system.WindowOf(w)->text, page.caption);
}

const Page kWelcome{"welcome", "Welcome", "Next", "Cancel",
                    true,      true,      false,  false};
const Page kLicence{
    "licence", "License Agreement", "Yes", "No", false, true, true, false};
const Page kDestination{
    "destination", std::string(wizard::captions::kDestination),
    "Yes",         "Cancel",
    false,         true,
    false,         true};
const Page kFinished{"finished",   std::string(wizard::captions::kDestination),
                     std::nullopt, "Finish",
                     false,        false,
                     false,        false};

TEST(WizardPagesTest,
     EachFirstButtonLeadsToTheNextPageAndFinishEndsTheProgram) {
  Driver d;
  d.on_wizard = [&] {
    auto& w = d.wizard();
    ExpectPage(d, kWelcome);
    w.first_button().Click();
    ExpectPage(d, kLicence);
    w.first_button().Click();
    ExpectPage(d, kDestination);
    w.first_button().Click();
    ExpectPage(d, kFinished);
    EXPECT_EQ(w.body().Text(), "finished");
    EXPECT_FALSE(d.Ended());
    w.second_button().Click();
  };
  EXPECT_EQ(d.Run(), 0);
  EXPECT_TRUE(d.Ended());
  EXPECT_EQ(d.confirmations, 0) << "Finish asks nothing";
  EXPECT_EQ(d.installer.dest_dirs,
            std::vector<std::string>{"C:\\Program Files\\Darvex\\"});
}

TEST(WizardPagesTest, StartUpMakesTheBackdropTheMainWindowAndShowsTheWizard) {
  Driver d;
  EXPECT_EQ(d.application->MainForm(), &d.backdrop());
  for (const platform::Form* form : d.application->Forms()) {
    EXPECT_FALSE(form->Visible()) << "every window starts hidden";
  }
  bool backdrop_shown_first = false;
  d.on_wizard = [&] {
    backdrop_shown_first = d.backdrop().Visible() && !d.backdrop().Enabled();
  };
  d.Run();
  EXPECT_TRUE(backdrop_shown_first);
  ASSERT_EQ(d.system.modal_forms.size(), 1u);
  EXPECT_EQ(d.system.modal_forms[0], &d.wizard());
  EXPECT_EQ(d.application->Title(), "Install");
}

// Every place of every page, in the order the pages come.
TEST(WizardLayoutTest, EveryControlStandsWhereItsPageComputesIt) {
  Driver d;
  auto& w = d.wizard();
  d.on_wizard = [&] {
    // Welcome: the body's height is set after its text (200, not 12 lines).
    ExpectPlace(d, w.icon(), {160, 24, 65, 49}, "icon");
    ExpectPlace(d, w.heading(), {230, 24, 39 * 6, 3 * 13}, "heading");
    ExpectPlace(d, w.body(), {160, 70, 44 * 6, 200}, "body");
    ExpectPlace(d, w.side_picture(), {10, 24, 150, 246}, "side picture");
    EXPECT_EQ(w.side_picture().DrawnSize(), (Extent{113, 246}));
    EXPECT_EQ(w.icon().DrawnSize(), (Extent{32, 32}));
    ExpectPlace(d, w.separator(), {20, 280, 460, 1}, "separator");
    ExpectPlace(d, w.first_button(), {160, 295, 137, 25}, "first button");
    ExpectPlace(d, w.second_button(), {297, 295, 137, 25}, "second button");

    // Licence: the memo is as wide as the welcome body's widest line.
    w.first_button().Click();
    ExpectPlace(d, w.heading(), {160, 24, 33 * 6, 2 * 13}, "heading");
    ExpectPlace(d, w.licence_memo(), {160, 60, 44 * 6, 160}, "memo");
    ExpectPlace(d, w.body(), {160, 225, 56 * 6, 3 * 13}, "body");
    EXPECT_EQ(d.system.WindowOf(w.licence_memo())->scrolled_to_top, 1);

    // Destination: the box is as wide as the body's widest line and 30
    // below its six lines.
    w.first_button().Click();
    ExpectPlace(d, w.heading(), {160, 24, 42 * 6, 13}, "heading");
    ExpectPlace(d, w.body(), {160, 60, 47 * 6, 6 * 13}, "body");
    ExpectPlace(d, w.dest_box(), {160, 168, 47 * 6, 57}, "box");
    ExpectPlace(d, w.dest_label(), {24, 24, 24 * 6, 13}, "folder");
    ExpectPlace(d, w.browse_button(), {184, 16, 73, 30}, "browse");

    // Finished: the body keeps its place.
    w.first_button().Click();
    ExpectPlace(d, w.body(), {160, 60, 8 * 6, 13}, "body");
    ExpectPlace(d, w.second_button(), {297, 295, 137, 25}, "second button");
    ExpectPlace(d, w.separator(), {20, 280, 460, 1}, "separator");
    ExpectPlace(d, w.side_picture(), {10, 24, 150, 246}, "side picture");

    // The confirmation's fixed layout, the same whenever it opens.
    auto& c = d.confirmation();
    EXPECT_EQ(c.ClientSize(), (Extent{300, 201}));
    EXPECT_EQ(c.Caption(), "Install");
    ExpectPlace(d, c.message(), {64, 16, 38 * 6, 11 * 13}, "message");
    ExpectPlace(d, c.icon(), {8, 16, 41, 41}, "confirmation icon");
    EXPECT_EQ(c.icon().DrawnSize(), (Extent{32, 32}));
    ExpectPlace(d, c.separator(), {56, 168, 225, 1}, "confirmation bevel");
    ExpectPlace(d, c.resume_button(), {112, 176, 81, 22}, "resume");
    ExpectPlace(d, c.exit_button(), {192, 176, 81, 22}, "exit setup");
    EXPECT_EQ(c.resume_button().Text(), "Resume");
    EXPECT_EQ(c.exit_button().Text(), "Exit Setup");
  };
  d.Run();
}

TEST(WizardLayoutTest, ControlsHaveTheirFixedKindsAndLooks) {
  Driver d;
  auto& w = d.wizard();
  EXPECT_TRUE(w.first_button().flat());
  EXPECT_TRUE(w.second_button().flat());
  EXPECT_FALSE(w.browse_button().flat());
  EXPECT_EQ(w.browse_button().Text(), "Browse...");
  EXPECT_EQ(w.dest_box().Text(), "Destination Folder");
  EXPECT_EQ(w.dest_label().parent(), &w.dest_box());
  EXPECT_EQ(w.browse_button().parent(), &w.dest_box());
  EXPECT_TRUE(d.confirmation().resume_button().flat());
  EXPECT_TRUE(d.confirmation().exit_button().flat());
  EXPECT_EQ(w.icon().picture().resource, "MAINICON");
  EXPECT_EQ(w.icon().picture().kind, platform::Picture::Kind::kIcon);
  EXPECT_EQ(w.side_picture().picture().resource, "SIDE");
  EXPECT_EQ(w.side_picture().picture().size, (Extent{119, 259}));
  EXPECT_EQ(d.confirmation().icon().picture().resource, "MAINICON");
  EXPECT_EQ(w.frame(), platform::FrameStyle::kDialog);
  EXPECT_EQ(d.confirmation().frame(), platform::FrameStyle::kDialog);
  EXPECT_EQ(d.backdrop().frame(), platform::FrameStyle::kSingle);
  EXPECT_EQ(d.application->IconResource(), "MAINICON");
}

TEST(WizardLayoutTest, WindowsStandWhereTheScreenSizePutsThem) {
  struct Case {
    Extent screen;
    Bounds wizard;
    int confirmation_left, confirmation_top;
  };
  const Case cases[] = {
      {{1024, 768}, {272, 204, 480, 360}, 364, 276},
      {{800, 600}, {160, 120, 480, 360}, 252, 192},
      // Halves go to the even neighbour: R(682.5) = 682, R(383.5) = 384.
      {{1365, 767}, {442, 204, 480, 360}, 534, 276},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" +
                 std::to_string(c.screen.height));
    Driver d(profiles::Darvex(), c.screen);
    EXPECT_EQ(d.wizard().bounds(), c.wizard);
    EXPECT_EQ(d.system.WindowOf(d.wizard())->bounds, c.wizard);
    EXPECT_EQ(d.confirmation().Left(), c.confirmation_left);
    EXPECT_EQ(d.confirmation().Top(), c.confirmation_top);
    // The backdrop covers the screen, caption bar included.
    EXPECT_EQ(d.backdrop().bounds(),
              (Bounds{0, 0, c.screen.width, c.screen.height}));
    ExpectPlace(d, d.backdrop().title(), {32, 16, 6 * 34, 66}, "title");
  }
}

TEST(BackdropTest, ShowsTheProductNameInLargeRedItalicsOnNavy) {
  Driver d(profiles::Plenta());
  auto& b = d.backdrop();
  EXPECT_EQ(b.Caption(), "Plenta");
  EXPECT_EQ(b.title().Text(), "Plenta");
  EXPECT_EQ(b.colour(), platform::Colour::Rgb(0, 0, 128));
  const platform::FontSpec& font = b.title().font();
  EXPECT_EQ(font.face, "Times New Roman");
  EXPECT_EQ(font.height, 64);
  EXPECT_TRUE(font.bold);
  EXPECT_TRUE(font.italic);
  EXPECT_EQ(font.colour, platform::Colour::Rgb(255, 0, 0));
}

// ------------------------------------------------------- leaving the wizard

TEST(ExitConfirmationTest, SecondButtonAndResumeKeepEachPageAsItWas) {
  // On each page but the last, "Cancel" or "No" opens the confirmation; after
  // "Resume" (or its close box) the page is unchanged and goes on as before.
  for (const Answer answer : {Answer::kResume, Answer::kCloseBox}) {
    Driver d;
    d.confirmation_answers.assign(3, answer);
    std::vector<std::string> message_seen;
    d.on_confirmation = [&] {
      EXPECT_FALSE(d.wizard().Enabled());
      EXPECT_FALSE(d.backdrop().Enabled());
      message_seen.push_back(d.confirmation().message().Text());
    };
    d.on_wizard = [&] {
      auto& w = d.wizard();
      for (const Page* page : {&kWelcome, &kLicence, &kDestination}) {
        w.second_button().Click();
        ExpectPage(d, *page);
        EXPECT_TRUE(w.Enabled());
        EXPECT_FALSE(d.confirmation().Visible());
        w.first_button().Click();
      }
      ExpectPage(d, kFinished);
    };
    d.Run();
    EXPECT_EQ(d.confirmations, 3);
    EXPECT_FALSE(d.Ended()) << "only the wizard's loop was left";
    ASSERT_EQ(message_seen.size(), 3u);
    EXPECT_EQ(message_seen[0], message_seen[2]);
  }
}

TEST(ExitConfirmationTest, CloseBoxOnEveryPageAsksAndIsRefused) {
  Driver d;
  d.confirmation_answers.assign(4, Answer::kResume);
  d.on_wizard = [&] {
    auto& w = d.wizard();
    for (const Page* page : {&kWelcome, &kLicence, &kDestination, &kFinished}) {
      const int before = d.confirmations;
      w.Close();
      EXPECT_EQ(d.confirmations, before + 1) << page->name;
      EXPECT_TRUE(w.Visible()) << page->name;
      ExpectPage(d, *page);
      if (page != &kFinished) w.first_button().Click();
    }
  };
  d.Run();
  EXPECT_FALSE(d.Ended());
}

TEST(ExitConfirmationTest, ExitSetupEndsTheProgramFromEveryPage) {
  // (page reached by this many first-button presses, open by the close box)
  for (int presses = 0; presses < 4; ++presses) {
    for (const bool close_box : {false, true}) {
      SCOPED_TRACE(std::to_string(presses) + (close_box ? " close box" : ""));
      if (presses == 3 && !close_box) continue;  // "Finish" asks nothing
      Driver d;
      d.confirmation_answers = {Answer::kExitSetup};
      bool after_exit_ran = false;
      d.on_wizard = [&] {
        for (int i = 0; i < presses; ++i) d.wizard().first_button().Click();
        if (close_box) {
          d.wizard().Close();
        } else {
          d.wizard().second_button().Click();
        }
        after_exit_ran = true;
        // Nothing acts once the program is ending: no second question.
        d.wizard().Close();
        d.wizard().second_button().Click();
      };
      EXPECT_EQ(d.Run(), 0);
      EXPECT_TRUE(d.Ended());
      EXPECT_TRUE(after_exit_ran);
      EXPECT_EQ(d.confirmations, 1);
      EXPECT_TRUE(d.system.error_reports.empty());
    }
  }
}

// -------------------------------------------------------------- installing

TEST(InstallTest, AFailedInstallLeavesTheDestinationPageWorking) {
  Driver d;
  int runs = 0;
  d.installer.run = [&](const std::string&, install::InstallPages& pages) {
    if (++runs == 1) throw platform::Exception("Incomplete Zip File");
    pages.OfferFinish();
    pages.ShowFinishedPage("done");
  };
  d.ui().folder_answers = {"D:\\Games"};
  d.on_wizard = [&] {
    auto& w = d.wizard();
    d.ToDestinationPage();
    w.first_button().Click();
    ASSERT_EQ(d.system.error_reports.size(), 1u);
    EXPECT_EQ(d.system.error_reports[0].caption, "Install");
    EXPECT_EQ(d.system.error_reports[0].text, "Incomplete Zip File.");
    ExpectPage(d, kDestination);
    EXPECT_FALSE(w.Installing());
    w.browse_button().Click();
    EXPECT_EQ(w.DestDir(), "D:\\Games\\");
    w.first_button().Click();
    ExpectPage(d, kFinished);
    EXPECT_EQ(w.body().Text(), "done");
  };
  d.Run();
  EXPECT_EQ(
      d.installer.dest_dirs,
      (std::vector<std::string>{"C:\\Program Files\\Darvex\\", "D:\\Games\\"}));
  // The hourglass for each run, however it ended.
  EXPECT_EQ(d.ui().cursor_changes,
            (std::vector<Cursor>{Cursor::kHourglass, Cursor::kDefault,
                                 Cursor::kHourglass, Cursor::kDefault}));
}

TEST(InstallTest, WhileInstallingButtonsAndCloseAttemptsDoNothing) {
  Driver d;
  d.ui().folder_answers = {"D:\\Other"};
  d.installer.run = [&](const std::string&, install::InstallPages& pages) {
    auto& w = d.wizard();
    EXPECT_TRUE(w.Installing());
    EXPECT_EQ(d.ui().cursor_changes.back(), Cursor::kHourglass);
    // What a person could do while the windows stay live.
    w.first_button().Click();
    w.second_button().Click();
    w.browse_button().Click();
    w.Close();
    pages.OfferFinish();
    w.second_button().Click();  // "Finish" waits too
    w.Close();
    pages.ShowFinishedPage("done");
    EXPECT_FALSE(d.Ended());
  };
  d.on_wizard = [&] {
    d.ToDestinationPage();
    d.wizard().first_button().Click();
    ExpectPage(d, kFinished);
    // Everything acts again once the sequence returned.
    d.wizard().second_button().Click();
  };
  d.Run();
  EXPECT_EQ(d.installer.dest_dirs.size(), 1u);
  EXPECT_EQ(d.confirmations, 0);
  EXPECT_EQ(d.ui().folder_answers.size(), 1u) << "no dialog was opened";
  EXPECT_TRUE(d.Ended());
  EXPECT_EQ(d.ui().cursor_changes.back(), Cursor::kDefault);
}

// ------------------------------------------------------------------ Browse

TEST(BrowseTest, ChoosingAFolderSetsTheDestinationAndShowsIt) {
  struct Case {
    std::optional<std::string> chosen;
    std::string dest_dir;
    std::string shown;
  };
  const Case cases[] = {
      // Cancelled, or a folder the dialog could not name: nothing changes.
      {std::nullopt, "C:\\Program Files\\Darvex\\",
       "C:\\Program Files\\Darvex\\"},
      {"", "C:\\Program Files\\Darvex\\", "C:\\Program Files\\Darvex\\"},
      // A backslash is added, unless there is one, as on a drive root.
      {"D:\\Games", "D:\\Games\\", "D:\\Games\\"},
      {"D:\\", "D:\\", "D:\\"},
      {"E:\\Games\\", "E:\\Games\\", "E:\\Games\\"},
      // Wider than the default path was (24 characters): shortened.
      {"C:\\Program Files\\Very Long Folder Name\\Darvex",
       "C:\\Program Files\\Very Long Folder Name\\Darvex\\",
       "C:\\...\\Darvex\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("(cancel)"));
    Driver d;
    d.ui().folder_answers = {c.chosen};
    d.on_wizard = [&] {
      d.ToDestinationPage();
      d.wizard().browse_button().Click();
      EXPECT_EQ(d.wizard().DestDir(), c.dest_dir);
      EXPECT_EQ(d.wizard().dest_label().Text(), c.shown);
      EXPECT_EQ(d.wizard().dest_label().Width(),
                static_cast<int>(c.shown.size()) * 6);
      d.wizard().first_button().Click();
    };
    d.Run();
    EXPECT_EQ(d.installer.dest_dirs, std::vector<std::string>{c.dest_dir});
    ASSERT_EQ(d.ui().calls.size(), 1u);
    EXPECT_EQ(d.ui().calls[0].text, "Select directory");
  }
}

TEST(BrowseTest, TheDialogStartsOnTheFolderOnlyWhenItExists) {
  Driver d;
  d.ui().folder_answers = {"D:\\Games", std::nullopt, std::nullopt};
  d.on_wizard = [&] {
    d.ToDestinationPage();
    auto& browse = d.wizard().browse_button();
    browse.Click();  // the default folder does not exist
    browse.Click();  // D:\Games\ does not exist either
    d.files.existing.insert("D:\\Games\\");
    browse.Click();
  };
  d.Run();
  const auto& calls = d.ui().calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].folder, "");
  EXPECT_EQ(calls[1].folder, "");
  EXPECT_EQ(calls[2].folder, "D:\\Games\\");
  // Asked with the trailing backslash, as the folder is held.
  EXPECT_EQ(d.files.asked,
            (std::vector<std::string>{"C:\\Program Files\\Darvex\\",
                                      "D:\\Games\\", "D:\\Games\\"}));
}

TEST(BrowseTest, TheDefaultFolderIsPreselectedWhenItExists) {
  Driver d;
  d.files.existing.insert("C:\\Program Files\\Darvex\\");
  d.on_wizard = [&] {
    d.ToDestinationPage();
    d.wizard().browse_button().Click();
  };
  d.Run();
  ASSERT_EQ(d.ui().calls.size(), 1u);
  EXPECT_EQ(d.ui().calls[0].folder, "C:\\Program Files\\Darvex\\");
  EXPECT_EQ(d.wizard().DestDir(), "C:\\Program Files\\Darvex\\");
}

TEST(BrowseTest, TheShownPathNeverGetsWiderThanTheOneBefore) {
  Driver d;
  d.ui().folder_answers = {"D:\\", "D:\\Games", "C:\\A"};
  std::vector<std::string> shown;
  d.on_wizard = [&] {
    d.ToDestinationPage();
    for (int i = 0; i < 3; ++i) {
      d.wizard().browse_button().Click();
      shown.push_back(d.wizard().dest_label().Text());
    }
  };
  d.Run();
  // After D:\ (18 pixels) not even "...\" (24) fits; then the limit is 0.
  EXPECT_EQ(shown, (std::vector<std::string>{"D:\\", "", ""}));
  EXPECT_EQ(d.wizard().DestDir(), "C:\\A\\");
  EXPECT_EQ(d.wizard().dest_label().Width(), 0);
}

}  // namespace
