#include "sarvex/records/ExcelString.h"

#include <gtest/gtest.h>

#include <functional>

#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/SarvexException.h"
#include "../core/ErrorOf.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ExcelStringTest {

using namespace sarvex;

using sarvex::test::ErrorOf;

namespace {

TExcelString ReadFrom(TxBaseRecord& rec, int32_t pos, int32_t lengthSize, int32_t* endPos = nullptr,
                      TxBaseRecord** endRec = nullptr) {
  TxBaseRecord* at = &rec;
  TExcelString s = TExcelString::Create(lengthSize, at, pos, true);
  if (endPos) *endPos = pos;
  if (endRec) *endRec = at;
  return s;
}

} // namespace

TEST(ExcelStringTest, EmptyLabelWithoutOptionByte) {
  // Row, column, XF and a zero count: no option byte follows.
  TxBaseRecord label(0x0204, {1, 0, 2, 0, 15, 0, 0, 0});
  int32_t end = 0;
  const TExcelString s = ReadFrom(label, 6, 2, &end);
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(end, 8);
  // Inside a longer body the option byte is read.
  TxBaseRecord longer(0x0204, {1, 0, 2, 0, 15, 0, 0, 0, 0, 0xAA});
  ReadFrom(longer, 6, 2, &end);
  EXPECT_EQ(end, 9);
}

TEST(ExcelStringTest, SizesOfCreatedStrings) {
  struct TCase {
    int32_t LengthSize;
    std::u16string Text;
    std::vector<uint8_t> Runs;
    bool ForceWide;
    uint8_t Flags;
    int32_t Size;
  };
  const std::vector<uint8_t> threeRuns(12, 1);
  for (const TCase& t : {TCase{2, u"abc", {}, false, 0x00, 6}, TCase{2, u"abc", {}, true, 0x01, 9},
                         TCase{1, u"abc", {}, false, 0x00, 5}, TCase{2, u"a\u03A9c", {}, false, 0x01, 9},
                         TCase{2, u"abcd", threeRuns, false, 0x08, 4 + 3 + 2 + 12}}) {
    SCOPED_TRACE(std::string(t.Text.begin(), t.Text.end()));
    const TExcelString s = TExcelString::Create(t.LengthSize, t.Text, t.Runs, t.ForceWide);
    EXPECT_EQ(s.OptionFlags, t.Flags);
    EXPECT_EQ(s.TotalSize(), t.Size);
    EXPECT_EQ(s.RichTextSize, static_cast<int32_t>(t.Runs.size()));
    // Written and read back, it is the same string.
    std::vector<uint8_t> body(static_cast<size_t>(s.TotalSize()));
    s.CopyToPtr(body, 0);
    TxBaseRecord rec(0x00FD, body);
    int32_t end = 0;
    EXPECT_EQ(ReadFrom(rec, 0, t.LengthSize, &end), s);
    EXPECT_EQ(end, s.TotalSize());
  }
  EXPECT_EQ(ErrorOf([] { TExcelString::Create(1, std::u16string(300, u'x'), {}, false); }),
            u"Invalid String. Probably too long.");
  EXPECT_EQ(TExcelString::Create(2, std::u16string(300, u'x'), {}, false).TotalSize(), 303);
}

TEST(ExcelStringTest, EqualityIgnoresCountWidthButNotCharacterWidth) {
  const TExcelString narrow = TExcelString::Create(2, u"same", {}, false);
  const TExcelString wide = TExcelString::Create(2, u"same", {}, true);
  EXPECT_FALSE(narrow == wide);
  EXPECT_EQ(narrow.GetHashCode(), wide.GetHashCode());
  EXPECT_TRUE(narrow == TExcelString::Create(1, u"same", {}, false));
  EXPECT_FALSE(narrow == TExcelString::Create(2, u"Same", {}, false));
}

TEST(ExcelStringTest, CharactersRunOnWithTheirOwnWidth) {
  // Count 6, option 0, "abcd" compressed ending the record; the CONTINUE record starts with the
  // option byte 0x01 and holds two 2-byte characters.
  TxBaseRecord rec(0x00FC, {6, 0, 0, 'a', 'b', 'c', 'd'});
  rec.AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{1, 0xA9, 0x03, 'e', 0, 0x55}));
  int32_t end = 0;
  TxBaseRecord* endRec = nullptr;
  const TExcelString s = ReadFrom(rec, 0, 2, &end, &endRec);
  EXPECT_EQ(s.Text, u"abcd\u03A9e");
  EXPECT_EQ(s.OptionFlags & 1, 1);
  EXPECT_EQ(endRec, rec.Continue.get());
  EXPECT_EQ(end, 5);
  // Back to compressed characters in a third piece.
  TxBaseRecord three(0x00FC, {4, 0, 1, 'a', 0});
  three.AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{0, 'b'}));
  three.Continue->AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{0, 'c', 'd'}));
  EXPECT_EQ(ReadFrom(three, 0, 2).Text, u"abcd");
  // A surrogate pair that another writer split between two records is joined.
  TxBaseRecord pair(0x00FC, {3, 0, 1, 'a', 0, 0x3D, 0xD8});
  pair.AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{1, 0x00, 0xDE}));
  EXPECT_EQ(ReadFrom(pair, 0, 2).Text, u"a\U0001F600");
}

TEST(ExcelStringTest, TruncatedStringsAreErrors) {
  const std::u16string readError = u"Error reading record";
  // More characters than the body holds, with no continuation.
  TxBaseRecord shortBody(0x00FC, {10, 0, 0, 'a', 'b'});
  EXPECT_EQ(ErrorOf([&] { ReadFrom(shortBody, 0, 2); }), readError);
  // A 2-byte character cut by the end of the record.
  TxBaseRecord cut(0x00FC, {2, 0, 1, 'a', 0, 'b'});
  cut.AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(ErrorOf([&] { ReadFrom(cut, 0, 2); }), readError);
  // A phonetic block far larger than the bytes present is refused before it is allocated.
  TxBaseRecord huge(0x00FC, {1, 0, 0x04, 0xF0, 0xFF, 0xFF, 0x7F, 'a'});
  EXPECT_EQ(ErrorOf([&] { ReadFrom(huge, 0, 2); }), readError);
  TxBaseRecord topBit(0x00FC, {1, 0, 0x04, 0, 0, 0, 0x80, 'a'});
  EXPECT_THROW(ReadFrom(topBit, 0, 2), ERangeError);
}

TEST(ExcelStringTest, RunsAndPhoneticBlockAcrossPieces) {
  // Count 1, flags 0x0C, one run, phonetic size 3, 'x', then the run and the block continue.
  TxBaseRecord rec(0x00FC, {1, 0, 0x0C, 1, 0, 3, 0, 0, 0, 'x', 0, 0});
  rec.AddContinue(std::make_unique<TContinueRecord>(0x003C, std::vector<uint8_t>{5, 0, 7, 8, 9}));
  int32_t end = 0;
  const TExcelString s = ReadFrom(rec, 0, 2, &end);
  EXPECT_EQ(s.Text, u"x");
  EXPECT_EQ(s.RichText, (std::vector<uint8_t>{0, 0, 5, 0}));
  EXPECT_EQ(s.FarInfo, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(s.TotalSize(), 2 + 1 + 2 + 4 + 1 + 4 + 3);
  EXPECT_EQ(end, 5);
}

TEST(ExcelStringTest, RunsFromTextGoThroughTheWorkbooksFontTable) {
  test::TFakeWorkbook workbook;
  const TVevFont bold = TVevFont::Create(u"Arial", 200, TExcelColor::Automatic(), TVevFontStyles::Bold,
                                         TVevUnderline::None, 0, 0, TFontScheme::None);
  const TVevFont big = TVevFont::Create(u"Arial", 400, TExcelColor::Automatic(), TVevFontStyles::None,
                                        TVevUnderline::None, 0, 0, TFontScheme::None);
  workbook.Fonts = {workbook.DefaultFont, bold};
  // Out of order, and two runs at character 3 of which the later one stays.
  const TRTFRunArray runs = {TRTFRun::Create(3, bold), TRTFRun::Create(0, bold), TRTFRun::Create(3, big)};
  const TExcelString s = TExcelString::Create(workbook, 2, u"abcdef", runs, false);
  EXPECT_EQ(s.OptionFlags, 0x08);
  EXPECT_EQ(s.RichText, (std::vector<uint8_t>{0, 0, 1, 0, 3, 0, 2, 0}));
  EXPECT_EQ(s.RichTextSize, 8);
  EXPECT_EQ(s.TotalSize(), 6 + 3 + 2 + 8);
  ASSERT_EQ(workbook.Fonts.size(), 3u) << "the new font is added, the known one reused";
  EXPECT_EQ(workbook.Fonts[2], big);

  const TExcelString plain = TExcelString::Create(workbook, 2, u"\u03A9", {}, false);
  EXPECT_EQ(plain.OptionFlags, 0x01);
  EXPECT_TRUE(plain.RichText.empty());
  EXPECT_EQ(ErrorOf([&] { TExcelString::Create(workbook, 1, std::u16string(256, u'x'), runs, false); }),
            u"Invalid String. Probably too long.");
  EXPECT_EQ(workbook.Fonts.size(), 3u) << "a refused text adds no font";
}

} // namespace file_ExcelStringTest
