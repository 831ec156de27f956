// A Windows program carrying the Darvex profile's resource fragment, as the
// setup program does: the payload comes back through the lower-case type and
// installs through the engine over the system's own services; the version
// resource and the manifest are there.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cipher/gost_cipher.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "install/apps_entry.h"
#include "install/install_engine.h"
#include "install/install_record.h"
#include "install/product_profile.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "unzip/zip_reader.h"

namespace {

// A file that cannot be opened yields an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ProgramResourcesTest, PayloadIsTheProfilesPayloadFile) {
  const std::span<const uint8_t> bytes =
      platform::SystemResources().Find("AUTO", "custom");
  const std::vector<uint8_t> expected = FileBytes(PROFILE_PAYLOAD);
  // Without this check, a missing payload file and a missing resource would both be empty and
  // compare equal.
  ASSERT_GT(expected.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

// Looks up one named string in a single fixed language-and-codepage block, so a string stored
// under any other block reads as empty.
std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring query =
      std::wstring(L"\\StringFileInfo\\041904E3\\") + name;
  if (!::VerQueryValueW(info.data(), query.c_str(),
                        reinterpret_cast<void**>(&text), &length) ||
      text == nullptr) {
    // A missing value gives an empty string, so the test's comparison fails instead of reading a
    // null pointer.
    return L"";
  }
  return text;
}

TEST(ProgramResourcesTest, VersionResourceNamesProductAndMaker) {
  // A null module handle gives the path of this test program, whose own version resource is the
  // one checked.
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const DWORD size = ::GetFileVersionInfoSizeW(self, nullptr);
  // A size of zero means the program carries no version resource.
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(self, 0, size, info.data()));
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Darvex");
  EXPECT_EQ(VersionString(info, L"CompanyName"), L"Quelmorin");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.0.0.0");
}

TEST(ProgramResourcesTest, ManifestAsksForAdministratorAndIsNotDpiAware) {
  // Resource type 24 is RT_MANIFEST, and id 1 is the manifest Windows reads when a program starts.
  const HRSRC found =
      ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const char* text =
      static_cast<const char*>(::LockResource(::LoadResource(nullptr, found)));
  // The manifest text has no terminating zero, so its length comes from SizeofResource.
  const std::string manifest(text, ::SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
            std::string::npos);
  EXPECT_NE(manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"),
            std::string::npos);
  EXPECT_NE(manifest.find(">false</dpiAware>"), std::string::npos);
}

// The product's own program shows a window with the product's name and ends
// when it is closed.
TEST(ProgramResourcesTest, ProductProgramShowsItsName) {
  std::wstring path = PRODUCT_PROGRAM;
  // The path is quoted in case it holds spaces. CreateProcessW may write to its command-line
  // argument, so it gets a writable buffer.
  std::wstring command = L"\"" + path + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr,
                               FALSE, 0, nullptr, nullptr, &startup, &process));
  HWND window = nullptr;
  // Polls for up to 200 × 50 ms, about ten seconds, while the program starts and opens its window.
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    window = ::FindWindowW(L"ProductWindow", L"Darvex");
    if (window == nullptr) ::Sleep(50);
  }
  EXPECT_NE(window, nullptr);
  if (window != nullptr) {
    EXPECT_TRUE(::IsWindowVisible(window));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    ::TerminateProcess(process.hProcess, 1);
  }
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  // Starts as 1 so that a failed GetExitCodeProcess counts as a failure and not as success.
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

// Stands in for the wizard pages and keeps only the finish signal and the finished text.
class RecordingPages : public install::InstallPages {
 public:
  void OfferFinish() override { finish_offered = true; }
  void ShowFinishedPage(const std::string& text) override {
    finished_text = text;
  }
  bool finish_offered = false;
  std::string finished_text;
};

// The whole sequence over the system's services, the user excepted (no box
// may stop an unattended test): the files, the registry value and the group.
TEST(ProgramResourcesTest, InstallsTheProductOverTheSystemServices) {
  ::CoInitialize(nullptr);
  testing_support::TempDir temp;
  // The destination carries a trailing backslash; the same string is later compared with AppPath
  // and with the folder found through the registry.
  const std::string dest = temp.Native() + "\\";
  testing_support::FakeUserInterface user;
  install::InstallServices services = install::SystemInstallServices();
  // The system's services, except that the user interface is the fake, so any message box is
  // recorded instead of waiting for a click.
  install::InstallServices quiet{services.files,     user,
                                 services.resources, services.registry,
                                 services.facts,     services.shell_links};
  install::ProductProfile profile;
  profile.name = "Darvex";
  profile.default_dest_dir = "C:\\Program Files\\Darvex\\";
  profile.maker_key = "\\Software\\Quelmorin";
  install::InstallEngine engine(quiet, profile, "Install");
  cipher::GostCipher gost;
  unzip::ZipReader reader(services.files, user);
  RecordingPages pages;
  // Turns a platform error into a failure that carries its message, instead of an uncaught
  // exception that ends the test program.
  try {
    engine.Install(dest, gost, reader, pages);
  } catch (const platform::Exception& error) {
    FAIL() << error.what();
  }
  for (const char* name : {"Darvex.exe", "Readme.txt", "tahoma.TTF",
                           "riched.dll", "riched20.dll", "riched32.dll"}) {
    EXPECT_TRUE(std::filesystem::exists(temp.path() / name)) << name;
  }
  EXPECT_TRUE(pages.finish_offered);
  // rfind with position 0 tests whether the text starts with "Darvex ".
  EXPECT_EQ(pages.finished_text.rfind("Darvex ", 0), 0u);
  EXPECT_TRUE(user.MessageBoxes().empty());

  auto key = services.registry.OpenKey(platform::RegistryRoot::kLocalMachine,
                                       "Software\\Quelmorin");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(platform::ReadString(*key, "AppPath"), dest);

  // Windows NT: every user's group.
  const std::string group = services.facts.CommonProgramsFolder() + "\\Darvex";
  EXPECT_TRUE(std::filesystem::exists(group + "\\Darvex.lnk"));
  EXPECT_TRUE(std::filesystem::exists(group + "\\Readme.lnk"));
  // The uninstaller, the program's own resource, and the record.
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "Uninstall.exe"));
  // The record written into the destination lists six files.
  EXPECT_EQ(install::ReadRecord(services.files, dest).files.size(), 6u);
  // The folder found through the profile's registry entries must be the destination this install
  // used.
  EXPECT_EQ(install::InstalledFolder(services.registry, profile), dest);

  // What the install wrote outside its folder goes again: a later program
  // would start on the folder the entry names.
  std::filesystem::remove_all(group);
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Quelmorin");
  ::RegDeleteTreeW(
      HKEY_LOCAL_MACHINE,
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Darvex");
  ::CoUninitialize();
}

}  // namespace
