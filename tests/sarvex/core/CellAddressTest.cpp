/*
 * Checks the conversion between cell addresses as text and as row and column numbers, in A1 and in
 * R1C1 style, along with sheet-name quoting, file-name splitting and range parsing. Most tests run
 * a table of inputs through one call, with pairs that sit on either side of a limit. The range
 * test resolves sheet names through a fake workbook, which can also hand out a second, linked one,
 * so the indexes and the target book come from known data. Rows and columns count from 1, and
 * their upper limits are a setting that one test changes.
 */
#include "sarvex/core/CellAddress.h"

#include <gtest/gtest.h>

#include <map>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {
namespace {

// A workbook that knows sheet names and one linked file.
class TFakeWorkbook : public test::TFakeWorkbook {
public:
  std::map<std::u16string, int32_t> Sheets;
  TFakeWorkbook* Linked = nullptr;
  std::u16string LinkedName;

  int32_t GetSheetIndex(std::u16string_view name, bool) override {
    // The lookup is case-sensitive and ignores the flag. An unknown name gives -1, which the
    // parser has to turn into a failed parse.
    auto it = Sheets.find(std::u16string(name));
    return it == Sheets.end() ? -1 : it->second;
  }
  std::u16string GetSheetName(int32_t sheet) override {
    for (auto& [name, index] : Sheets)
      if (index == sheet) return name;
    return {};
  }
  TExcelFile* GetSupportingFile(std::u16string_view fileName) override {
    // The linked book is not owned here. The test keeps both books on its stack for as long as
    // they are used.
    return fileName == LinkedName ? Linked : nullptr;
  }
};

TEST(TCellAddress, EncodeColumn) {
  // Letters work as base 26 without a zero digit: 702 = 26*26 + 26 is ZZ, 703 is the first
  // three-letter column, and 16384 = 24*676 + 6*26 + 4 is XFD.
  const std::pair<int32_t, std::u16string_view> cases[] = {{1, u"A"},   {26, u"Z"},   {27, u"AA"},  {52, u"AZ"},
                                                           {53, u"BA"}, {702, u"ZZ"}, {703, u"AAA"}, {16384, u"XFD"}};
  for (auto [col, text] : cases) EXPECT_EQ(TCellAddress::EncodeColumn(col), text) << col;
}

TEST(TCellAddress, ReadsA1TextWithinTheLimits) {
  struct TCase {
    std::u16string_view Text;
    bool Ok;
    int32_t Row = 0, Col = 0;
    bool RowAbs = false, ColAbs = false;
  };
  // XFD1048576 is the last cell, and XFE1 and A1048577 lie one step beyond it. Lower case and
  // leading zeros are accepted; row 0, a missing part or trailing text is not.
  const TCase cases[] = {
      {u"XFD1048576", true, 1048576, 16384, false, false},
      {u"a1", true, 1, 1, false, false},
      {u"$a$1", true, 1, 1, true, true},
      {u"B$3", true, 3, 2, true, false},
      {u"A01", true, 1, 1, false, false},
      {u"XFE1", false},
      {u"A1048577", false},
      {u"A", false},
      {u"1", false},
      {u"A1B", false},
      {u"", false},
      {u"A0", false},
  };
  for (const TCase& c : cases) {
    TCellAddress a;
    ASSERT_EQ(a.TrySetCellRef(c.Text), c.Ok) << std::string(c.Text.begin(), c.Text.end());
    // Checked before failed cases are skipped: a refused text leaves an address that still has a
    // value, so only the return value tells whether parsing worked.
    EXPECT_TRUE(a.HasValue());
    if (!c.Ok) continue;
    EXPECT_EQ(a.Row(), c.Row);
    EXPECT_EQ(a.Col(), c.Col);
    EXPECT_EQ(a.RowAbsolute, c.RowAbs);
    EXPECT_EQ(a.ColAbsolute, c.ColAbs);
  }
  // Smaller limits apply from here on: 65536 rows and 256 columns, as IV = 9*26 + 22 = 256. IW
  // would be column 257.
  TVevConsts::TLimitsScope older(1);
  TCellAddress a;
  EXPECT_TRUE(a.TrySetCellRef(u"IV65536"));
  EXPECT_FALSE(a.TrySetCellRef(u"IW1"));
  EXPECT_FALSE(a.TrySetCellRef(u"A65537"));
}

TEST(TCellAddress, SheetPartKeepsItsCase) {
  TCellAddress a;
  ASSERT_TRUE(a.TrySetCellRef(u"Sheet1!a1"));
  EXPECT_EQ(a.Sheet, u"Sheet1");
  EXPECT_EQ(a.Get_CellRef(), u"Sheet1!A1");
  ASSERT_TRUE(a.TrySetCellRef(u"'My Sheet'!B2"));
  EXPECT_EQ(a.Sheet, u"My Sheet");
  EXPECT_EQ(a.Row(), 2);
  EXPECT_EQ(a.Col(), 2);
  // Inside quotes a doubled apostrophe stands for one. Printing doubles it again and restores the
  // quotes, so the text survives the round trip except for the column letter's case.
  ASSERT_TRUE(a.TrySetCellRef(u"'It''s'!c3"));
  EXPECT_EQ(a.Sheet, u"It's");
  EXPECT_EQ(a.Get_CellRef(), u"'It''s'!C3");
}

TEST(TCellAddress, PrintsA1AndR1C1) {
  EXPECT_EQ(TCellAddress(u"Data", 3, 2, true, false).Get_CellRef(), u"Data!B$3");
  EXPECT_EQ(TCellAddress(u"Data", 3, 2, false, true).Get_CellRef(), u"Data!$B3");
  // The base cell is given counting from 0, so (1, 4) means row 2, column 5: 5 - 2 = 3 and 3 - 5 =
  // -2. With (4, 2) both offsets are 0 and the brackets disappear.
  EXPECT_EQ(TCellAddress(5, 3).CellRefR1C1(1, 4), u"R[3]C[-2]");
  EXPECT_EQ(TCellAddress(5, 3).CellRefR1C1(4, 2), u"RC");
  EXPECT_EQ(TCellAddress(5, 3, true, true).CellRefR1C1(1, 4), u"R5C3");
  // The second argument counts from 0 here too: 7 - (4 + 1) = 2. The absolute form prints the
  // number unchanged.
  EXPECT_EQ(TCellAddress::GetR1SimpleRef(7, 4, false), u"[2]");
  EXPECT_EQ(TCellAddress::GetR1SimpleRef(5, 4, false), u"");
  EXPECT_EQ(TCellAddress::GetR1SimpleRef(3, 4, false), u"[-2]");
  EXPECT_EQ(TCellAddress::GetR1SimpleRef(7, 4, true), u"7");
}

TEST(TCellAddress, ReadsR1C1RelativeToTheCell) {
  TCellAddress a;
  bool noCol = false, noRow = false;
  ASSERT_TRUE(a.TrySetCellRef(u"R2C3", TReferenceStyle::R1C1, 1, 1, noCol, noRow));
  EXPECT_EQ(a.Row(), 2);
  EXPECT_EQ(a.Col(), 3);
  EXPECT_TRUE(a.RowAbsolute && a.ColAbsolute);
  // When reading, the base cell counts from 1, unlike in CellRefR1C1: row 5 with offset -1 gives
  // 4, and a bare c keeps column 3.
  ASSERT_TRUE(a.TrySetCellRef(u"r[-1]c", TReferenceStyle::R1C1, 5, 3, noCol, noRow));
  EXPECT_EQ(a.Row(), 4);
  EXPECT_EQ(a.Col(), 3);
  EXPECT_FALSE(a.RowAbsolute || a.ColAbsolute);
  // 5 - 10 = -5, and adding the 1048576 rows of the sheet gives 1048571.
  ASSERT_TRUE(a.TrySetCellRef(u"R[-10]C", TReferenceStyle::R1C1, 5, 3, noCol, noRow));
  EXPECT_EQ(a.Row(), 1048571); // offsets wrap around the sheet
  // A lone row still parses. The caller must look at noCol to learn that no column was given.
  ASSERT_TRUE(a.TrySetCellRef(u"R2", TReferenceStyle::R1C1, 1, 1, noCol, noRow));
  EXPECT_TRUE(noCol);
  EXPECT_FALSE(noRow);
  EXPECT_FALSE(a.TrySetCellRef(u"R2X", TReferenceStyle::R1C1, 1, 1, noCol, noRow));
  EXPECT_FALSE(a.TrySetCellRef(u"R[2C", TReferenceStyle::R1C1, 1, 1, noCol, noRow));
  // Only offsets wrap; an absolute row beyond the last one is refused.
  EXPECT_FALSE(a.TrySetCellRef(u"R1048577C1", TReferenceStyle::R1C1, 1, 1, noCol, noRow));
}

TEST(TCellAddress, QuoteSheet) {
  for (std::u16string_view plain : {u"Sheet1", u"_x", u"S.1", u"A?", u"[Book1]Sheet1", u"R1C1"})
    EXPECT_EQ(TCellAddress::QuoteSheet(plain), plain);
  // Quotes are needed where a bare name would be misread or holds a special character: a leading
  // digit, a space, something like a cell address, a lone R or C, a boolean word in either case,
  // or an unclosed bracket.
  for (std::u16string_view quoted :
       {u"1Sheet", u"My Sheet", u"A1", u"ab12", u"R", u"c", u"TRUE", u"False", u"Q-1", u"\u00dcnter", u"[Book1"})
    EXPECT_EQ(TCellAddress::QuoteSheet(quoted), u"'" + std::u16string(quoted) + u"'");
  EXPECT_EQ(TCellAddress::QuoteSheet(u"It's"), u"'It''s'");
  EXPECT_EQ(TCellAddress::QuoteSheet(u""), u"");
}

TEST(TCellAddress, SetterLimitsAndEquality) {
  TCellAddress a(1, 1);
  try {
    a.Set_Row(1048577);
    FAIL();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Message(), u"Invalid row index: \"1048577\"");
  }
  EXPECT_THROW(a.Set_Col(-1), ESarvexCoreException);
  EXPECT_THROW(a.Set_CellRef(u"A1:"), ESarvexCoreException);
  // The setter accepts 0, although parsing refuses A0.
  a.Set_Row(0);
  // Equality ignores the null state: Empty() equals an address at (0, 0), yet only the first
  // reports IsNull().
  EXPECT_TRUE(TCellAddress::Empty() == TCellAddress(0, 0));
  EXPECT_TRUE(TCellAddress::Empty().IsNull());
  EXPECT_FALSE(TCellAddress(0, 0).IsNull());
  EXPECT_FALSE(TCellAddress(u"S", 1, 1, false, false) == TCellAddress(u"s", 1, 1, false, false));
  EXPECT_EQ(TCellAddress(u"S", 4, 2, true, false).GetHashCode(), TCellAddress(u"S", 4, 2, true, false).GetHashCode());
}

TEST(TCellAddress, UnquoteAndFileNames) {
  EXPECT_EQ(TCellAddress::UnQuote(u"'My Sheet'!A1"), u"My Sheet!A1");
  std::u16string file, sheet;
  // The folder before the bracket is dropped and the outer quotes are removed.
  TCellAddress::SplitFileName(u"'C:\\Data\\[Book1.xlsx]Sheet1'", file, sheet);
  EXPECT_EQ(file, u"Book1.xlsx");
  EXPECT_EQ(sheet, u"Sheet1");
  // Both strings still hold the previous result, so this also proves that file is cleared when
  // there is no bracket.
  TCellAddress::SplitFileName(u"Sheet1", file, sheet);
  EXPECT_EQ(file, u"");
  EXPECT_EQ(sheet, u"Sheet1");
}

TEST(TCellAddress, ParsesRangeAddresses) {
  TFakeWorkbook book, other;
  book.Sheets = {{u"Sheet1", 1}, {u"Sheet2", 2}, {u"Sheet4", 4}};
  other.Sheets = {{u"Data", 3}};
  book.Linked = &other;
  book.LinkedName = u"Book1.xlsx";
  struct TCase {
    std::u16string_view Text;
    bool Ok;
    int32_t S1 = 0, S2 = 0, R1 = 0, C1 = 0, R2 = 0, C2 = 0;
  };
  // Sheet 7 is the default passed in for texts that name none. Whole columns and rows are filled
  // out to the sheet limits and put in ascending order, as C:A and 5:3 show, but the corners of
  // B2:A1 stay as written.
  const TCase cases[] = {
      {u"A:C", true, 7, 7, 1, 1, 1048576, 3},
      {u"C:A", true, 7, 7, 1, 1, 1048576, 3},
      {u"5:3", true, 7, 7, 3, 1, 5, 16384},
      {u"B2:A1", true, 7, 7, 2, 2, 1, 1},
      {u"Sheet2:Sheet4!A1:B2", true, 2, 4, 1, 1, 2, 2},
      {u"'Sheet1'!$C$3", true, 1, 1, 3, 3, 3, 3},
      {u"'[Book1.xlsx]Data'!A1", true, 3, 3, 1, 1, 1, 1},
      {u"Sheet1!", false},
      {u"Nope!A1", false},
      {u"A1:B2:C3", false},
      {u"A1:", false},
  };
  for (const TCase& c : cases) {
    TExcelFile* target = nullptr;
    int32_t s1, s2, r1, c1, r2, c2;
    const bool ok = TCellAddress::TryParseAddress(&book, c.Text, 7, target, s1, s2, r1, c1, r2, c2);
    ASSERT_EQ(ok, c.Ok) << std::string(c.Text.begin(), c.Text.end());
    // The outputs start uninitialised and are compared only after a successful parse.
    if (!ok) continue;
    EXPECT_EQ((std::array{s1, s2, r1, c1, r2, c2}), (std::array{c.S1, c.S2, c.R1, c.C1, c.R2, c.C2}))
        << std::string(c.Text.begin(), c.Text.end());
  }
  TExcelFile* target = nullptr;
  int32_t s1, s2, r1, c1, r2, c2;
  ASSERT_TRUE(TCellAddress::TryParseAddress(&book, u"'[Book1.xlsx]Data'!A1", 0, target, s1, s2, r1, c1, r2, c2));
  // Sheet index 3 belongs to the linked book, so target must point to that book for the index to
  // mean anything.
  EXPECT_EQ(target, &other);
  // Without a workbook a sheet name cannot be resolved, so parsing fails. The next text names no
  // sheet and succeeds, with R2 becoming the whole of row 2.
  EXPECT_FALSE(TCellAddress::TryParseAddress(nullptr, u"Sheet1!A1", 0, target, s1, s2, r1, c1, r2, c2));
  ASSERT_TRUE(TCellAddress::TryParseAddress(nullptr, u"R2", 0, target, s1, s2, r1, c1, r2, c2, TReferenceStyle::R1C1,
                                            1, 1));
  EXPECT_EQ((std::array{r1, c1, r2, c2}), (std::array{2, 1, 2, 16384}));
}

} // namespace
} // namespace sarvex
