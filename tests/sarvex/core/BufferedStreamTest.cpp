// The read wrapper, the write buffer and the byte-array helpers.
#include <gtest/gtest.h>

#include <vector>

#include "sarvex/core/BufferedStream.h"
#include "sarvex/core/SarvexException.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TSeekOrigin;

namespace {

// A memory stream that counts the calls made to it.
class TCountingStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  // Counts only the calls that reach the inner stream, which lets a test tell an answer kept by
  // the wrapper from one the stream had to give.
  int Seeks = 0, Writes = 0;
  int32_t Write(const void* b, int32_t n) override {
    ++Writes;
    return TMemoryStream::Write(b, n);
  }
  int64_t Seek(int64_t o, TSeekOrigin origin) override {
    ++Seeks;
    return TMemoryStream::Seek(o, origin);
  }
};

} // namespace

TEST(BufferedStreamTest, ReadWrapperAnswersPositionFromMemory) {
  TCountingStream inner(std::vector<uint8_t>{1, 2, 3, 4, 5});
  inner.SetPosition(1);
  TBufferedReadStream r(inner);
  // Taken after the wrapper is built, so seeks made by SetPosition or by the constructor are left
  // out.
  const int seeks = inner.Seeks;
  uint8_t b[2];
  EXPECT_EQ(r.Read(b, 2), 2);
  // Reading 2 bytes from position 1 gives 3. Neither this call nor Size() may add a seek.
  EXPECT_EQ(r.Position(), 3);
  EXPECT_EQ(r.Size(), 5);
  EXPECT_EQ(inner.Seeks, seeks);
  // Counted from the end, 5 - 1 = 4. A real seek must reach the inner stream exactly once.
  EXPECT_EQ(r.Seek(-1, TSeekOrigin::End), 4);
  EXPECT_EQ(inner.Seeks, seeks + 1);
}

TEST(BufferedStreamTest, WriteBufferHoldsSmallWritesAndPassesLargeOnes) {
  TCountingStream inner;
  {
    TBufferedWriteStream w(inner);
    const std::vector<uint8_t> big(20000, 7), small(100, 1);
    // The large block reaches the stream without a Flush, while the 100 bytes after it wait in the
    // buffer. Size() has to count both: 20000 + 100.
    w.Write(big.data(), 20000);
    EXPECT_EQ(inner.Size(), 20000);
    w.Write(small.data(), 100);
    EXPECT_EQ(inner.Size(), 20000);
    EXPECT_EQ(w.Size(), 20100);
    w.Flush();
    EXPECT_EQ(inner.Size(), 20100);

    // Seeking back 4 bytes and writing 4 overwrites in place.
    w.Seek(-4, TSeekOrigin::End);
    const uint8_t four[4] = {9, 9, 9, 9};
    w.Write(four, 4);
    EXPECT_EQ(w.Size(), 20100);
    // The four nines filled offsets 20096 to 20099, so these two extend the stream to 20102. No
    // Flush follows: they arrive because w is destroyed at the end of the block.
    w.Write(four, 2);
    uint8_t none;
    EXPECT_THROW(w.Read(&none, 1), ESarvexException);
  }
  ASSERT_EQ(inner.Size(), 20102);
  const auto m = inner.Memory();
  EXPECT_EQ(m[20095], 1);
  EXPECT_EQ(m[20096], 9);
  EXPECT_EQ(m[20101], 9);

  // Many small writes reach the stream in blocks.
  TCountingStream blocks;
  {
    TBufferedWriteStream w(blocks);
    const uint8_t b[10] = {};
    for (int i = 0; i < 10000; ++i) w.Write(b, 10);
  }
  EXPECT_EQ(blocks.Size(), 100000);
  // 10000 writes of 10 bytes make 100000 bytes, so at most 5 inner writes means blocks of 20000
  // bytes or more on average.
  EXPECT_LE(blocks.Writes, 5);
}

TEST(ShTest, ReadWriteAndCopy) {
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> bytes(5);
  s.SetPosition(3);
  Sh::Read(s, bytes, 0, 0); // nothing, even at the end
  s.SetPosition(0);
  Sh::Read(s, bytes, 1, 3);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2, 3, 0}));
  EXPECT_THROW(Sh::Read(s, bytes, 0, 1), std::runtime_error);
  try {
    Sh::Read(s, bytes, 0, 2, false);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"End of stream reached with 2 bytes left to read");
  }
  // Offset 4 plus count 2 passes the 5-byte array, and that is reported as a range error although
  // the stream is at its end too.
  EXPECT_THROW(Sh::Read(s, bytes, 4, 2), EArgumentOutOfRangeException);

  TMemoryStream out;
  Sh::Write32(out, 0x04034B50);
  Sh::WriteByte(out, 0xAA);
  Sh::Write(out, bytes, 1, 2);
  std::vector<uint8_t> big(10000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  TMemoryStream source(big);
  Sh::CopyStream(source, out);
  const auto m = out.Memory();
  // 4 + 1 + 2 + 10000 bytes. Write32 stores the low byte first, so 0x04034B50 begins with 0x50.
  ASSERT_EQ(m.size(), 10007u);
  EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 7), (std::vector<uint8_t>{0x50, 0x4B, 0x03, 0x04, 0xAA, 1, 2}));
  EXPECT_EQ(m[10006], big.back());
}
