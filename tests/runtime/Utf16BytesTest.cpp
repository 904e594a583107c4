#include "runtime/Unicode.h"

#include <gtest/gtest.h>

using namespace morvaine::runtime;

TEST(Utf16Bytes, EncodesAndDecodesInBothByteOrders) {
  // A Latin letter, a euro sign, a surrogate pair and an unpaired surrogate.
  const std::u16string text = u"a\u20AC\U0001F600\xD800";
  const std::string le("a\0\xAC\x20\x3D\xD8\x00\xDE\x00\xD8", 10);
  const std::string be("\0a\x20\xAC\xD8\x3D\xDE\x00\xD8\x00", 10);
  EXPECT_EQ(EncodeUtf16Bytes(text, false), le);
  EXPECT_EQ(EncodeUtf16Bytes(text, true), be);
  EXPECT_EQ(DecodeUtf16Bytes(le, false), text);
  EXPECT_EQ(DecodeUtf16Bytes(be, true), text);
  // An odd last byte is a truncated unit.
  EXPECT_EQ(DecodeUtf16Bytes(std::string("a\0b", 3), false), u"a\uFFFD");
  EXPECT_EQ(DecodeUtf16Bytes("", true), u"");
}
