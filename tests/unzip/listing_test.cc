/*
 * Reads a two-entry archive built behind a two-byte stub and checks both forms of FormatListing.
 * The tab-separated form has one line per entry, with the directory and the file name in separate
 * fields. The table form is padded, and the test looks for one entry line and the closing totals
 * in it. The CRC-32 values given to the builder pass through as stored, and the table prints the
 * stamp's fields as they stand, hour 24 included.
 */
#include "zipx/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_file_system.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "unzip/zip_reader.h"

namespace zipx {
namespace {

TEST(ListingTest, TableAndTabSeparatedForms) {
  testing_support::TempDir dir;
  testing_support::FakeFileSystem fs;
  testing_support::FakeUserInterface ui;
  testing_support::WriteBytes(
      dir.path() / "l.zip",
      testing_support::BuildZip({{.name = "docs/\x80.txt",
                                  .data = "abc",
                                  .method = 8,
                                  .flags = 0x0002,
                                  .stamp = 0x5821C000,
                                  .crc = 0x0A0B0C0D},
                                 {.name = "z", .data = "", .crc = 0x12345678}},
                                {.stub = "xx", .offsets_count_stub = false}));
  unzip::ZipReader reader(fs, ui);
  reader.SetZipName(dir.Native("l.zip"));
  reader.ReadZip();

  // In the tab form, flags print as four hex digits and CRC-32 and stamp as eight each. An entry
  // without a directory gets an empty field before its name.
  EXPECT_EQ(FormatListing(reader, true),
            "0\t8\t0002\t0a0b0c0d\t3\t3\t5821c000\tdocs\\\t\xC0.txt\n"
            "1\t0\t0000\t12345678\t0\t0\t58216000\t\tz\n");
  const std::string table = FormatListing(reader, false);
  EXPECT_NE(
      table.find("    0 deflated     0x0002 0a0b0c0d            3            "
                 "3 2024-01-01 24:00:00 docs\\\xC0.txt\n"),
      std::string::npos)
      << table;
  EXPECT_NE(table.find("2 entries, 3 bytes compressed, 3 bytes uncompressed\n"
                       "1 part\n"
                       "note: the directory was rebuilt from the local "
                       "headers\n"),
            std::string::npos)
      << table;
}

}  // namespace
}  // namespace zipx
