/*
 * Checks the entry and end-record models and the free functions beside them. It covers the
 * defaults of a new ZipHeaderInfo, how setting its name or directory keeps filename_length in
 * step, and which fields an assignment carries. It also covers DOS stamp clamping, conversion of a
 * stamp to a day count, and the sign each ZipSortMode gives in CompareEntries. Stamp builds the
 * packed DOS values the date cases feed in, and Entry fills only the fields a compare case needs.
 */
#include "unzip/zip_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unzip {
namespace {

TEST(ZipHeaderInfoTest, StartsWithTheRecordDefaults) {
  const ZipHeaderInfo e;
  EXPECT_EQ(e.version_made_by, 20);
  EXPECT_EQ(e.version_needed, 20);
  EXPECT_EQ(e.compression_method, 8);
  EXPECT_EQ(e.crc32, 0xFFFFFFFFu);
  EXPECT_EQ(e.internal_attributes, 1);
  EXPECT_EQ(e.external_attributes, 0x20u);
  EXPECT_EQ(e.filename_length, 0);
  EXPECT_FALSE(e.file_comment);
  EXPECT_FALSE(e.Selected);
}

TEST(ZipHeaderInfoTest,
     NameChangesRecomputeTheLengthAndDirectoriesEndInBackslash) {
  ZipHeaderInfo e;
  e.filename_length = 99;
  // filename_length is the directory plus the file name: 0 + 10 here, then 5 + 10 = 15 once the
  // directory is docs\.
  e.SetFileName("readme.txt");
  EXPECT_EQ(e.filename_length, 10);
  e.SetDirectory("docs");
  EXPECT_EQ(e.Directory(), "docs\\");
  EXPECT_EQ(e.filename_length, 15);
  // A directory that already ends in a backslash gets no second one.
  e.SetDirectory("docs\\");
  EXPECT_EQ(e.Directory(), "docs\\");
  e.filename_length = 7;
  e.SetFileName("readme.txt");  // the same value: nothing is recomputed
  EXPECT_EQ(e.filename_length, 7);
  e.SetDirectory("");
  EXPECT_EQ(e.Directory(), "");
  EXPECT_EQ(e.filename_length, 10);
}

TEST(ZipHeaderInfoTest, AssignmentCopiesTheCommentOnlyWithItsLength) {
  ZipHeaderInfo source;
  source.SetDirectory("a");
  source.SetFileName("b");
  source.relative_offset = -5;
  source.Selected = true;
  source.second_flag = true;
  source.file_comment = "note";
  ZipHeaderInfo copy;
  copy.file_comment = "old";
  // Assignment copies names, offset and flags, but copies the comment only when
  // file_comment_length is nonzero. With length 0, even copy's old comment is cleared.
  copy = source;
  EXPECT_EQ(copy.Directory() + copy.FileName(), "a\\b");
  EXPECT_EQ(copy.relative_offset, -5);
  EXPECT_TRUE(copy.Selected);
  EXPECT_TRUE(copy.second_flag);
  EXPECT_FALSE(copy.file_comment) << "source has no comment length";
  source.file_comment_length = 4;
  copy.Assign(source);
  EXPECT_EQ(copy.file_comment, "note");
}

TEST(EndCentralTest, ClearResetsEveryField) {
  EndCentral end;
  end.signature = 1;
  end.this_disk = 2;
  end.total_entries = 3;
  end.central_offset = 4;
  end.comment_length = 5;
  end.comment = "x";
  end.comment_position = 6;
  end.modified = true;
  // Clear resets every field and puts the end record signature back, not 0.
  end.Clear();
  EXPECT_EQ(end.signature, 0x06054B50u);
  EXPECT_EQ(end.this_disk, 0);
  EXPECT_EQ(end.total_entries, 0);
  EXPECT_EQ(end.central_offset, 0u);
  EXPECT_EQ(end.comment_length, 0);
  EXPECT_FALSE(end.comment);
  EXPECT_EQ(end.comment_position, 0u);
  EXPECT_FALSE(end.modified);
}

constexpr uint32_t Stamp(int year, int month, int day, int hour, int minute,
                         int second) {
  // Packs date and time as DOS does: year - 1980, month and day go in the high 16 bits, and hour,
  // minute and second / 2 in the low 16. There is no range check, but every input below still fits
  // its bit field; for example, hour 31 fits in 5 bits and year 2107, as 127, in 7.
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day)
          << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(FixDosDateTimeTest, ClampsEachPartAndKeepsValidStampsBitForBit) {
  struct Case {
    const char* what;
    uint32_t in;
    uint32_t out;
  };
  // Each field is clamped to its own range, not checked against the calendar. Month goes to 1..12,
  // day up from 0 to 1, hour to 24, minute to 59, second to 58 and year to 2099, so all zero
  // becomes 1980-01-01 00:00:00.
  const Case cases[] = {
      {"valid", Stamp(2024, 1, 1, 12, 0, 0), Stamp(2024, 1, 1, 12, 0, 0)},
      {"valid, hour 24 kept", Stamp(2024, 2, 29, 24, 0, 0),
       Stamp(2024, 2, 29, 24, 0, 0)},
      {"30 February is not clamped", Stamp(2023, 2, 30, 1, 2, 4),
       Stamp(2023, 2, 30, 1, 2, 4)},
      {"month 0", Stamp(2024, 0, 1, 12, 0, 0), Stamp(2024, 1, 1, 12, 0, 0)},
      {"month 15", Stamp(2024, 15, 1, 12, 0, 0), Stamp(2024, 12, 1, 12, 0, 0)},
      {"day 0", Stamp(2024, 3, 0, 12, 0, 0), Stamp(2024, 3, 1, 12, 0, 0)},
      {"hour 31", Stamp(2024, 1, 1, 31, 0, 0), Stamp(2024, 1, 1, 24, 0, 0)},
      {"minute 63", Stamp(2024, 1, 1, 1, 63, 0), Stamp(2024, 1, 1, 1, 59, 0)},
      {"second 62", Stamp(2024, 1, 1, 1, 1, 62), Stamp(2024, 1, 1, 1, 1, 58)},
      {"year 2107", Stamp(2107, 1, 1, 0, 0, 0), Stamp(2099, 1, 1, 0, 0, 0)},
      {"all zero", 0, Stamp(1980, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixDosDateTime(c.in), c.out) << c.what;
  }
}

TEST(DosStampToDateTimeTest, CountsDaysFrom1899AndRejectsImpossibleTimes) {
  // 1980-01-01 is day 29221, and noon adds 0.5. Hour 24, 29 February of a non-leap year and month
  // 0 give no value.
  EXPECT_DOUBLE_EQ(*DosStampToDateTime(Stamp(2024, 1, 1, 12, 0, 0)), 45292.5);
  EXPECT_DOUBLE_EQ(*DosStampToDateTime(Stamp(1980, 1, 1, 0, 0, 0)), 29221.0);
  EXPECT_DOUBLE_EQ(*DosStampToDateTime(Stamp(2000, 3, 1, 0, 0, 0)), 36586.0);
  EXPECT_FALSE(DosStampToDateTime(Stamp(2024, 1, 1, 24, 0, 0)));
  EXPECT_FALSE(DosStampToDateTime(Stamp(2023, 2, 29, 0, 0, 0)));
  EXPECT_FALSE(DosStampToDateTime(Stamp(2024, 0, 1, 0, 0, 0)));
}

ZipHeaderInfo Entry(const std::string& dir, const std::string& name,
                    uint32_t compressed = 0, uint32_t uncompressed = 0,
                    uint32_t stamp = 0, uint16_t disk = 0, int32_t offset = 0) {
  ZipHeaderInfo e;
  e.SetDirectory(dir);
  e.SetFileName(name);
  e.compressed_size = compressed;
  e.uncompressed_size = uncompressed;
  e.dos_stamp = stamp;
  e.disk_number_start = disk;
  e.relative_offset = offset;
  return e;
}

// Reduces a compare result to -1, 0 or 1 so cases can state only the order.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareEntriesTest, EveryModeAsTheTableSays) {
  const uint32_t early = Stamp(2000, 1, 1, 0, 0, 0);
  const uint32_t late = Stamp(2001, 1, 1, 0, 0, 0);
  // Hour 24 makes this stamp unconvertible, so ByDate counts it as day 0 and it sorts after early.
  const uint32_t invalid = Stamp(2001, 1, 1, 24, 0, 0);
  struct Case {
    const char* what;
    ZipSortMode mode;
    ZipHeaderInfo a;
    ZipHeaderInfo b;
    int sign;
  };
  // The date, compressed size and rate modes give B's key minus A's, so larger keys sort first.
  // ByDate and ByUnCompressedSize return -1 rather than 0 for equal keys. ByName compares the
  // directory and then the name, folding only ASCII letters. ByNone orders by disk, then by signed
  // offset, ascending.
  const Case cases[] = {
      {"name folds A-Z", ZipSortMode::ByName, Entry("Docs", "A.TXT"),
       Entry("docs", "a.txt"), 0},
      {"name: directory first", ZipSortMode::ByName, Entry("a", "z"),
       Entry("b", "a"), -1},
      {"name: Cyrillic not folded", ZipSortMode::ByName, Entry("", "\xC0"),
       Entry("", "\xE0"), -1},
      {"file name only", ZipSortMode::ByFileName, Entry("b", "a"),
       Entry("a", "b"), -1},
      {"directory only", ZipSortMode::ByDirectoryName, Entry("b", "a"),
       Entry("a", "b"), 1},
      {"date: later B", ZipSortMode::ByDate, Entry("", "", 0, 0, early),
       Entry("", "", 0, 0, late), 1},
      {"date: equal is never 0", ZipSortMode::ByDate, Entry("", "", 0, 0, late),
       Entry("", "", 0, 0, late), -1},
      {"date: unconvertible counts as 0", ZipSortMode::ByDate,
       Entry("", "", 0, 0, invalid), Entry("", "", 0, 0, early), 1},
      {"compressed: larger B", ZipSortMode::ByCompressedSize, Entry("", "", 5),
       Entry("", "", 6), 1},
      {"compressed: signed 32-bit difference", ZipSortMode::ByCompressedSize,
       Entry("", "", 0), Entry("", "", 0x80000000u), -1},
      {"uncompressed: equal is never 0", ZipSortMode::ByUnCompressedSize,
       Entry("", "", 0, 7), Entry("", "", 0, 7), -1},
      // 1/8 = 12.5% rounds to 12, 3/8 = 37.5% to 38.
      {"rate: halves to even", ZipSortMode::ByRate, Entry("", "", 3, 8),
       Entry("", "", 1, 8), -1},
      {"rate: capped at 100", ZipSortMode::ByRate, Entry("", "", 300, 100),
       Entry("", "", 100, 100), 0},
      {"rate: negative size counts 0", ZipSortMode::ByRate,
       Entry("", "", 0, 0x80000000u), Entry("", "", 1, 1), 1},
      {"none: disk first", ZipSortMode::ByNone, Entry("", "", 0, 0, 0, 2, 0),
       Entry("", "", 0, 0, 0, 1, 100), 1},
      {"none: signed offsets", ZipSortMode::ByNone,
       Entry("", "", 0, 0, 0, 0, -1), Entry("", "", 0, 0, 0, 0, 1), -1},
      {"none: equal", ZipSortMode::ByNone, Entry("", "", 0, 0, 0, 0, 9),
       Entry("", "", 0, 0, 0, 0, 9), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareEntries(c.mode, c.a, c.b)), c.sign) << c.what;
  }
  // The ByRate result itself is the rate difference: B's 12 minus A's 38.
  EXPECT_EQ(CompareEntries(ZipSortMode::ByRate, Entry("", "", 3, 8),
                           Entry("", "", 1, 8)),
            12 - 38);
}

}  // namespace
}  // namespace unzip
