/*
 * Exercises ZipReader against archives built byte by byte in a scratch folder. It reads them
 * through a fake file system and a fake user interface, which records cursor changes, message
 * pumping and file dialogs. Each test writes an archive, points the reader at it with SetZipName,
 * calls ReadZip, then checks the entry view, the end record or the exception raised. Archives come
 * from BuildZip, or from separate LocalEntry, CentralRecord and EndRecord pieces when the layout
 * must be broken. Several cases corrupt or drop the end record so the reader must rebuild the list
 * by scanning local headers. The entry view follows the sort mode in force at the last read, and a
 * read keeps the old directory when the file's stamp is unchanged.
 */
#include "unzip/zip_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fakes/fake_user_interface.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "platform/errors.h"
#include "unzip/decoders/crc32.h"
#include "unzip/errors.h"

namespace unzip {
namespace {

using testing_support::BuildZip;
using testing_support::ZipEntrySpec;
using testing_support::ZipLayout;

// The members are built in the order they are declared. reader_ takes fs_ and ui_ in its
// constructor, so it must come after them. Every test starts from a reader with its defaults.
class ZipReaderTest : public ::testing::Test {
 protected:
  // Writes `bytes` as `name` in the scratch folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    testing_support::WriteBytes(dir_.path() / name, bytes);
    return dir_.Native(name);
  }
  // Sets the name, then reads. Tests that need the path, or must catch an error from one of the
  // two calls alone, make the calls themselves.
  void Read(const std::string& name, const std::string& bytes) {
    reader_.SetZipName(Write(name, bytes));
    reader_.ReadZip();
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < reader_.Count(); ++i) {
      paths.push_back(reader_.Entry(i).Directory() +
                      reader_.Entry(i).FileName());
    }
    return paths;
  }
  // Runs `read` and returns the message of the exception of type E it raises.
  template <typename E, typename F>
  std::string MessageOf(F read) {
    try {
      read();
    } catch (const E& e) {
      return e.what();
    }
    // Reached only when read() returns normally; the marker makes EXPECT_EQ report the missing
    // exception. An exception of any other type passes out to the test.
    return "(no exception)";
  }

  testing_support::TempDir dir_;
  testing_support::FakeFileSystem fs_;
  testing_support::FakeUserInterface ui_;
  ZipReader reader_{fs_, ui_};
};

// The data are 5, 6 and 15 bytes long. Later offset sums add these lengths to the 30-byte local
// header and each name's length.
const std::vector<ZipEntrySpec> kThree = {
    {.name = "a.txt", .data = "alpha"},
    {.name = "docs/b.txt", .data = "bravo!"},
    {.name = "c.txt", .data = "charlie charlie"},
};

TEST_F(ZipReaderTest, StartsWithItsDefaults) {
  EXPECT_EQ(reader_.ThisVersion(), 218);
  reader_.SetThisVersion(5);
  // SetThisVersion(5) leaves the version at 218.
  EXPECT_EQ(reader_.ThisVersion(), 218);
  EXPECT_EQ(reader_.SortMode(), ZipSortMode::ByNone);
  EXPECT_EQ(reader_.OverwriteMode(), UZOverwriteMode::Prompt);
  EXPECT_EQ(reader_.IncompleteZipMode(), IncompleteZipMode::izAssumeMulti);
  EXPECT_TRUE(reader_.DoProcessMessages());
  EXPECT_TRUE(reader_.RetainAttributes());
  EXPECT_TRUE(reader_.CheckPartLabels());
  EXPECT_FALSE(reader_.KeepZipOpen());
  EXPECT_EQ(reader_.PartCount(), 1);
  EXPECT_EQ(reader_.PartMode(), 0);
  EXPECT_EQ(reader_.Count(), 0);
  EXPECT_TRUE(static_cast<bool>(reader_.OnGetNextDisk));
  EXPECT_FALSE(static_cast<bool>(reader_.OnInCompleteZip));
  reader_.SetRootDir("top");
  // SetRootDir appends a backslash, so "top" reads back as top\\.
  EXPECT_EQ(reader_.RootDir(), "top\\");
}

TEST_F(ZipReaderTest, FindsTheEndRecordBehindCommentsUpTo65506Bytes) {
  struct Case {
    std::size_t comment_length;
    bool found;
  };
  // The boundary is exact: an end record behind a 65506-byte comment is still found, but one more
  // byte is not. The failed search then raises EIncompleteZip under the default izAssumeMulti
  // mode.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{1000, true},
                       Case{65506, true}, Case{65507, false}}) {
    ZipLayout layout;
    layout.comment = std::string(c.comment_length, 'c');
    const std::string bytes = BuildZip(kThree, layout);
    const std::string name =
        "comment" + std::to_string(c.comment_length) + ".zip";
    if (c.found) {
      Read(name, bytes);
      EXPECT_EQ(reader_.Count(), 3) << c.comment_length;
      EXPECT_EQ(reader_.EndRecord().comment_length, c.comment_length);
      // The comment follows the end record directly, so its position is the file size minus its
      // length; with a 1000-byte comment it starts 1000 bytes before the end.
      EXPECT_EQ(reader_.EndRecord().comment_position,
                bytes.size() - c.comment_length);
    } else {
      EXPECT_EQ(MessageOf<EIncompleteZip>([&] { Read(name, bytes); }),
                "Incomplete Zip File")
          << c.comment_length;
    }
  }
}

TEST_F(ZipReaderTest, ShortFilesAreIncompleteAndLeaveNoName) {
  // An empty file, 21 bytes (one short of an end record) and 22 zero bytes (long enough but with
  // no signature) all count as incomplete, and the failed read clears ZipName.
  for (const std::string& bytes :
       {std::string(), std::string(21, 'P'), std::string(22, '\0')}) {
    EXPECT_EQ(MessageOf<EIncompleteZip>([&] { Read("short.zip", bytes); }),
              "Incomplete Zip File")
        << bytes.size();
    EXPECT_EQ(reader_.ZipName(), "");
    EXPECT_EQ(reader_.Count(), 0);
  }
}

TEST_F(ZipReaderTest, MissingFileRaisesTheOpenErrorAndKeepsTheName) {
  const std::string path = dir_.Native("missing.zip");
  reader_.SetZipName(path);
  // A missing file raises the platform open error naming the path, and unlike the incomplete cases
  // the name stays set.
  EXPECT_EQ(MessageOf<platform::EFOpenError>([&] { reader_.ReadZip(); }),
            "Cannot open file " + path);
  EXPECT_EQ(reader_.ZipName(), path);
}

TEST_F(ZipReaderTest, SplitsStoredPathsAndConvertsOemNames) {
  Read("paths.zip", BuildZip({{.name = "docs/readme.txt"},
                              {.name = "readme"},
                              {.name = "dir/sub/"},
                              {.name = "\x80\xA0.txt"},
                              {.name = "x:y"}}));
  ASSERT_EQ(reader_.Count(), 5);
  EXPECT_EQ(reader_.Entry(0).Directory(), "docs\\");
  EXPECT_EQ(reader_.Entry(0).FileName(), "readme.txt");
  EXPECT_EQ(reader_.Entry(0).filename_length, 15);
  EXPECT_EQ(reader_.Entry(1).Directory(), "");
  EXPECT_EQ(reader_.Entry(1).FileName(), "readme");
  EXPECT_EQ(reader_.Entry(2).Directory(), "dir\\sub\\");
  EXPECT_EQ(reader_.Entry(2).FileName(), "");
  // OEM 866 to ANSI 1251: capital A and small a.
  EXPECT_EQ(reader_.Entry(3).FileName(), "\xC0\xE0.txt");
  EXPECT_EQ(reader_.Entry(4).Directory(), "x:\\");
  EXPECT_EQ(reader_.Entry(4).FileName(), "y");
  // Filename(i) returns the name alone, without its directory.
  EXPECT_EQ(reader_.Filename(0), "readme.txt");
}

TEST_F(ZipReaderTest, TakesEveryCentralFieldAndFixesTheStamp) {
  // The 7-byte stub is counted in the stored offsets, so the directory is taken as is, without a
  // rebuild.
  Read("fields.zip", BuildZip({{.name = "f",
                                .data = "xyz",
                                .method = 8,
                                .flags = 0x0809,
                                .stamp = 0x58016000,
                                .crc = 0xCAFEBABE,
                                .external = 0x21,
                                .extra = "EXTRA",
                                .comment = "note"}},
                              {.stub = std::string(7, 's')}));
  const ZipHeaderInfo& e = reader_.Entry(0);
  EXPECT_EQ(e.version_made_by, 0x031E);
  EXPECT_EQ(e.flags, 0x0809);
  EXPECT_EQ(e.compression_method, 8);
  // The month sits in bits 5 to 8 of the DOS date in the high half. 0x5801 has month 0, and
  // setting bit 5 gives 0x5821, month 1.
  EXPECT_EQ(e.dos_stamp, 0x58216000u) << "month 0 becomes 1";
  EXPECT_EQ(e.crc32, 0xCAFEBABEu);
  EXPECT_EQ(e.compressed_size, 3u);
  EXPECT_EQ(e.uncompressed_size, 3u);
  EXPECT_EQ(e.extra_field_length, 5);
  EXPECT_EQ(e.file_comment_length, 4);
  EXPECT_FALSE(e.file_comment);
  EXPECT_EQ(e.internal_attributes, 0);
  EXPECT_EQ(e.external_attributes, 0x21u);
  EXPECT_EQ(e.relative_offset, 7);
  // The central directory follows the one local entry: stub 7, local header 30, name 1, extra 5
  // and data 3.
  EXPECT_EQ(e.central_offset, 7 + 30 + 1 + 5 + 3);
  EXPECT_FALSE(reader_.Rebuilt());
}

TEST_F(ZipReaderTest, ByNoneListsByLocalHeaderOffset) {
  // The central records come in the order c, a, b, but ByNone lists by local header offset, which
  // gives back the file order a, b, c.
  Read("order.zip", BuildZip(kThree, {.central_order = {2, 0, 1}}));
  EXPECT_EQ(reader_.Count(), 3);
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"a.txt", "docs\\b.txt", "c.txt"}));
}

TEST_F(ZipReaderTest, EntryViewFollowsTheSortModeOfTheLastRead) {
  const std::string bytes = BuildZip(kThree, {.central_order = {2, 0, 1}});
  reader_.SetSortMode(ZipSortMode::ByCompressedSize);
  Read("sorted.zip", bytes);
  // ByCompressedSize puts the largest first: c.txt (15 bytes), docs/b.txt (6), then a.txt (5).
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"c.txt", "docs\\b.txt", "a.txt"}));
  // A plain field: nothing moves until the directory is read again.
  reader_.SetSortMode(ZipSortMode::ByFileName);
  EXPECT_EQ(reader_.Filename(0), "c.txt");
  // A new file name makes ReadZip read the directory again, and that read applies the sort mode
  // set in between.
  reader_.SetZipName(Write("sorted2.zip", bytes));
  reader_.ReadZip();
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"a.txt", "docs\\b.txt", "c.txt"}));
  reader_.SetSortMode(ZipSortMode::ByDirectoryName);
  reader_.SetZipName(Write("sorted3.zip", bytes));
  reader_.ReadZip();
  // Equal keys: the later entry goes before the earlier ones.
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"c.txt", "a.txt", "docs\\b.txt"}));
}

TEST_F(ZipReaderTest, IndexOutsideTheViewRaisesAListError) {
  Read("three.zip", BuildZip(kThree));
  for (int index : {3, -1}) {
    // A past-the-end index and a negative one both raise EListError with the index in the message.
    EXPECT_EQ(MessageOf<platform::EListError>([&] { reader_.Filename(index); }),
              "Index " + std::to_string(index) + " is out of range");
  }
}

TEST_F(ZipReaderTest, TwoRecordsForOneLocalHeaderAreADuplicate) {
  // Both central records give local offset 0, where a.txt lies, so the second one collides with
  // the first.
  std::string bytes = testing_support::LocalEntry(kThree[0]);
  const std::string central = testing_support::CentralRecord(kThree[0], 0) +
                              testing_support::CentralRecord(kThree[1], 0);
  // The central directory starts right after the single local entry, so its offset is that entry's
  // length.
  const auto offset = static_cast<uint32_t>(bytes.size());
  bytes += central + testing_support::EndRecord(
                         {.entries = 2,
                          .central_size = static_cast<uint32_t>(central.size()),
                          .central_offset = offset});
  const std::string path = Write("dup.zip", bytes);
  reader_.SetZipName(path);
  EXPECT_EQ(MessageOf<platform::EListError>([&] { reader_.ReadZip(); }),
            "Duplicate Object index");
  EXPECT_EQ(reader_.ZipName(), path) << "not cleared";
  // Regression: the half-read directory (one entry) passed for the archive's
  // own on the next read, the file's stamp being the same.
  EXPECT_EQ(MessageOf<platform::EListError>([&] { reader_.ReadZip(); }),
            "Duplicate Object index");
  // After the repeated failure, no entries are left in the view.
  EXPECT_EQ(reader_.Count(), 0);
}

// Left open by the format: the end record promises a record that is not
// there. An entry pointing nowhere would reach extraction; the read fails.
TEST_F(ZipReaderTest, AMissingCentralRecordMakesTheArchiveBad) {
  std::string bytes = testing_support::LocalEntry(kThree[0]);
  const std::string central = testing_support::CentralRecord(kThree[0], 0);
  const auto offset = static_cast<uint32_t>(bytes.size());
  // The end record claims two 46-byte records in both runs. One run puts nothing after the first
  // record; the other puts a bare central signature where the second should start.
  for (const std::string& tail : {std::string(), std::string("PK\x01\x02")}) {
    const std::string archive =
        bytes + central + tail +
        testing_support::EndRecord(
            {.entries = 2, .central_size = 2 * 46, .central_offset = offset});
    EXPECT_EQ(MessageOf<EBadZipFile>([&] { Read("short_dir.zip", archive); }),
              "Not a valid zip file!");
    // EBadZipFile clears the name and the entry list, as the incomplete cases do.
    EXPECT_EQ(reader_.ZipName(), "");
    EXPECT_EQ(reader_.Count(), 0);
  }
}

TEST_F(ZipReaderTest, StubWithUnfixedOffsetsIsRebuiltFromLocalHeaders) {
  // With offsets_count_stub false, the stored offsets ignore the 100-byte stub and point at the
  // wrong bytes. The reader therefore rebuilds the list by scanning for local headers.
  Read("stub.zip", BuildZip(kThree, {.stub = std::string(100, 's'),
                                     .offsets_count_stub = false}));
  EXPECT_TRUE(reader_.Rebuilt());
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"a.txt", "docs\\b.txt", "c.txt"}));
  // No central record matches a scanned offset: local-header values stay.
  EXPECT_EQ(reader_.Entry(0).relative_offset, 100);
  EXPECT_EQ(reader_.Entry(0).external_attributes, 0u);
  EXPECT_EQ(reader_.Entry(0).version_made_by, 0);
  EXPECT_EQ(reader_.PartCount(), 1);
  // The scan shows the hourglass and restores the default cursor when it ends.
  EXPECT_EQ(ui_.cursor_changes,
            (std::vector<platform::Cursor>{platform::Cursor::kHourglass,
                                           platform::Cursor::kDefault}));

  Read("stub_fixed.zip", BuildZip(kThree, {.stub = std::string(100, 's')}));
  EXPECT_FALSE(reader_.Rebuilt());
  // When the offsets count the stub, the central directory is used directly, so its external
  // attributes come through.
  EXPECT_EQ(reader_.Entry(0).external_attributes, 0x20u);
}

TEST_F(ZipReaderTest, RebuildMergesCentralRecordsWhereOffsetsAgree) {
  std::string bytes = BuildZip(kThree);
  // The end record has no comment, so its last 6 bytes are the 4-byte directory offset and the
  // 2-byte comment length. Flipping the low bit of the offset's low byte moves the offset by one
  // and forces a rebuild.
  bytes[bytes.size() - 6] ^= 0x01;  // the central directory offset, off by one
  Read("merge.zip", bytes);
  EXPECT_TRUE(reader_.Rebuilt());
  ASSERT_EQ(reader_.Count(), 3);
  // Central fields reach a rebuilt entry only where its scanned local offset equals a record's
  // offset; version_made_by shows the merge happened.
  EXPECT_EQ(reader_.Entry(1).version_made_by, 0x031E);
  EXPECT_EQ(reader_.Entry(1).external_attributes, 0x20u);
  // Entry 1's central record lies after the three local entries (a: 30+5+5, b: 30+10+6, c:
  // 30+5+15) and after a.txt's 46+5-byte record.
  EXPECT_EQ(reader_.Entry(1).central_offset,
            30 + 5 + 5 + 30 + 10 + 6 + 30 + 5 + 15 + 46 + 5);
}

TEST_F(ZipReaderTest, RebuildStepsOverDataDescriptors) {
  std::vector<ZipEntrySpec> entries = kThree;
  // a.txt gets flag bit 3 and a signed descriptor (a 4-byte signature plus 12 bytes) after its
  // data. No central directory or end record is written.
  entries[0].flags = 8;
  entries[0].data += std::string("PK\x07\x08", 4) + std::string(12, 'd');
  std::string bytes;
  for (auto& e : entries) {
    std::string local = testing_support::LocalEntry(e);
    // Bytes 18 and 22 of a local header start the compressed and uncompressed sizes. Their low
    // bytes become 21 - 16 = 5, the length of alpha, so the header sizes leave out the descriptor.
    if (e.flags & 8) {
      // The sizes in the header do not count the descriptor.
      local[18] = local[22] = static_cast<char>(e.data.size() - 16);
    }
    bytes += local;
  }
  // izAssumeBad lets a file without an end record be rebuilt instead of raising EIncompleteZip.
  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  Read("dd.zip", bytes);
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"a.txt", "docs\\b.txt", "c.txt"}));
}

// The shapes of a data descriptor: with or without its signature, 32-bit
// or 64-bit sizes.
enum class Descriptor { kSigned32, kSigned64, kBare32, kBare64 };

// An entry written as a stream: flag bit 3, CRC-32 and sizes 0 in the local
// header, the true ones (e.crc, the data's length, `uncompressed`) in a
// descriptor of `shape` after the data.
std::string StreamedEntry(const ZipEntrySpec& spec, Descriptor shape,
                          uint32_t uncompressed) {
  ZipEntrySpec e = spec;
  e.flags |= 8;
  std::string out = testing_support::LocalEntry(e);
  // Clears the local header's CRC and both sizes, the 12 bytes from offset 14, so only the
  // descriptor holds them.
  out.replace(14, 12, std::string(12, '\0'));
  const bool wide =
      shape == Descriptor::kSigned64 || shape == Descriptor::kBare64;
  if (shape == Descriptor::kSigned32 || shape == Descriptor::kSigned64) {
    out += "PK\x07\x08";
  }
  // The descriptor carries the entry's CRC and the data's length as the compressed size. The
  // 64-bit shapes add a zero high word after each size.
  testing_support::Put32(out, testing_support::EntryCrc(e));
  testing_support::Put32(out, static_cast<uint32_t>(e.data.size()));
  if (wide) testing_support::Put32(out, 0);
  testing_support::Put32(out, uncompressed);
  if (wide) testing_support::Put32(out, 0);
  return out;
}

// Groups the three values a descriptor supplies so that one EXPECT_EQ compares them all. The
// stream operator below prints the CRC in hex when a check fails.
struct Sizes {
  uint32_t crc;
  uint64_t compressed;
  uint64_t uncompressed;
  bool operator==(const Sizes&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sizes& s) {
  return out << std::hex << s.crc << std::dec << " " << s.compressed << "/"
             << s.uncompressed;
}
Sizes SizesOf(const ZipHeaderInfo& e) {
  return {e.crc32, e.compressed_size, e.uncompressed_size};
}

// Regression: the scan stepped over "compressed size (0) + 16" bytes, landed
// inside the first entry's data and listed that entry alone, with sizes 0.
TEST_F(ZipReaderTest, RebuildTakesStreamedEntrySizesFromTheirDescriptors) {
  // The compressed sizes are the data lengths, 10 and 11. The uncompressed 100 and 200 appear only
  // in the descriptors, so matching them proves the descriptors were read.
  const ZipEntrySpec a{
      .name = "a.txt", .data = "deflated a", .method = 8, .crc = 0xA1A2A3A4};
  const ZipEntrySpec b{
      .name = "b.txt", .data = "deflated bb", .method = 8, .crc = 0xB1B2B3B4};
  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  for (const Descriptor shape : {Descriptor::kSigned32, Descriptor::kSigned64,
                                 Descriptor::kBare32, Descriptor::kBare64}) {
    SCOPED_TRACE(static_cast<int>(shape));
    const std::string a_bytes = StreamedEntry(a, shape, 100);
    const std::string entries = a_bytes + StreamedEntry(b, shape, 200);
    // Cut off before the central directory: the first descriptor ends at
    // the next local header, the second at the end of the file.
    Read("cut.zip", entries);
    ASSERT_EQ(Paths(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(SizesOf(reader_.Entry(0)), (Sizes{0xA1A2A3A4, 10, 100}));
    EXPECT_EQ(SizesOf(reader_.Entry(1)), (Sizes{0xB1B2B3B4, 11, 200}));
    // b.txt's header starts right after a.txt and its descriptor.
    EXPECT_EQ(reader_.Entry(1).relative_offset,
              static_cast<int32_t>(a_bytes.size()));

    // With the central directory after them but its offset wrong: the last
    // descriptor ends at the first central record, and the records merge.
    std::string central = testing_support::CentralRecord(a, 0) +
                          testing_support::CentralRecord(
                              b, static_cast<uint32_t>(a_bytes.size()));
    // An end-record offset of 7 points inside a.txt's header, so the reader rebuilds and then
    // merges both central records by their offsets.
    Read("offset_wrong.zip",
         entries + central +
             testing_support::EndRecord(
                 {.entries = 2,
                  .central_size = static_cast<uint32_t>(central.size()),
                  .central_offset = 7}));
    EXPECT_TRUE(reader_.Rebuilt());
    ASSERT_EQ(reader_.Count(), 2);
    EXPECT_EQ(reader_.Entry(1).version_made_by, 0x031E);
  }
}

TEST_F(ZipReaderTest, SignatureInsideStreamedDataIsNotItsEnd) {
  // Deflate data as one stored block whose bytes hold a local header
  // signature, and before it something shaped like a descriptor that does
  // not fit the data in front of it.
  std::string content = "text PK";
  // The fake descriptor claims a compressed size of 5, but 12 entry bytes come before its
  // signature: 5 bytes of block header plus text PK. It must therefore be rejected, and the local
  // header signature after it lies inside the data as well.
  content += std::string("PK\x07\x08", 4) + "crc." +
             std::string("\5\0\0\0", 4) + "size" +
             std::string("PK\x03\x04", 4) + " more text";
  // A deflate stored block: byte 1 marks it final and stored, then come the 16-bit LEN and its
  // one's complement NLEN, then the raw content.
  std::string deflated = "\x01";
  testing_support::Put16(deflated, static_cast<uint32_t>(content.size()));
  testing_support::Put16(deflated,
                         ~static_cast<uint32_t>(content.size()) & 0xFFFF);
  deflated += content;
  // The CRC of the uncompressed content: start from all ones, add the bytes, invert the result.
  const uint32_t crc =
      ~AddToCrc(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(content.data()),
                content.size());
  const std::string stray = StreamedEntry(
      {.name = "stray.txt", .data = deflated, .method = 8, .crc = crc},
      Descriptor::kSigned32, static_cast<uint32_t>(content.size()));
  const std::string after_text = "after";
  // after.txt has its sizes in its header, which gives the scan a true next header to end
  // stray.txt's descriptor search.
  const std::string after = testing_support::LocalEntry(
      {.name = "after.txt",
       .data = after_text,
       .crc = ~AddToCrc(0xFFFFFFFF,
                        reinterpret_cast<const uint8_t*>(after_text.data()),
                        after_text.size())});
  const std::string path = Write("stray.zip", stray + after);

  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  reader_.SetZipName(path);
  reader_.ReadZip();
  ASSERT_EQ(Paths(), (std::vector<std::string>{"stray.txt", "after.txt"}));
  EXPECT_EQ(SizesOf(reader_.Entry(0)),
            (Sizes{crc, static_cast<uint32_t>(deflated.size()),
                   static_cast<uint32_t>(content.size())}));

  std::filesystem::create_directory(dir_.path() / "out");
  reader_.SetDestDir(dir_.Native("out"));
  reader_.SetDoAll(true);
  // Extracting both entries proves the data bounds were right: stray.txt must inflate to the
  // content, and after.txt must come out whole.
  EXPECT_EQ(reader_.UnZip(), 2);
  auto contents = [&](const char* name) {
    std::ifstream in(dir_.path() / "out" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(contents("stray.txt"), content);
  EXPECT_EQ(contents("after.txt"), after_text);
}

TEST_F(ZipReaderTest, StreamedEntryWithoutAFittingDescriptorEndsTheScan) {
  const std::string next =
      testing_support::LocalEntry({.name = "next.txt", .data = "n"});
  const ZipEntrySpec stored{.name = "s.txt", .data = "stored", .crc = 7};
  std::string no_descriptor = StreamedEntry(stored, Descriptor::kSigned32, 6);
  // Dropping the last 16 bytes removes the whole signed 32-bit descriptor.
  no_descriptor.resize(no_descriptor.size() - 16);
  std::string one_byte_off = StreamedEntry(stored, Descriptor::kSigned32, 6);
  // A descriptor's last 8 bytes are its two sizes. This sets the compressed size's low byte to 7,
  // one more than the 6 bytes of stored.
  one_byte_off[one_byte_off.size() - 8] = 7;
  struct Case {
    const char* what;
    std::string entry;
  };
  const Case cases[] = {
      {"no descriptor", no_descriptor},
      {"compressed size one too many", one_byte_off},
      // Stored data is as long as the file it holds.
      {"stored, sizes differ", StreamedEntry(stored, Descriptor::kSigned32, 5)},
  };
  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  for (const Case& c : cases) {
    // next.txt is a sound entry, yet it stays unlisted behind the broken one.
    Read("lost.zip", c.entry + next);
    // Nothing says where the entry's data ends, so nothing after it is
    // trusted; the entry keeps its local header's values.
    ASSERT_EQ(Paths(), std::vector<std::string>{"s.txt"}) << c.what;
    EXPECT_EQ(SizesOf(reader_.Entry(0)), (Sizes{0, 0, 0})) << c.what;
  }
}

TEST_F(ZipReaderTest, DescriptorSearchLetsMessagesRunEvery10240Bytes) {
  // Searching 25000 bytes of data passes the 10240-byte step at 10240 and at 20480, so the message
  // pump runs twice.
  const std::string bytes = StreamedEntry(
      {.name = "big", .data = std::string(25000, 'd'), .method = 8},
      Descriptor::kSigned32, 90000);
  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  Read("big.zip", bytes);
  EXPECT_EQ(reader_.Entry(0).compressed_size, 25000u);
  EXPECT_EQ(ui_.process_messages_count, 2);
  // With DoProcessMessages off, the second read adds nothing to the count.
  reader_.SetDoProcessMessages(false);
  Read("big2.zip", bytes);
  EXPECT_EQ(ui_.process_messages_count, 2);
}

TEST_F(ZipReaderTest, NoEndRecordRebuildsOnlyWhenAssumedBad) {
  // The archive is cut right after the second local entry (a.txt takes 40 bytes, docs/b.txt 46),
  // leaving no central directory or end record.
  const std::string bytes =
      BuildZip(kThree).substr(0, 30 + 5 + 5 + 30 + 10 + 6);
  EXPECT_EQ(MessageOf<EIncompleteZip>([&] { Read("cut.zip", bytes); }),
            "Incomplete Zip File");

  std::vector<IncompleteZipMode> seen;
  // The handler receives the current mode and may change it. The reader keeps the handler's
  // choice, as IncompleteZipMode shows afterwards.
  reader_.OnInCompleteZip = [&](IncompleteZipMode& mode) {
    seen.push_back(mode);
    mode = IncompleteZipMode::izAssumeBad;
  };
  Read("cut.zip", bytes);
  EXPECT_EQ(seen,
            std::vector<IncompleteZipMode>{IncompleteZipMode::izAssumeMulti});
  EXPECT_EQ(reader_.IncompleteZipMode(), IncompleteZipMode::izAssumeBad);
  EXPECT_TRUE(reader_.Rebuilt());
  EXPECT_EQ(Paths(), (std::vector<std::string>{"a.txt", "docs\\b.txt"}));

  // P bytes with a partial three-byte signature hold no local header for the scan to find, so the
  // file is bad and the name is cleared.
  EXPECT_EQ(MessageOf<EBadZipFile>(
                [&] { Read("junk.zip", std::string(5000, 'P') + "PK\x03"); }),
            "Not a valid zip file!");
  EXPECT_EQ(reader_.ZipName(), "");
}

TEST_F(ZipReaderTest, ScanStartsAt14000ForSelfExtractors) {
  // A stray local header inside the program in front of the archive.
  std::string stub =
      std::string(500, 's') +
      testing_support::LocalEntry({.name = "decoy", .data = "d"});
  stub += std::string(15000 - stub.size(), 's');
  const std::string bytes =
      BuildZip(kThree, {.stub = stub, .offsets_count_stub = false});
  struct Case {
    const char* name;
    std::vector<std::string> paths;
  };
  // A name ending in .zip is scanned from 0, and only the decoy is found. A .exe name in either
  // case starts at 14000, past the decoy, and finds the three real entries.
  for (const Case& c : {Case{"setup.zip", {"decoy"}},
                        Case{"SETUP.EXE", {"a.txt", "docs\\b.txt", "c.txt"}},
                        Case{"setup.exe", {"a.txt", "docs\\b.txt", "c.txt"}}}) {
    Read(c.name, bytes);
    EXPECT_EQ(Paths(), c.paths) << c.name;
  }
}

TEST_F(ZipReaderTest, ScanLetsMessagesRunEvery10240Bytes) {
  // Scanning the 25000-byte stub passes two 10240-byte steps before the archive, so messages run
  // twice.
  const std::string bytes = BuildZip(
      kThree, {.stub = std::string(25000, 's'), .offsets_count_stub = false});
  Read("slow.zip", bytes);
  EXPECT_EQ(ui_.process_messages_count, 2);
  reader_.SetDoProcessMessages(false);
  Read("slow2.zip", bytes);
  EXPECT_EQ(ui_.process_messages_count, 2);
}

TEST_F(ZipReaderTest, ZipNameInOtherCaseKeepsTheDirectory) {
  const std::string path = Write("Keep.zip", BuildZip(kThree));
  reader_.SetZipName(path);
  reader_.ReadZip();
  std::string upper = path;
  // Upper-cases ASCII letters by subtracting 32, changing only the letters' case.
  for (auto& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  // A name that differs only in case keeps the stored name and the read directory, while a
  // different name empties the list.
  reader_.SetZipName(upper);
  EXPECT_EQ(reader_.ZipName(), path);
  EXPECT_EQ(reader_.Count(), 3);
  reader_.SetZipName(dir_.Native("other.zip"));
  EXPECT_EQ(reader_.Count(), 0);
}

TEST_F(ZipReaderTest, QuestionMarkAsksForTheFile) {
  const std::string chosen = Write("chosen.zip", BuildZip(kThree));
  const std::string ask = dir_.Native("?");
  // The fake answers each dialog from this queue; nullopt is a cancelled dialog.
  ui_.open_file_answers.push_back(std::nullopt);
  EXPECT_EQ(MessageOf<EUserCanceled>([&] { reader_.SetZipName(ask); }),
            "User canceled setting zip file name.");
  EXPECT_EQ(reader_.ZipName(), "");
  ui_.open_file_answers.push_back(chosen);
  reader_.SetZipName(ask);
  EXPECT_EQ(reader_.ZipName(), chosen);
  MessageOf<EUserCanceled>([&] { reader_.SetZipName("Q:\\nowhere\\?"); });
  ASSERT_EQ(ui_.calls.size(), 3u);
  // Each dialog has this title and the filter list below, and opens in the folder in front of the
  // question mark.
  EXPECT_EQ(ui_.calls[0].text, "Open a Zip File");
  EXPECT_EQ(ui_.calls[0].caption,
            "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files "
            "(*.JAR)|*.jar|All Files (*.*)|*.*");
  EXPECT_EQ(ui_.calls[1].folder, ask.substr(0, ask.size() - 1));
  EXPECT_EQ(ui_.calls[2].folder, "C:\\");
}

TEST_F(ZipReaderTest, ReadsAgainOnlyWhenTheStampChanges) {
  // The first archive is cut off and rebuilt; its replacement is sound.
  std::vector<ZipEntrySpec> two(kThree.begin(), kThree.begin() + 2);
  // Only a.txt's 40 bytes remain, so the first read rebuilds a single entry.
  const std::string path =
      Write("changing.zip", BuildZip(two).substr(0, 30 + 5 + 5));
  reader_.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
  reader_.SetZipName(path);
  reader_.ReadZip();
  ASSERT_TRUE(reader_.Rebuilt());
  ASSERT_EQ(reader_.Count(), 1);
  // The stamp is read back through the fake file system so that the rewritten file can be given
  // the same value.
  const uint32_t stamp =
      fs_.Open(path, platform::OpenMode::kReadShared)->GetDosStamp();

  auto set_stamp = [&](uint32_t value) {
    fs_.Open(path, platform::OpenMode::kReadWrite)->SetDosStamp(value);
  };
  // The file now holds three entries but keeps the old stamp, so ReadZip keeps the one-entry
  // directory.
  Write("changing.zip", BuildZip(kThree));
  set_stamp(stamp);
  reader_.ReadZip();
  EXPECT_EQ(reader_.Count(), 1) << "same stamp: the directory is kept";

  // Any value other than the original works; picking between two values makes sure the new one
  // differs.
  set_stamp(stamp == 0x58216000 ? 0x58216001 : 0x58216000);
  reader_.ReadZip();
  // Regression: the rebuilt flag of the first read sent every central record
  // of the new archive to the merge, which found nothing: 0 entries.
  EXPECT_FALSE(reader_.Rebuilt());
  EXPECT_EQ(reader_.Count(), 3);
}

}  // namespace
}  // namespace unzip
