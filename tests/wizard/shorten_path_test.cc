// ShortenPath and CutFirstFolder over a text width of 6 pixels a character.

#include "wizard/shorten_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Width(std::string_view text) { return static_cast<int>(text.size()) * 6; }

int WidthOf(std::string_view text) { return Width(text); }

TEST(ShortenPathTest, DropsOneLeadingFolderAPassUntilThePathFits) {
  const std::string path = "C:\\Program Files\\Very Long Folder Name\\Darvex\\";
  struct Case {
    int limit;
    std::string shown;
  };
  const Case cases[] = {
      {WidthOf(path), path},
      {WidthOf(path) + 100, path},
      {WidthOf(path) - 1, "C:\\...\\Very Long Folder Name\\Darvex\\"},
      {WidthOf("C:\\...\\Very Long Folder Name\\Darvex\\"),
       "C:\\...\\Very Long Folder Name\\Darvex\\"},
      {WidthOf("C:\\...\\Very Long Folder Name\\Darvex\\") - 1,
       "C:\\...\\Darvex\\"},
      {WidthOf("C:\\...\\Darvex\\"), "C:\\...\\Darvex\\"},
      // Narrower than C:\...\Darvex\ but as wide as C:\...\ .
      {WidthOf("C:\\...\\Darvex\\") - 1, "C:\\...\\"},
      {WidthOf("C:\\...\\"), "C:\\...\\"},
      {WidthOf("C:\\...\\") - 1, "...\\"},
      {WidthOf("...\\"), "...\\"},
      {WidthOf("...\\") - 1, ""},
      {0, ""},
      {-5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(wizard::ShortenPath(path, c.limit, Width), c.shown);
  }
}

TEST(ShortenPathTest, OddPathsShortenAsFarAsTheyCan) {
  struct Case {
    std::string path;
    int limit;
    std::string shown;
  };
  const Case cases[] = {
      // A first folder starting with a full stop loses four characters
      // before the cut; the pass still ends in the "...\" form.
      {"C:\\.hidden\\Darvex\\", 14 * 6, "C:\\...\\Darvex\\"},
      {"C:\\.ab\\Darvex\\", 14 * 6 - 1, "C:\\...\\"},
      // No backslash, no colon: nothing to cut.
      {"Darvex", 0, "Darvex"},
      {"setup.exe", 100, "setup.exe"},
      // The drive root: only the drive can go.
      {"D:\\", 18, "D:\\"},
      {"D:\\", 17, "D:"},
      {"D:\\", 0, ""},
      // A file name is kept whatever happens to its folders.
      {"C:\\Windows\\Fonts\\tahoma.TTF", 0, "tahoma.TTF"},
      {"C:\\Windows\\Fonts\\tahoma.TTF", 17 * 6, "C:\\...\\tahoma.TTF"},
      // A drive without a backslash, and a colon elsewhere.
      {"C:Darvex", 0, "Darvex"},
      {"ab:cd\\ef\\", 0, ""},
      // A path of the network form keeps its leading backslash longest.
      {"\\\\server\\share\\Darvex\\", 16 * 6, "\\...\\Darvex\\"},
      {"\\\\server\\share\\Darvex\\", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " in " + std::to_string(c.limit));
    EXPECT_EQ(wizard::ShortenPath(c.path, c.limit, Width), c.shown);
  }
}

TEST(ShortenPathTest, EndsOnAnyRunOfBackslashesColonsAndFullStops) {
  // Every path of up to eight of these characters, with nothing fitting:
  // each must end (the test would hang otherwise) with the part after the
  // last backslash or colon.
  const std::string alphabet = "\\:.a";
  for (int length = 0; length <= 8; ++length) {
    int count = 1;
    for (int i = 0; i < length; ++i) count *= 4;
    for (int n = 0; n < count; ++n) {
      std::string path;
      for (int i = 0, k = n; i < length; ++i, k /= 4) path += alphabet[k % 4];
      const auto split = path.find_last_of("\\:");
      const std::string name =
          split == std::string::npos ? path : path.substr(split + 1);
      ASSERT_EQ(wizard::ShortenPath(path, -1, Width), name) << path;
    }
  }
}

TEST(CutFirstFolderTest, ReplacesTheFirstFolderByThreeFullStops) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\Program Files\\Very Long Folder Name\\Darvex\\",
       "\\...\\Very Long Folder Name\\Darvex\\"},
      {"\\...\\Very Long Folder Name\\Darvex\\", "\\...\\Darvex\\"},
      {"\\...\\Darvex\\", "\\...\\"},
      {"\\", ""},
      {"Program Files\\Darvex\\", "...\\Darvex\\"},
      {"...\\", ""},
      {"Darvex", ""},
      {"", ""},
      // Four characters go first when the folder starts with a full stop.
      {"\\.hidden\\Darvex\\", "\\...\\Darvex\\"},
      {".ab\\cd\\", "...\\"},
      {"\\.a\\", "\\"},
      {"\\.\\", "\\"},
      {".", ""},
  };
  for (const auto& [folder, cut] : cases) {
    EXPECT_EQ(wizard::CutFirstFolder(folder), cut) << folder;
  }
}

}  // namespace
