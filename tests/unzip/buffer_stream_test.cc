/*
 * Checks BufferStream over a MemoryFile fake that records the size of each read and write the
 * stream passes on. Reads and writes move in 8192-byte blocks; the read-ahead buffer is kept only
 * for a seek to the current position, and pending output reaches the file when a block fills, on a
 * seek and on destruction. Seek origins 0, 1 and 2 count from the start, the current position and
 * the end, and failures raise platform::Exception.
 */
#include "unzip/buffer_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_file.h"
#include "platform/errors.h"

namespace unzip {
namespace {

using testing_support::MemoryFile;

// Pattern bytes i * 7 plus i / 251, so the pattern does not just repeat every 256 bytes; byte 1 is
// 7, and byte 251 is 1758 kept to its low byte, 222.
std::string Counting(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// One 10-byte read fills the read-ahead buffer with a single file read; seeks to the current
// position, absolute or relative, must not drop it.
TEST(BufferStreamTest, SeekToCurrentPositionKeepsTheReadAheadBuffer) {
  MemoryFile file(Counting(20000));
  BufferStream stream(file);
  char bytes[10];
  ASSERT_EQ(stream.Read(bytes, 10), 10u);
  ASSERT_EQ(file.reads.size(), 1u);

  EXPECT_EQ(stream.Seek(10, 0), 10);
  EXPECT_EQ(stream.Seek(0, 1), 10);
  ASSERT_EQ(stream.Read(bytes, 10), 10u);
  EXPECT_EQ(file.reads.size(), 1u) << "the buffer was dropped";
  EXPECT_EQ(std::string(bytes, 10), Counting(20000).substr(10, 10));

  // A target inside the buffer still refills: buffered bytes are reused only
  // for the current position.
  EXPECT_EQ(stream.Seek(5, 0), 5);
  // The seek back to 5 lands inside the buffered bytes yet costs a second file read.
  ASSERT_EQ(stream.Read(bytes, 10), 10u);
  EXPECT_EQ(file.reads.size(), 2u);
  EXPECT_EQ(std::string(bytes, 10), Counting(20000).substr(5, 10));
}

// Origin 2 counts from the end whatever the offset's sign: -22 and 22 both land at 100 - 22 = 78.
TEST(BufferStreamTest, EndRelativeSeekIgnoresTheOffsetsSign) {
  MemoryFile file(Counting(100));
  BufferStream stream(file);
  EXPECT_EQ(stream.Seek(-22, 2), 78);
  EXPECT_EQ(stream.Seek(22, 2), 78);
  EXPECT_EQ(stream.Size(), 100);
  EXPECT_EQ(stream.Position(), 78);
}

// From 90 a 30-byte read gets the last 10 bytes; the next gets 0 and the position stays at the
// end.
TEST(BufferStreamTest, ReadPastTheEndReturnsWhatThereIs) {
  MemoryFile file(Counting(100));
  BufferStream stream(file);
  stream.Seek(90, 0);
  char bytes[30];
  EXPECT_EQ(stream.Read(bytes, 30), 10u);
  EXPECT_EQ(std::string(bytes, 10), Counting(100).substr(90));
  EXPECT_EQ(stream.Read(bytes, 30), 0u);
  EXPECT_EQ(stream.Position(), 100);
}

// Starting at 1, reads come in 8192-byte blocks: 1 + 8192 + 8192 + 3615 reaches the end at 20000.
TEST(BufferStreamTest, ReadsAcrossBufferRefills) {
  const std::string data = Counting(20000);
  MemoryFile file(data);
  BufferStream stream(file);
  std::string got(20000, '\0');
  stream.Seek(1, 0);
  EXPECT_EQ(stream.Read(got.data(), 19999), 19999u);
  EXPECT_EQ(got.substr(0, 19999), data.substr(1));
  EXPECT_EQ(file.reads, (std::vector<std::size_t>{8192, 8192, 3615}));
}

// Full 8192-byte blocks are written as Write fills them; the 3616 bytes left over reach the file
// only when the stream is destroyed.
TEST(BufferStreamTest, WritesWholeBlocksAndTheRestOnDestruction) {
  MemoryFile file;
  const std::string data = Counting(20000);
  {
    BufferStream stream(file);
    EXPECT_EQ(stream.Write(data.data(), data.size()), 20000u);
    EXPECT_EQ(file.writes, (std::vector<std::size_t>{8192, 8192}));
    EXPECT_EQ(stream.Position(), 20000);
  }
  EXPECT_EQ(file.writes, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_EQ(file.data(), data);
}

// With the file's write budget at 100 the first block is the only write attempted, yet Write
// reports its 8192 bytes.
TEST(BufferStreamTest, ShortWriteStopsTheCopyButCountsTheBlockTaken) {
  MemoryFile file;
  file.write_budget = 100;
  const std::string data = Counting(20000);
  BufferStream stream(file);
  EXPECT_EQ(stream.Write(data.data(), data.size()), 8192u);
  EXPECT_EQ(file.writes, (std::vector<std::size_t>{8192}));
}

// Pending output goes to the file on each seek, so XY written at 2 overwrites cd in place.
TEST(BufferStreamTest, SeekFlushesPendingOutputAndReportsAShortFlush) {
  MemoryFile file;
  BufferStream stream(file);
  stream.Write("abcdef", 6);
  EXPECT_EQ(stream.Seek(2, 0), 2);
  EXPECT_EQ(file.data(), "abcdef");
  stream.Write("XY", 2);
  EXPECT_EQ(stream.Seek(0, 0), 0);
  EXPECT_EQ(file.data(), "abXYef");

  // With no budget left the flush of Z falls short and the seek throws; the message is compared
  // with its leading byte as stored.
  file.write_budget = 0;
  stream.Write("Z", 1);
  try {
    stream.Seek(0, 2);
    FAIL() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "\nSeek error");
  }
}

// Origins 0 to 2 are taken; 3 throws, and the message's leading byte is part of the expected text.
TEST(BufferStreamTest, BadOriginRaisesTheStoredText) {
  MemoryFile file(Counting(10));
  BufferStream stream(file);
  try {
    stream.Seek(0, 3);
    FAIL() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "\x18Invalid seek origin (3)");
  }
  char byte;
  // After the throw the stream still reads from its position.
  EXPECT_EQ(stream.Read(&byte, 1), 1u) << "the stream stays usable";
}

// The write goes to logical position 4 though the read-ahead buffer reaches further; reading from
// 0 shows the original 4 bytes, WXYZ, then the original bytes from 8.
TEST(BufferStreamTest, ReadingAfterWritingSeesTheWrittenBytes) {
  MemoryFile file(Counting(50));
  BufferStream stream(file);
  char bytes[4];
  ASSERT_EQ(stream.Read(bytes, 4), 4u);
  stream.Write("WXYZ", 4);  // at logical position 4, not at the read-ahead end
  stream.Seek(0, 0);
  std::string got(10, '\0');
  ASSERT_EQ(stream.Read(got.data(), 10), 10u);
  EXPECT_EQ(got,
            Counting(50).substr(0, 4) + "WXYZ" + Counting(50).substr(8, 2));
}

}  // namespace
}  // namespace unzip
