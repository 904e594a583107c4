/*
 * Checks Base64 text with line breaks, and the text forms and equality of GUIDs. The Base64 cases
 * sit around 57 input bytes, where an output line is full. The writer that takes a callback must
 * produce the same text as the function that returns a string.
 */
#include "sarvex/core/Guid.h"
#include "sarvex/core/MimeWriter.h"
#include "sarvex/core/SarvexConvert.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sarvex;

namespace {
std::vector<uint8_t> Bytes(size_t n, uint8_t value = 'a') { return std::vector<uint8_t>(n, value); }
} // namespace

TEST(MimeWriter, Base64WithLineBreaks) {
  EXPECT_EQ(ToBase64String(std::vector<uint8_t>{'a', 'b', 'c'}), u"YWJj");
  EXPECT_EQ(ToBase64String(std::vector<uint8_t>{'a'}), u"YQ==");
  EXPECT_EQ(ToBase64String(std::vector<uint8_t>{'a', 'b'}), u"YWI=");
  EXPECT_EQ(Convert::ToBase64String(std::vector<uint8_t>{'a', 'b'}), u"YWI=");
  EXPECT_EQ(ToBase64String(std::vector<uint8_t>{0xFB, 0xFF, 0xBF}), u"+/+/");
  EXPECT_EQ(ToBase64String({}), u"");

  // 57 bytes are 19 groups of three, which give 19 * 4 = 76 characters. The break follows as soon
  // as the line is full, even with no more data, hence 78.
  const std::u16string full = ToBase64String(Bytes(57));
  ASSERT_EQ(full.size(), 78u);
  EXPECT_EQ(full.substr(0, 4), u"YWFh");
  EXPECT_EQ(full.substr(76), u"\r\n");
  EXPECT_EQ(ToBase64String(Bytes(58)), full + u"YQ==");
  EXPECT_EQ(ToBase64String(Bytes(114)), full + full);
  EXPECT_EQ(ToBase64String(Bytes(56)).size(), 76u); // no break before the 19th group is complete

  std::u16string written;
  int calls = 0;
  // 58 bytes are one full line and one byte over, which must arrive in two calls.
  TMimeWriter_WriteBase64([&](std::u16string_view piece) { written += piece, ++calls; }, Bytes(58));
  EXPECT_EQ(written, full + u"YQ==");
  EXPECT_EQ(calls, 2);
}

TEST(Guid, TextFormsAndEquality) {
  const TGuid zero;
  EXPECT_EQ(GuidToStringB(zero), u"{00000000-0000-0000-0000-000000000000}");
  const TGuid g{0x00020820, 0x0000, 0x00C0, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  EXPECT_EQ(GuidToStringD(g), u"00020820-0000-00c0-c000-000000000046");
  // The first two bytes of D4 form the fourth group and the other six the last one. Small values
  // keep their leading zeros, so 1 and 2 become 0102.
  const TGuid h{0xDEADBEEF, 0xABCD, 0x1234, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
  EXPECT_EQ(GuidToStringD(h), u"deadbeef-abcd-1234-0102-0304050607ff");
  EXPECT_TRUE(SameGuid(g, g));
  TGuid other = g;
  // Only the very last byte differs, so a comparison that stops early would not notice.
  other.D4[7] = 0x47;
  EXPECT_FALSE(SameGuid(g, other));
}
