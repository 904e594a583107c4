/*
 * Drives the memory, string and file streams through seeks, reads and writes and compares what
 * comes back with plain byte vectors. A stream has one position that Seek, SetPosition, Read and
 * Write all share, so the statements of a test depend on their order. Reading at or past the end
 * gives a short count or 0, writing to a stream that cannot be written gives 0, and a seek before
 * the start throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "TestTempDir.h"
#include "runtime/FileStream.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"

using namespace morvaine::runtime;

TEST(StreamTest, MemoryStreamSeeksGrowsAndTruncates) {
  TMemoryStream s;
  // A seek past the end is allowed; the write that follows makes the stream 3 + 2 = 5 bytes long.
  EXPECT_EQ(s.Seek(3, TSeekOrigin::Beginning), 3);
  const uint8_t ab[] = {'a', 'b'};
  EXPECT_EQ(s.Write(ab, 2), 2); // the gap before position 3 is zero-filled
  EXPECT_EQ(std::vector<uint8_t>(s.Memory().begin(), s.Memory().end()), (std::vector<uint8_t>{0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::End), 4);
  uint8_t buffer[4] = {};
  EXPECT_EQ(s.Read(buffer, 4), 1);
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(s.Read(buffer, 4), 0);
  // The size is 5, so this asks for position -1.
  EXPECT_THROW(s.Seek(-6, TSeekOrigin::End), EStreamError);
  // The position is 5, so the sum does not fit in 64 bits: it must throw rather than wrap, and
  // leave the position at 5.
  EXPECT_THROW(s.Seek(INT64_MAX, TSeekOrigin::Current), EStreamError);
  EXPECT_EQ(s.Position(), 5);
  // Cutting the stream below its position pulls the position back from 5 to the new end.
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_THROW(s.SetSize(-1), EStreamError);

  const uint8_t data[] = {1, 2, 3};
  TReadOnlyMemoryStream r(data);
  EXPECT_EQ(r.Seek(0, TSeekOrigin::End), 3);
  EXPECT_EQ(r.Read(buffer, 1), 0);
  EXPECT_EQ(r.Write(data, 1), 0);
  EXPECT_THROW(r.Seek(-1, TSeekOrigin::Beginning), EStreamError);
}

// Bytes a shrink cut off, or a seek skipped, read back as zeros even though the buffer keeps its
// room; many small writes keep every byte in order.
TEST(StreamTest, MemoryStreamReusesItsRoomWithoutShowingOldBytes) {
  TMemoryStream s;
  const std::vector<uint8_t> ones(10, 0xFF);
  s.Write(ones.data(), 10);
  s.SetSize(2);
  // Positions 2 to 4 held 0xFF before the shrink, so the write at 5 must zero them and not just
  // move the end.
  s.Seek(5, TSeekOrigin::Beginning);
  const uint8_t x = 7;
  s.Write(&x, 1);
  EXPECT_EQ(std::vector<uint8_t>(s.Memory().begin(), s.Memory().end()), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 7}));
  s.SetSize(1);
  // Growing by SetSize alone has to zero too: position 1 still held 0xFF before the cut to one
  // byte.
  s.SetSize(4);
  EXPECT_EQ(std::vector<uint8_t>(s.Memory().begin(), s.Memory().end()), (std::vector<uint8_t>{0xFF, 0, 0, 0}));
  s.SetPosition(1);
  const uint8_t y[] = {1, 2};
  s.Write(y, 2); // inside the stream: overwrites, the size stays
  EXPECT_EQ(s.Size(), 4);

  TMemoryStream big;
  std::vector<uint8_t> expected;
  for (uint32_t i = 0; i < 100'000; ++i) {
    // The low and high byte of the counter make neighbouring writes differ, so a lost or swapped
    // pair shows.
    const uint8_t pair[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    big.Write(pair, 2);
    expected.insert(expected.end(), pair, pair + 2);
  }
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), big.Memory().begin(), big.Memory().end()));

  TMemoryStream moved(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(moved.Size(), 3);
  EXPECT_EQ(moved.Position(), 0);
  moved.Clear();
  EXPECT_EQ(moved.Size(), 0);
  EXPECT_TRUE(moved.Memory().empty());
}

TEST(StreamTest, StringStreamReadsTheUtf8BytesOfTheTextAndWritesNothing) {
  // One, two and three bytes in UTF-8, six in all for three characters.
  TStringStream s(u"a\u00E9\u20AC");
  EXPECT_EQ(s.Size(), 6);
  uint8_t bytes[8] = {};
  EXPECT_EQ(s.Read(bytes, 8), 6);
  const uint8_t expected[] = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC};
  EXPECT_TRUE(std::equal(expected, expected + 6, bytes));
  EXPECT_EQ(s.Read(bytes, 8), 0);
  // Positions count bytes, not characters: 1 is the first byte of the two-byte character.
  s.SetPosition(1);
  EXPECT_EQ(s.Read(bytes, 2), 2);
  EXPECT_EQ(bytes[0], 0xC3);
  EXPECT_EQ(s.Write(bytes, 1), 0);
  EXPECT_EQ(s.Size(), 6);
}

// Reads at any position and of any length give the file's bytes, across block boundaries and
// past the end, and a file cut after the open reads up to where it now ends.
TEST(StreamTest, FileReadStreamReadsTheFileInBlocks) {
  const morvaine::test::TTempDir dir;
  std::string content(3 * TFileReadStream::BufferSize + 1000, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern, so that bytes from a
  // neighbouring run do not match.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  const std::string path = dir.Write("data.bin", content).string();
  TFileReadStream s(path);
  EXPECT_EQ(s.Size(), static_cast<int64_t>(content.size()));
  constexpr int64_t B = TFileReadStream::BufferSize;
  struct TCase {
    int64_t Position;
    int32_t Count;
  };
  // One stream serves all the cases, so what an earlier read left in its buffer must not leak into
  // a later one. The jumps go forward and back, over a block's end and past the file's end.
  for (const TCase& c : {TCase{0, 10}, TCase{B - 5, 10}, TCase{512, 512}, TCase{B + 100, static_cast<int32_t>(B + 300)},
                         TCase{3, static_cast<int32_t>(3 * B)}, TCase{0, 10}, TCase{3 * B + 990, 50},
                         TCase{3 * B + 1000, 5}, TCase{10 * B, 5}}) {
    SCOPED_TRACE(c.Position);
    s.SetPosition(c.Position);
    std::vector<uint8_t> got(static_cast<size_t>(c.Count));
    const int32_t n = s.Read(got.data(), c.Count);
    // At 3 * B + 990 only 10 of the 50 bytes are left; at the end or beyond it the count is 0.
    const int64_t expected = std::clamp<int64_t>(static_cast<int64_t>(content.size()) - c.Position, 0, c.Count);
    ASSERT_EQ(n, expected);
    EXPECT_EQ(std::memcmp(got.data(), content.data() + c.Position, static_cast<size_t>(n)), 0);
    EXPECT_EQ(s.Position(), c.Position + n);
  }
  EXPECT_EQ(s.Write("x", 1), 0);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::Beginning), EStreamError);
  EXPECT_EQ(s.Seek(-10, TSeekOrigin::End), s.Size() - 10);

  std::filesystem::resize_file(path, 100);
  TFileReadStream cut(path);
  // The cut must come after the open, which saw 100 bytes, and before the first read.
  std::filesystem::resize_file(path, 40);
  std::vector<uint8_t> got(100);
  EXPECT_EQ(cut.Read(got.data(), 100), 40);
  EXPECT_EQ(cut.Read(got.data(), 100), 0);

  // A directory fails in the constructor, as a missing file does, not at the first read.
  EXPECT_THROW(TFileReadStream(dir.Path.string()), EFileError);
  EXPECT_THROW(TFileReadStream((dir.Path / "missing").string()), EFileError);
}
