/*
 * Tests the two user interfaces that report to an InstallReport. SilentUserInterface answers every
 * message box itself and cancels every file or folder dialog, recording each answer as an event.
 * ReportingUserInterface forwards every call to a person (here FakeUserInterface), returns that
 * person's answer and reports only the message boxes. Each test checks both the answers and
 * RecordingReport's event list.
 */
#include "install/reporting_user_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_user_interface.h"
#include "recording_report.h"

namespace install {
namespace {

using platform::MessageButtons;
using platform::MessageResult;
using testing_support::FakeUserInterface;
using testing_support::RecordingReport;

TEST(SilentUserInterface, AnswersEveryQuestionAsDocumentedAndReportsIt) {
  RecordingReport report;
  SilentUserInterface ui(report);
  // Replace the existing file; give up on a disk nobody can insert;
  // acknowledge a warning.
  EXPECT_EQ(ui.MessageBox("Replace existing file a.txt?", "File Exists Alert",
                          MessageButtons::kYesNo),
            MessageResult::kYes);
  // With no one to act, a request that needs a person's action is cancelled.
  EXPECT_EQ(ui.MessageBox("Please insert disk 2 of the multi-disk set.", "",
                          MessageButtons::kOkCancel),
            MessageResult::kCancel);
  EXPECT_EQ(ui.MessageBox("font\rmessage", "Install", MessageButtons::kOk),
            MessageResult::kOk);
  EXPECT_EQ(ui.OpenFileDialog("Open a Zip File", "*.zip", "C:\\"),
            std::nullopt);
  EXPECT_EQ(ui.FolderDialog(""), std::nullopt);
  EXPECT_EQ(ui.FolderDialogAt("", "C:\\Games\\"), std::nullopt);
  ui.SetCursor(platform::Cursor::kHourglass);
  ui.ProcessMessages();
  // Enums print as integers: kYesNo and kYes both print as 2, kOkCancel and kCancel as 1, kOk as
  // 0. FolderDialogAt's note leaves out the start folder, and SetCursor and ProcessMessages leave
  // no event.
  EXPECT_EQ(report.events,
            (std::vector<std::string>{
                "message Replace existing file a.txt? 2 -> 2",
                "message Please insert disk 2 of the multi-disk set. 1 -> 1",
                "message font\rmessage 0 -> 0",
                "note file dialog \"Open a Zip File\": cancelled, nobody to "
                "answer",
                "note folder dialog \"\": cancelled, nobody to answer",
                "note folder dialog \"\": cancelled, nobody to answer",
            }));
}

TEST(ReportingUserInterface, AsksThePersonAndReportsTheAnswer) {
  RecordingReport report;
  FakeUserInterface person;
  person.message_answers = {MessageResult::kNo};
  person.folder_answers = {std::string("D:\\Games")};
  ReportingUserInterface ui(person, report);
  EXPECT_EQ(ui.MessageBox("Replace existing file a.txt?", "File Exists Alert",
                          MessageButtons::kYesNo),
            MessageResult::kNo);
  // The folder comes from the person's queued answers, and the start folder is passed on to them
  // unchanged.
  EXPECT_EQ(ui.FolderDialogAt("", "C:\\"),
            std::optional<std::string>("D:\\Games"));
  ui.ProcessMessages();
  ui.SetCursor(platform::Cursor::kHourglass);
  ASSERT_EQ(person.calls.size(), 2u);
  EXPECT_EQ(person.calls[0].caption, "File Exists Alert");
  EXPECT_EQ(person.calls[1].folder, "C:\\");
  EXPECT_EQ(person.process_messages_count, 1);
  EXPECT_EQ(person.cursor_changes,
            std::vector<platform::Cursor>{platform::Cursor::kHourglass});
  // Only the message box is reported; its answer kNo prints as 3.
  EXPECT_EQ(report.events, std::vector<std::string>{
                               "message Replace existing file a.txt? 2 -> 3"});
}

}  // namespace
}  // namespace install
