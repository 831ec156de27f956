// The fakes other tests build on behave as their headers say.

#include <gtest/gtest.h>

#include "fakes/fake_file_system.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"

namespace testing_support {
namespace {

using platform::DriveType;
using platform::MessageButtons;
using platform::MessageResult;

TEST(FakeFileSystem, WritesFallShortAfterTheBudget) {
  TempDir dir;
  FakeFileSystem fs;
  const std::string full = dir.Native("full.bin");
  // The budget of 5 bytes belongs to this path only: the first write of 3 fits, the next gets 2 of
  // its 4 bytes, and every later write gets 0, leaving the file at 5 bytes.
  fs.FailWritesAfter(full, 5);
  auto file = fs.Create(full);
  EXPECT_EQ(file->Write("abc", 3), 3u);
  EXPECT_EQ(file->Write("defg", 4), 2u);
  EXPECT_EQ(file->Write("h", 1), 0u);
  EXPECT_EQ(file->Size(), 5);

  // A file under another name is not limited by that budget.
  auto other = fs.Create(dir.Native("other.bin"));
  EXPECT_EQ(other->Write("abcdefgh", 8), 8u);
}

TEST(FakeFileSystem, ReportsChosenDriveFacts) {
  FakeFileSystem fs;
  fs.SetDrive("A:\\", DriveType::kRemovable, "BACKUP002");
  EXPECT_EQ(fs.GetDriveType("A:\\"), DriveType::kRemovable);
  EXPECT_EQ(fs.VolumeLabel("A:\\"), "BACKUP002");
}

TEST(FakeUserInterface, AnswersFromTheQueuesAndRecords) {
  FakeUserInterface ui;
  ui.message_answers = {MessageResult::kYes};
  ui.folder_answers = {std::string("D:\\Games")};
  ui.open_file_answers = {std::nullopt, std::string("C:\\a.zip")};

  EXPECT_EQ(ui.MessageBox("Replace?", "Alert", MessageButtons::kYesNo),
            MessageResult::kYes);
  // Once the message queue is empty, the fake answers by the buttons shown: No for Yes/No here,
  // and Cancel for OK/Cancel below.
  EXPECT_EQ(ui.MessageBox("Again?", "Alert", MessageButtons::kYesNo),
            MessageResult::kNo);  // queue empty
  EXPECT_EQ(ui.MessageBox("Disk", "", MessageButtons::kOkCancel),
            MessageResult::kCancel);
  EXPECT_EQ(ui.FolderDialogAt("Pick", "C:\\"), std::string("D:\\Games"));
  EXPECT_EQ(ui.FolderDialog("Pick"), std::nullopt);
  // The first queued open-file answer is nullopt, as if the user cancelled, so the real path only
  // comes on the second call.
  EXPECT_EQ(ui.OpenFileDialog("Open", "Zip|*.zip", "C:\\"), std::nullopt);
  EXPECT_EQ(ui.OpenFileDialog("Open", "Zip|*.zip", "C:\\"),
            std::string("C:\\a.zip"));
  ui.ProcessMessages();
  ui.ProcessMessages();
  ui.SetCursor(platform::Cursor::kHourglass);
  ui.SetCursor(platform::Cursor::kDefault);

  // Seven entries in call order: three message boxes, two folder dialogs and two open-file
  // dialogs; ProcessMessages and SetCursor are tallied in their own fields instead.
  ASSERT_EQ(ui.calls.size(), 7u);
  ASSERT_EQ(ui.MessageBoxes().size(), 3u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Replace?");
  EXPECT_EQ(ui.MessageBoxes()[2].buttons, MessageButtons::kOkCancel);
  EXPECT_EQ(ui.calls[3].kind, FakeUserInterface::Kind::kFolderDialog);
  EXPECT_EQ(ui.calls[3].folder, "C:\\");
  // The open-file dialog's filter is recorded in the caption field, and FolderDialogAt's starting
  // folder in folder.
  EXPECT_EQ(ui.calls[5].caption, "Zip|*.zip");
  EXPECT_EQ(ui.process_messages_count, 2);
  EXPECT_EQ(ui.cursor_changes,
            (std::vector<platform::Cursor>{platform::Cursor::kHourglass,
                                           platform::Cursor::kDefault}));
}

}  // namespace
}  // namespace testing_support
