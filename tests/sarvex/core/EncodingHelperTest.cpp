/*
 * Checks the mapping from code page numbers to web names and the conversion between bytes and
 * UTF-16 text. The conversions cover UTF-8, both UTF-16 byte orders and several legacy code pages,
 * with ranges and malformed input among the cases.
 */
#include "sarvex/core/EncodingHelper.h"

#include "sarvex/core/SarvexException.h"

#include <gtest/gtest.h>

using namespace sarvex;

TEST(EncodingHelper, WebNames) {
  // A number without a name, including 0 and -1, gives an empty string instead of an error.
  const std::pair<int32_t, const char16_t*> cases[] = {
      {1252, u"Windows-1252"}, {1250, u"windows-1250"}, {65001, u"utf-8"}, {65005, u""},    {37, u"IBM037"},
      {1200, u"utf-16"},       {1201, u"utf-16BE"},     {20127, u"us-ascii"}, {50222, u"iso-2022-jp"},
      {0, u""},                {-1, u""},               {57011, u"x-iscii-pa"}};
  for (const auto& [codePage, name] : cases) EXPECT_EQ(TEncodingHelper::WebName(codePage), name) << codePage;
  EXPECT_EQ(TEncodingHelper::WebName(TEncoding::UTF8()), u"utf-8");
  EXPECT_EQ(TEncodingHelper::WebName(TUnicodeEncodingNoBom()), u"utf-16");
}

TEST(EncodingHelper, ConversionsAndPreambles) {
  const TUnicodeEncodingNoBom noBom;
  // The variant without a byte order mark differs from Unicode() in its empty preamble; its bytes
  // are still little-endian.
  EXPECT_TRUE(noBom.GetPreamble().empty());
  EXPECT_EQ(TEncoding::Unicode().GetPreamble(), (std::vector<uint8_t>{0xFF, 0xFE}));
  EXPECT_EQ(noBom.GetBytes(u"A\u00E9"), (std::vector<uint8_t>{0x41, 0x00, 0xE9, 0x00}));
  EXPECT_EQ(TEncoding::BigEndianUnicode().GetBytes(u"A"), (std::vector<uint8_t>{0x00, 0x41}));

  const std::vector<uint8_t> utf8 = {'x', 0xC3, 0xA9, 'y'};
  // Offset and count are in bytes: the two bytes from offset 1 form a single character.
  EXPECT_EQ(TEncodingHelper::GetCharsX(TEncoding::UTF8(), utf8, 1, 2), u"\u00E9");
  EXPECT_EQ(TEncodingHelper::GetCharCountX(TEncoding::UTF8(), utf8), 3);
  EXPECT_EQ(TEncodingHelper::GetByteCountX(TEncoding::UTF8(), u"\u00E9"), 2);
  EXPECT_EQ(TEncodingHelper::GetByteCountX(noBom, u"ab"), 4);
  EXPECT_EQ(TEncodingHelper::GetCharCountX(noBom, std::vector<uint8_t>{0x41, 0x00, 0x42}), 2); // odd byte: U+FFFD
  // The range would end at byte 5 of a 4-byte buffer.
  EXPECT_THROW(TEncodingHelper::GetCharsX(TEncoding::UTF8(), utf8, 3, 2), EArgumentOutOfRangeException);
  EXPECT_THROW(TEncodingHelper::GetCharsX(TEncoding::UTF8(), utf8, -1, 1), EArgumentOutOfRangeException);

  const TEncoding ansi(1252);
  EXPECT_EQ(ansi.GetString(std::vector<uint8_t>{0x80, 0xE9}), u"\u20AC\u00E9");
  EXPECT_EQ(ansi.GetBytes(u"\u20AC"), (std::vector<uint8_t>{0x80}));
  EXPECT_EQ(TEncoding(437).GetString(std::vector<uint8_t>{0x82}), u"\u00E9");
  // code pages ICU knows only by their web names
  EXPECT_EQ(TEncoding(28591).GetString(std::vector<uint8_t>{0xE9, 0x80}), u"\u00E9\u0080");
  EXPECT_EQ(TEncoding(20932).GetBytes(u"\u65E5"), (std::vector<uint8_t>{0xC6, 0xFC}));
  // An unknown code page raises EConvertError instead of falling back to another encoding.
  EXPECT_THROW(TEncoding(99999).GetString(utf8), EConvertError);
}
