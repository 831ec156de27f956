// zipx.exe itself, on Windows: its command line arrives through wmain in
// UTF-16 (a destination folder with a CJK name), and the names it extracts
// reach the disk through the wide-character API, read back the same way.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fakes/temp_dir.h"

namespace {

// Runs the command line and returns the exit code; -1 when the program
// could not be started or did not end within a minute.
int RunProgram(std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.hProcess, &code)) {
    ::TerminateProcess(process.hProcess, 1);
    code = static_cast<DWORD>(-1);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::wstring Quoted(const std::filesystem::path& path) {
  return L"\"" + path.wstring() + L"\"";
}

TEST(ZipxProgram, UnicodeNamesInAndOut) {
  testing_support::TempDir dir;
  const std::filesystem::path out = dir.path() / L"\u51FA\u529B";
  const std::filesystem::path exe =
      std::filesystem::path(ZIPX_PATH).make_preferred();
  const std::filesystem::path archive =
      std::filesystem::path(TEST_FIXTURES_DIR "/zip/modern/names_utf8_flag.zip")
          .make_preferred();
  ASSERT_EQ(RunProgram(Quoted(exe) + L" x -q --dirs -d " + Quoted(out) + L" " +
                       Quoted(archive)),
            0);
  std::map<std::wstring, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(out)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[item.path().lexically_relative(out).generic_wstring()] = bytes.str();
  }
  EXPECT_EQ(files, (std::map<std::wstring, std::string>{
                       {L"\u041F\u0440\u0438\u0432\u0435\u0442/"
                        L"\u0444\u0430\u0439\u043B.txt",
                        "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\n"},
                       {L"\u0401\u043B\u043A\u0430 \u2116"
                        L"1 \u20AC.txt",
                        "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0\n"},
                       {L"\u65E5\u672C/\u30C6\u30B9\u30C8 caf\u00E9 "
                        L"\U0001F600.txt",
                        "cjk\n"},
                       {L"ascii.txt", "plain\n"}}));
}

}  // namespace
