// The install services' portable parts: the registry held in memory (the
// POSIX registry and the tests' fake) and the string rules every registry
// shares; on POSIX, the equivalents that stand in for resources, platform
// facts and shortcuts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace platform {
namespace {

// A key created as "\\Software\\Quelmorin" is reopened as "SOFTWARE\\quelmorin", and the value set
// as "AppPath" is read back as "apppath".
TEST(MemoryRegistryTest, KeysAndNamesMatchWithoutRegardToCase) {
  MemoryRegistry registry;
  EXPECT_EQ(
      registry.OpenKey(RegistryRoot::kLocalMachine, "Software\\Quelmorin"),
      nullptr);
  {
    // The handle lives only in this block, so the later read must find the value in the registry
    // itself.
    auto key = registry.CreateKey(RegistryRoot::kLocalMachine,
                                  "\\Software\\Quelmorin");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->SetString("AppPath", "C:\\Darvex\\"));
  }
  // The leading backslash only says where the path starts.
  auto key =
      registry.OpenKey(RegistryRoot::kLocalMachine, "SOFTWARE\\quelmorin");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->QueryValue("apppath"),
            (RegistryValue{kRegString, std::string("C:\\Darvex\\\0", 11)}));
  // Every level exists; the other root is apart.
  EXPECT_NE(registry.OpenKey(RegistryRoot::kLocalMachine, "Software"), nullptr);
  EXPECT_EQ(registry.OpenKey(RegistryRoot::kCurrentUser, "Software\\Quelmorin"),
            nullptr);
  auto software = registry.OpenKey(RegistryRoot::kLocalMachine, "Software");
  EXPECT_NE(software->OpenKey("Quelmorin"), nullptr);
  // OpenKey on an opened key looks one name below it; an absent child gives null rather than an
  // exception.
  EXPECT_EQ(software->OpenKey("Other"), nullptr);
}

// ReadString accepts both string types and cuts at the first NUL, keeping everything when there is
// none; a missing value gives nullopt, and any other type throws ERegistryException naming the
// value.
TEST(MemoryRegistryTest, ReadStringTakesStringsUpToTheirFirstNul) {
  MemoryRegistry registry;
  const std::string path = "Software\\Shell Folders";
  // Put stores a type and raw bytes as given, so values SetString would never write can be set up.
  registry.Put(RegistryRoot::kCurrentUser, path, "Plain",
               {kRegString, std::string("C:\\Start\0", 9)});
  // These are eight bytes: the text stops at the first NUL, so "z" is dropped, and %X% comes back
  // unexpanded.
  registry.Put(RegistryRoot::kCurrentUser, path, "Expand",
               {kRegExpandString, std::string("%X%\\y\0z\0", 8)});
  registry.Put(RegistryRoot::kCurrentUser, path, "Bare",
               {kRegString, "no NUL"});
  registry.Put(RegistryRoot::kCurrentUser, path, "Number",
               {kRegDword, std::string("\1\0\0\0", 4)});
  registry.Put(RegistryRoot::kCurrentUser, path, "Bytes", {kRegBinary, "ab"});
  auto key = registry.OpenKey(RegistryRoot::kCurrentUser, path);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ReadString(*key, "Plain"), "C:\\Start");
  EXPECT_EQ(ReadString(*key, "Expand"), "%X%\\y");
  EXPECT_EQ(ReadString(*key, "Bare"), "no NUL");
  EXPECT_EQ(ReadString(*key, "Missing"), std::nullopt);
  for (const char* name : {"Number", "Bytes"}) {
    try {
      ReadString(*key, name);
      ADD_FAILURE() << name << ": no error";
    } catch (const ERegistryException& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("Invalid data type for '") + name + "'");
    }
  }
}

// The memory registry answers as the system's does (win32_services_test):
// numbers in four little-endian bytes, a key removed only when empty.
TEST(MemoryRegistryTest, NumbersAndRemovalOfValuesAndEmptyKeys) {
  MemoryRegistry registry;
  auto key = registry.CreateKey(RegistryRoot::kLocalMachine, "Software\\Q\\E");
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->SetDword("Size", 0x01020304));
  // 0x01020304 is kept as 04 03 02 01, lowest byte first.
  EXPECT_EQ(key->QueryValue("size"),
            (RegistryValue{kRegDword, std::string("\x04\x03\x02\x01", 4)}));
  // A sibling whose name sorts between the key and its subkeys.
  registry.CreateKey(RegistryRoot::kLocalMachine, "Software\\Q E");
  // E still holds the value Size, so it cannot be removed yet.
  EXPECT_FALSE(
      registry.DeleteKey(RegistryRoot::kLocalMachine, "Software\\Q\\E"));
  // Value names match in any case; a second removal finds nothing and reports false.
  EXPECT_TRUE(key->DeleteValue("SIZE"));
  EXPECT_FALSE(key->DeleteValue("Size"));
  // Q is not empty while its subkey E exists.
  EXPECT_FALSE(registry.DeleteKey(RegistryRoot::kLocalMachine, "Software\\Q"));
  // The leading backslash and lower case still reach E, which is now empty.
  EXPECT_TRUE(
      registry.DeleteKey(RegistryRoot::kLocalMachine, "\\software\\q\\e"));
  EXPECT_TRUE(registry.DeleteKey(RegistryRoot::kLocalMachine, "Software\\Q"));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::kLocalMachine, "Software\\Q"));
  // Removing Q must leave "Q E" alone although its name begins with Q.
  EXPECT_TRUE(registry.KeyExists(RegistryRoot::kLocalMachine, "Software\\Q E"));
  EXPECT_FALSE(registry.DeleteKey(RegistryRoot::kLocalMachine, "Software\\Q"));
}

#ifndef _WIN32
// This reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// MapResourceFiles takes name, type and file; Find matches name and type in any case and returns
// the file's bytes, here with a NUL and 0xFF to show nothing is cut short.
TEST(PosixServicesTest, MappedResourceFilesByNameAndTypeInAnyCase) {
  testing_support::TempDir temp;
  std::string bytes = "payload";
  bytes += std::string("\0\xff", 2);
  testing_support::WriteBytes(temp.path() / "payload.bin", bytes);
  testing_support::WriteBytes(temp.path() / "empty.bin", "");
  auto resources =
      MapResourceFiles({{"AUTO", "CUSTOM", temp.Native("payload.bin")},
                        {"EMPTY", "CUSTOM", temp.Native("empty.bin")},
                        {"GONE", "CUSTOM", temp.Native("gone.bin")}});
  const auto found = resources->Find("auto", "custom");
  EXPECT_EQ(std::string(found.begin(), found.end()), bytes);
  // An empty file is still found and gives no bytes.
  EXPECT_TRUE(resources->Find("EMPTY", "Custom").empty());
  // A listed file that is missing and a name never listed throw the same EResNotFound message.
  for (const char* name : {"GONE", "OTHER"}) {
    try {
      resources->Find(name, "custom");
      ADD_FAILURE() << name << ": no error";
    } catch (const EResNotFound& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("Resource ") + name + " not found");
    }
  }
  // The program itself carries none here.
  EXPECT_THROW(SystemResources().Find("AUTO", "custom"), EResNotFound);
}

TEST(PosixServicesTest, NoSystemFilesAndTextShortcuts) {
  // Only the 0x800 bit of the reported version is checked, and it must be clear.
  EXPECT_EQ(SystemPlatformFacts().Version() & 0x800, 0u);
  testing_support::TempDir temp;
  std::filesystem::create_directories(temp.path() / "group");
  // On POSIX the shortcut is a text file with a [Shortcut] section of target, arguments and
  // working directory, the last written as given, trailing slash included.
  SystemShellLinks().CreateShortcut(temp.Native("app.exe"), "",
                                    temp.Native("group/app.lnk"),
                                    temp.Native() + "/");
  EXPECT_EQ(FileText(temp.path() / "group" / "app.lnk"),
            "[Shortcut]\nTarget=" + temp.Native("app.exe") +
                "\nArguments=\nWorkingDirectory=" + temp.Native() + "/\n");
  // A missing group: no shortcut and no error.
  SystemShellLinks().CreateShortcut(temp.Native("app.exe"), "",
                                    temp.Native("none/app.lnk"), "");
  // The missing folder is not created.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "none"));
}
#endif

}  // namespace
}  // namespace platform
