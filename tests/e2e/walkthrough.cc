// A scripted walk through the setup program for a newcomer without a display
// (scripts/run): starts Install.exe, goes through every page as a person
// would, says what it sees at each step, takes a screenshot of each, installs,
// and ends by showing what was installed and where the screenshots are.
//
// Usage: e2e_walkthrough.exe PROGRAM   (a Windows path)
// Exit code 0 when the product was installed and the program ended.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/dialogs.h"
#include "e2e/support/driver.h"
#include "e2e/support/screens.h"
#include "e2e/support/system.h"

namespace {

// Counts the steps across the whole run. Step increments it before printing, so the first step is
// numbered 1.
int step_number = 0;

// Flushes after every line, so each line shows up at once even while the program under test is
// still running and stdout is a pipe.
void Say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Step(const std::string& text) {
  Say("");
  Say("  " + std::to_string(++step_number) + ". " + text);
}

// A text of the program shown line by line, indented.
void Quote(const std::wstring& text) {
  std::wstring line;
  wchar_t previous = 0;
  // The added carriage return ends the last line, so text with no final break is still printed.
  // For example, "a\r\nb" prints "a", skips the line feed because it follows a carriage return,
  // and then prints "b" at the added return.
  for (const wchar_t c : text + L"\r") {
    // Labels break lines with a carriage return; an edit control gives
    // carriage return and line feed.
    if (c == L'\n' && previous == L'\r') {
      previous = c;
      continue;
    }
    previous = c;
    if (c == L'\r' || c == L'\n') {
      Say("       | " + e2e::Utf8(line));
      line.clear();
    } else {
      line += c;
    }
  }
}

// Drops a leading "Z:" and turns every backslash into a slash, so "Z:\shots\x" becomes "/shots/x".
// Any other drive letter stays as it is.
std::string UnixPath(const std::wstring& windows_path) {
  std::string path = e2e::Utf8(windows_path);
  if (path.rfind("Z:", 0) == 0) path = path.substr(2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

void Shot(HWND window, const std::string& what) {
  const auto file = e2e::Screenshot(window, what);
  // If there is no backslash, find_last_of gives npos, npos + 1 wraps to 0, and the whole name is
  // printed.
  const auto slash = file.find_last_of(L'\\');
  Say("     screenshot: " + e2e::Utf8(file.substr(slash + 1)));
}

int Fail(const std::string& why) {
  Say("");
  Say("walk-through: " + why);
  return 1;
}

// Waits for a window of the form class with this exact caption that belongs to the process. The
// callers treat a null result as "did not appear".
HWND Form(DWORD process_id, const std::wstring& caption) {
  return e2e::WaitForWindowOfClass(process_id, L"PlatformForm", caption);
}

// Polls for up to kWaitMs until a speed button with this text exists on the form. It gives null if
// none comes in time.
HWND Button(HWND form, const std::wstring& text) {
  HWND found = nullptr;
  e2e::WaitUntil(e2e::kWaitMs, [&] {
    const auto control = e2e::FindControl(form, text, L"PlatformSpeedButton");
    found = control ? control->window : nullptr;
    return found != nullptr;
  });
  return found;
}

// Returns false only when the button never appeared. The click itself is not checked.
bool Press(HWND form, const std::wstring& text) {
  const HWND button = Button(form, text);
  if (button == nullptr) return false;
  Say("     press \"" + e2e::Utf8(text) + "\"");
  e2e::Click(button);
  return true;
}

// The texts of the visible labels of a form, top to bottom.
std::vector<std::wstring> Labels(HWND form) {
  // Hidden labels, labels with empty text and controls of any other class are left out.
  std::vector<std::wstring> texts;
  for (const auto& c : e2e::Controls(form)) {
    if (c.visible && c.class_name == L"PlatformLabel" && !c.text.empty()) {
      texts.push_back(c.text);
    }
  }
  return texts;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Fail("usage: e2e_walkthrough PROGRAM");
  const std::wstring program_path = argv[1];
  const std::wstring product = L"Darvex";
  const std::wstring dir = L"C:\\Program Files\\Darvex\\";
  // Groups this run's screenshots and forgets earlier ones of the same test, so the index lists
  // only this walk-through.
  e2e::SetScreenshotGroup("walkthrough");
  e2e::ForgetScreenshotsOfCurrentTest();
  // A fresh start: an earlier walk-through's product goes first.
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin");
  e2e::DeleteRegistryTree(
      HKEY_LOCAL_MACHINE,
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product);
  e2e::RemoveTree(dir);
  e2e::RemoveTree(e2e::CommonProgramsFolder() + L"\\" + product);

  Step("Starting " + e2e::Utf8(program_path));
  // The path is quoted so that one with spaces stays a single argument.
  e2e::Process program(e2e::Quoted(program_path));
  const HWND backdrop = Form(program.id(), product);
  const HWND wizard = Form(program.id(), L"Welcome");
  if (backdrop == nullptr || wizard == nullptr) {
    return Fail("the backdrop and the wizard did not appear");
  }
  const SIZE screen = e2e::ScreenSize();
  Say("     the backdrop covers the " + std::to_string(screen.cx) + "x" +
      std::to_string(screen.cy) +
      " desktop; the wizard \"Welcome\" stands at " +
      e2e::ToString(e2e::Describe(wizard).screen));
  for (const auto& text : Labels(wizard)) Quote(text);
  // The result is ignored. The call only waits until the Next button exists, so the screenshot
  // shows a page that has been built.
  Button(wizard, L"Next");
  Shot(nullptr, "backdrop and welcome page");

  Step("Welcome page -> licence page");
  if (!Press(wizard, L"Next") ||
      !e2e::WaitForText(wizard, L"License Agreement")) {
    return Fail("the licence page did not come");
  }
  // The licence text sits in an edit control on the wizard. If none is found, nothing is quoted
  // and the walk goes on.
  const HWND memo = e2e::WaitForChild(wizard, L"Edit", L"");
  if (memo != nullptr) {
    std::wstring licence = e2e::WindowText(memo);
    // Only the text before the first "\r\n1." is quoted, and "\r..." adds a closing line "...". If
    // the marker is missing, find gives npos and substr keeps the whole text.
    Quote(licence.substr(0, licence.find(L"\r\n1.")) + L"\r...");
  }
  Shot(wizard, "licence page");

  Step("Licence page -> destination page");
  // Yes accepts the licence. The next page is known by its heading text and by its Browse...
  // button.
  if (!Press(wizard, L"Yes") || !e2e::WaitForText(wizard, L"Выберите путь") ||
      Button(wizard, L"Browse...") == nullptr) {
    return Fail("the destination page did not come");
  }
  Say("     the product goes into " + e2e::Utf8(dir));
  Shot(wizard, "destination page");

  Step("Cancel asks first; Resume goes back to the page");
  Press(wizard, L"Cancel");
  // The exit confirmation is a separate form captioned "Install" in the same process.
  const HWND confirmation = Form(program.id(), L"Install");
  if (confirmation == nullptr) return Fail("no exit confirmation");
  for (const auto& text : Labels(confirmation)) Quote(text);
  Button(confirmation, L"Resume");
  Shot(confirmation, "exit confirmation");
  Press(confirmation, L"Resume");
  // Waits until the confirmation is gone, so the next press goes to the wizard and not to a
  // closing window.
  e2e::WaitForWindowGone(confirmation);

  Step("Browse... opens the folder dialog on the default folder's place");
  Press(wizard, L"Browse...");
  // If no folder dialog appears, this step prints nothing more and the walk continues.
  if (const auto dialog = e2e::FolderDialog::WaitFor(program.id())) {
    const auto selected = dialog->SelectedPath();
    Say("     selected: " +
        (selected.empty()
             ? std::string("nothing (the folder does not exist yet)")
             : e2e::Utf8(selected)));
    Shot(dialog->window(), "folder dialog");
    Say("     press \"Cancel\": nothing changes");
    dialog->Cancel();
  }

  Step("Yes installs");
  Press(wizard, L"Yes");
  std::optional<e2e::MessageBoxInfo> box;
  // Each round looks for a message box with a zero wait and then for the Finish button. Button
  // itself can block for up to kWaitMs a round, and the whole wait stops after 60000 ms.
  const bool finished = e2e::WaitUntil(60000, [&] {
    box = e2e::WaitForMessageBox(program.id(), 0);
    return box.has_value() ||
           e2e::WindowText(Button(wizard, L"Finish")) == L"Finish";
  });
  // A message box is checked first: even if Finish also appeared, any box counts as a failed
  // install. The box is answered with OK before the walk stops.
  if (box) {
    Say("     " + e2e::ToString(*box));
    Shot(box->window, "message");
    e2e::Answer(*box, IDOK);
    return Fail("the install reported a problem");
  }
  if (!finished) return Fail("the install did not finish within a minute");
  for (const auto& text : Labels(wizard)) Quote(text);
  Shot(wizard, "finished page");

  Step("Finish ends the program");
  Press(wizard, L"Finish");
  const DWORD code = program.Wait(e2e::kWaitMs);
  Say("     exit code " + std::to_string(code));

  Step("What was installed");
  Say("     " + e2e::Utf8(dir) + ":");
  // A file that cannot be read is listed as 0 bytes.
  for (const auto& name : e2e::FolderEntries(dir)) {
    const auto bytes = e2e::ReadFileBytes(dir + name);
    Say("       " + e2e::Utf8(name) + "  (" +
        std::to_string(bytes ? bytes->size() : 0) + " bytes)");
  }
  const auto value = e2e::ReadRegistryValue(HKEY_LOCAL_MACHINE,
                                            L"Software\\Quelmorin", L"AppPath");
  // The value's bytes are read as UTF-16. Ten bytes give five characters, and cutting at the first
  // NUL drops a stored terminator, leaving four. An odd final byte is ignored.
  if (value && value->bytes.size() >= 2) {
    std::wstring text(value->bytes.size() / 2, L'\0');
    std::memcpy(text.data(), value->bytes.data(), text.size() * 2);
    text.resize(wcsnlen(text.c_str(), text.size()));
    Say("     HKEY_LOCAL_MACHINE\\Software\\Quelmorin  AppPath = \"" +
        e2e::Utf8(text) + "\" (REG_SZ)");
  }
  const std::wstring group = e2e::CommonProgramsFolder() + L"\\" + product;
  Say("     Start menu group " + e2e::Utf8(group) + ":");
  for (const auto& name : e2e::FolderEntries(group)) {
    const auto link = e2e::ReadShortcut(group + L"\\" + name);
    // The shortcut's target and working folder are narrow strings in code page 1251, converted
    // before printing as UTF-8.
    Say("       " + e2e::Utf8(name) + " -> " +
        (link ? e2e::Utf8(e2e::FromCp1251(link->target)) + "  (in " +
                    e2e::Utf8(e2e::FromCp1251(link->working_dir)) + ")"
              : std::string("unreadable")));
  }
  Say("");
  Say("Screenshots: " + UnixPath(e2e::ScreensDir()) + "/index.html");
  // Earlier failures have already returned 1. Here the result follows only the program's own exit
  // code.
  return code == 0 ? 0 : 1;
}
