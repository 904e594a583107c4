/*
 * Checks a writer that puts bytes, 16-bit words and counted UTF-16 texts into a memory stream, low
 * byte first. Texts carry a count of code units in one or two bytes, and too long a text is cut so
 * that the count still fits. Array runs are checked before anything is written. The stream belongs
 * to the caller and outlives the writer.
 */
#include "sarvex/records/PxlStream.h"

#include <gtest/gtest.h>

#include <memory>

#include "sarvex/core/SarvexException.h"

using namespace sarvex;

namespace {

using TBytes = std::vector<uint8_t>;

// Returns a copy, so the result does not change with later writes.
TBytes Bytes(const TMemoryStream& stream) { return {stream.Memory().begin(), stream.Memory().end()}; }

} // namespace

TEST(PxlStreamTest, FieldsAndTextsAreWrittenLittleEndianWithTheirCounts) {
  struct TCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*write)(TPxlStream&);
    TBytes expected;
  };
  const TCase cases[] = {
      {"byte", [](TPxlStream& s) { s.WriteByte(0xE0); }, {0xE0}},
      {"word", [](TPxlStream& s) { s.Write16(0x1234); }, {0x34, 0x12}},
      {"string8", [](TPxlStream& s) { s.WriteString8(u"abc"); }, {0x03, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
      {"string16", [](TPxlStream& s) { s.WriteString16(u"abc"); }, {0x03, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
      {"empty string8", [](TPxlStream& s) { s.WriteString8(u""); }, {0x00}},
      {"empty string16", [](TPxlStream& s) { s.WriteString16(u""); }, {0x00, 0x00}},
      // A character outside the BMP counts two code units.
      {"surrogates", [](TPxlStream& s) { s.WriteString8(u"\U0001F600"); }, {0x02, 0x3D, 0xD8, 0x00, 0xDE}},
      {"euro", [](TPxlStream& s) { s.WriteString16(u"\u20AC"); }, {0x01, 0x00, 0xAC, 0x20}},
      {"run tail", [](TPxlStream& s) { s.Write(TBytes{1, 2, 3, 4}, 1, 2); }, {2, 3}},
      {"zero count", [](TPxlStream& s) { s.Write(TBytes{}, 0, 0); s.Write(TBytes{1}, 5, 0); }, {}},
  };
  // Each case gets a new stream, so its expected bytes start at offset 0.
  for (const TCase& c : cases) {
    TMemoryStream out;
    TPxlStream pxl(out);
    c.write(pxl);
    EXPECT_EQ(Bytes(out), c.expected) << c.name;
  }
}

TEST(PxlStreamTest, RunsOutsideTheArrayAreRefusedBeforeWriting) {
  TMemoryStream out;
  TPxlStream pxl(out);
  const TBytes data{1, 2, 3};
  // The three calls cover a start past the end, a run that ends at 4 in an array of 3, and a
  // negative start. By contrast, the table above accepts a start past the end when the count is
  // zero.
  EXPECT_THROW(pxl.Write(data, 4, 1), ERangeError);
  EXPECT_THROW(pxl.Write(data, 2, 2), ERangeError);
  EXPECT_THROW(pxl.Write(data, -1, 1), ERangeError);
  EXPECT_EQ(out.Size(), 0);
}

TEST(PxlStreamTest, LongTextsAreCutSoTheCountMatchesTheCharacters) {
  TMemoryStream out;
  TPxlStream pxl(out);
  // 254 letters and a surrogate pair: the pair does not fit in 255 units and is dropped whole.
  std::u16string text(254, u'x');
  text += u"\U0001F600";
  pxl.WriteString8(text);
  // One count byte and 254 units of 2 bytes make 509; half a pair is never written to fill unit
  // 255.
  ASSERT_EQ(out.Size(), 1 + 2 * 254);
  EXPECT_EQ(out.Memory()[0], 254);

  TMemoryStream out16;
  TPxlStream pxl16(out16);
  pxl16.WriteString16(std::u16string(70000, u'y'));
  // The 70000 letters are cut to 65535, the most a 2-byte count can hold.
  EXPECT_EQ(out16.Size(), 2 + 2 * 65535);
  EXPECT_EQ(out16.Memory()[0], 0xFF);
  EXPECT_EQ(out16.Memory()[1], 0xFF);
}

TEST(PxlStreamTest, FreeingTheWriterLeavesTheStreamUsable) {
  TMemoryStream out;
  {
    // The inner block destroys the writer before the stream is used again.
    auto pxl = std::make_unique<TPxlStream>(out);
    pxl->WriteByte(9);
  }
  const uint8_t more = 7;
  // The new byte lands after the 9, so the stream has kept its position as well as its contents.
  EXPECT_EQ(out.Write(&more, 1), 1);
  EXPECT_EQ(Bytes(out), (TBytes{9, 7}));
}
