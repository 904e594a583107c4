/*
 * Checks the helpers that measure, decode and pack the strings of BIFF records, on byte arrays
 * written out by hand. Measuring and decoding run on the same input and must agree on the size,
 * which counts the declared bytes even where the body ends early. A string that goes on in a
 * CONTINUE record is read through a record pointer and a position that moves with it. Old-format
 * text is decoded by its code page or rewritten in the BIFF8 form.
 */
#include "sarvex/xls/StrOps.h"

#include <gtest/gtest.h>

#include <functional>

#include "sarvex/core/SarvexException.h"

using namespace sarvex;

TEST(StrOpsTest, MeasuresAndReadsSimpleStrings) {
  struct TCase {
    const char* Name;
    bool TwoByte;
    std::vector<uint8_t> Data;
    int32_t Pos;
    int64_t Size;
    std::u16string Text;
  };
  // Option byte 0x0D is 1 (wide) + 4 (phonetic block) + 8 (runs), so a run count and a phonetic
  // size precede the characters, and the whole takes 19 bytes. The truncated case still measures 1
  // + 1 + 10 = 12.
  const std::vector<TCase> cases = {
      {"count at the very end of a body", false, {9, 9, 0}, 2, 1, u""},
      {"compressed", true, {3, 0, 0, 'a', 'b', 'c'}, 0, 6, u"abc"},
      {"wide with runs and phonetic block", false,
       {2, 0x0D, 1, 0, 3, 0, 0, 0, 0x41, 0, 0xA9, 0x03, 0, 0, 1, 0, 7, 7, 7}, 0, 1 + 1 + 2 + 4 + 4 + 4 + 3,
       u"A\u03A9"},
      {"truncated compressed characters", false, {10, 0, 'a', 'b'}, 0, 12, u"ab"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    EXPECT_EQ(StrOps::GetStrLen(t.TwoByte, t.Data, t.Pos, false, 0), t.Size);
    int64_t size = 0;
    EXPECT_EQ(StrOps::GetSimpleString(t.TwoByte, t.Data, t.Pos, false, 0, size), t.Text);
    EXPECT_EQ(size, t.Size);
  }
  // External count: the option byte is at the position.
  EXPECT_EQ(StrOps::GetStrLen(false, std::vector<uint8_t>{0, 'a', 'b'}, 0, true, 2), 3);
  int64_t size = 0;
  // Two wide characters need 4 bytes and only 2 follow; this throws, where missing compressed
  // characters merely shorten the text.
  EXPECT_THROW(StrOps::GetSimpleString(false, std::vector<uint8_t>{2, 1, 'a', 0}, 0, false, 0, size), ESarvexException);
}

TEST(StrOpsTest, ReadStrSwitchesWidthAtAContinueRecord) {
  // Ten characters: four compressed ones end the record, the CONTINUE record starts with 0x01
  // and holds six 2-byte characters.
  TxBaseRecord rec(0x00FC, {'a', 'b', 'c', 'd'});
  std::vector<uint8_t> next = {1};
  for (char16_t c : std::u16string(u"efgh\u4E2Dj")) {
    next.push_back(static_cast<uint8_t>(c));
    next.push_back(static_cast<uint8_t>(c >> 8));
  }
  rec.AddContinue(std::make_unique<TContinueRecord>(0x003C, next));
  TxBaseRecord* at = &rec;
  int32_t pos = 0;
  std::u16string text;
  uint8_t piece = 0, stored = 0;
  StrOps::ReadStr(at, pos, text, piece, stored, 10);
  EXPECT_EQ(text, u"abcdefgh\u4E2Dj");
  EXPECT_EQ(stored & 1, 1);
  // Counted from the start of the CONTINUE body: 1 option byte + 6 * 2 bytes.
  EXPECT_EQ(pos, 13);
  // Without a further piece the read fails.
  TxBaseRecord alone(0x00FC, {'a'});
  at = &alone;
  pos = 0;
  text.clear();
  EXPECT_THROW(StrOps::ReadStr(at, pos, text, piece, stored, 2), ESarvexException);
}

TEST(StrOpsTest, CompressionAndOldFormatStrings) {
  std::vector<uint8_t> dest(4, 0);
  EXPECT_TRUE(StrOps::CompressUnicode(u"\u00C4bc", dest, 0));
  EXPECT_EQ(dest[0], 0xC4);
  EXPECT_FALSE(StrOps::CompressUnicode(u"a\u03A9c", dest, 1));
  EXPECT_EQ(dest[1], 'a');
  EXPECT_FALSE(StrOps::CompressBestUnicode(u"a\u03A9c", dest, 0));
  // The last byte is still 0: the failed call at offset 1 stopped before writing its 'c' to index
  // 3.
  EXPECT_EQ(dest, (std::vector<uint8_t>{'a', '?', 'c', 0}));
  EXPECT_TRUE(StrOps::IsWide(u"x\u0100"));
  EXPECT_FALSE(StrOps::IsWide(u"x\u00FF"));
  EXPECT_EQ(StrOps::UnCompressUnicode(std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}, 0, 10), u"abcdef");

  // A BIFF5 label with a code page has no option byte; without one the BIFF8 form is read.
  const std::vector<uint8_t> biff5 = {3, 0, 'a', 0xE9, 'c'};
  EXPECT_EQ(StrOps::GetBiff5String(true, biff5, 0, "windows-1252"), u"a\u00E9c");
  const std::vector<uint8_t> biff8 = {3, 0, 0, 'a', 0xE9, 'c'};
  EXPECT_EQ(StrOps::GetBiff5String(true, biff8, 0, nullptr), u"a\u00E9c");
  EXPECT_EQ(StrOps::GetBiff8StringFromBiff5(true, biff5, 0, "windows-1252"),
            (std::vector<uint8_t>{3, 0, 0, 'a', 0xE9, 'c'}));
  EXPECT_THROW(StrOps::GetBiff5String(true, std::vector<uint8_t>{9, 0, 'a'}, 0, "windows-1252"), ESarvexException);
}
