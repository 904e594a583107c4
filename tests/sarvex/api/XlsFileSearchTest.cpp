// Find and Replace on the active sheet: whole-cell and partial matches, case, dates against
// number formats, formulas searched by their text, the two walking orders, replacement kinds and
// counts, and the callback that sees each replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileSearchTest {

using namespace sarvex;

namespace {

TCellValue S(const char16_t* text) { return TCellValue(std::u16string(text)); }

std::string At(const TCellAddress& a) {
  return a.IsNull() ? "none" : std::to_string(a.Row()) + "," + std::to_string(a.Col());
}

// A1 15, B1 45366 formatted as a date, C1 "Alpha beta", A2 "alpha", B2 =SUM(A1:A1), C2 "a*",
// A3 45366 plain, A4 0.5 formatted as a time, A5 0.5 plain.
void Build(TXlsFile& xls) {
  xls.NewFile(1);
  TVevFormat date = xls.GetFormat(0);
  date.Format = u"yyyy-mm-dd";
  const int32_t dateXF = xls.AddFormat(date);
  xls.SetCellValue(1, 1, TCellValue(15.0), -1);
  xls.SetCellValue(1, 2, TCellValue(45366.0), dateXF);
  xls.SetCellValue(1, 3, S(u"Alpha beta"), -1);
  xls.SetCellValue(2, 1, S(u"alpha"), -1);
  xls.SetCellValue(2, 2, TCellValue(TFormula::Create(u"=SUM(A1:A1)", TSingleFormulaValue(15.0))), -1);
  xls.SetCellValue(2, 3, S(u"a*"), -1);
  xls.SetCellValue(3, 1, TCellValue(45366.0), -1);
  TVevFormat time = xls.GetFormat(0);
  time.Format = u"hh:mm";
  xls.SetCellValue(4, 1, TCellValue(0.5), xls.AddFormat(time));
  xls.SetCellValue(5, 1, TCellValue(0.5), -1);
}

} // namespace

TEST(XlsFileSearchTest, FindMatchesByTheRules) {
  TXlsFile xls;
  Build(xls);
  struct TCase {
    const char* Name;
    TCellValue Value;
    bool CaseInsensitive, InFormulas, Whole;
    std::string Expected;
  };
  const TCase cases[] = {
      {"number whole: 15 is no 5", TCellValue(5.0), false, false, true, "none"},
      {"number partial: in the text of 15", TCellValue(5.0), false, false, false, "1,1"},
      {"a date matches only a date-formatted cell", TCellValue::CreateDateTime(45366.0), false, false, true, "1,2"},
      {"a number skips the date-formatted cell", TCellValue(45366.0), false, false, true, "3,1"},
      {"a time of day matches the time-formatted cell", TCellValue::CreateDateTime(0.5), false, false, true, "4,1"},
      {"the number 0.5 the plain one", TCellValue(0.5), false, false, true, "5,1"},
      {"case-sensitive whole cell", S(u"alpha"), false, false, true, "2,1"},
      {"case-insensitive whole cell", S(u"ALPHA"), true, false, true, "2,1"},
      {"case-insensitive part", S(u"ALPHA"), true, false, false, "1,3"},
      {"case-sensitive part", S(u"beta"), false, false, false, "1,3"},
      {"case-sensitive: no wrong case", S(u"BETA"), false, false, false, "none"},
      {"formula text with search in formulas", S(u"SUM"), false, true, false, "2,2"},
      {"formula by its value otherwise", S(u"SUM"), false, false, false, "none"},
      {"a formula's value", TCellValue(15.0), false, false, true, "1,1"},
      {"* is a character, not a wildcard", S(u"a*"), false, false, true, "2,3"},
      {"empty looks for empty cells only", TCellValue(), false, false, false, "none"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(At(xls.Find(c.Value, TXlsCellRange::Null(), TCellAddress(), false, c.CaseInsensitive, c.InFormulas,
                          c.Whole)),
              c.Expected)
        << c.Name;
}

TEST(XlsFileSearchTest, FindWalksRowsOrColumnsAfterTheStartCell) {
  TXlsFile xls;
  xls.NewFile(1);
  for (const auto& [r, c] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {3, 3}, {1, 3}})
    xls.SetCellValue(r, c, S(u"x"), -1);
  const TXlsCellRange all = TXlsCellRange::Null();
  auto next = [&](const TCellAddress& from, bool byRows) {
    return At(xls.Find(S(u"x"), all, from, byRows, false, false, true));
  };
  EXPECT_EQ(next(TCellAddress(), false), "1,2");
  EXPECT_EQ(next(TCellAddress(1, 2), false), "1,3");
  EXPECT_EQ(next(TCellAddress(1, 3), false), "2,1"); // past the right edge: the next row
  EXPECT_EQ(next(TCellAddress(3, 3), false), "none");
  EXPECT_EQ(next(TCellAddress(), true), "2,1");
  EXPECT_EQ(next(TCellAddress(2, 1), true), "1,2");
  // From the last row of the range: the top row of the next column.
  EXPECT_EQ(next(TCellAddress(3, 2), true), "1,3");
  // Inside a smaller range only.
  EXPECT_EQ(At(xls.Find(S(u"x"), TXlsCellRange(2, 2, 3, 3), TCellAddress(), false, false, false, true)), "3,3");
  // A whole sheet by columns stops after the last used column instead of walking them all.
  EXPECT_EQ(At(xls.Find(S(u"y"), TXlsCellRange::FullRange(), TCellAddress(), true, false, false, true)), "none");
  EXPECT_THROW(xls.Find(S(u"x"), TXlsCellRange(0, 1, 2, 2), TCellAddress(), false, false, false, true),
               ESarvexException);
}

TEST(XlsFileSearchTest, ReplaceKindsAndCounts) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(1.0), -1);
  xls.SetCellValue(2, 1, TCellValue(1.0), -1);
  xls.SetCellValue(3, 1, S(u"a1b"), -1);
  xls.SetCellValue(4, 1, TCellValue(TFormula::Create(u"=A1+1", TSingleFormulaValue(2.0))), -1);
  xls.SetCellValue(5, 1, S(u"x"), -1);
  int32_t xf = 0;

  // The number 1 by 2: number cells stay numbers, the digit inside a text changes alone, and the
  // formula is left alone without search in formulas.
  EXPECT_EQ(xls.Replace(TCellValue(1.0), TCellValue(2.0), TXlsCellRange::Null(), false, false, false), 3);
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Kind, TCellContentKind::Number);
  EXPECT_EQ(xls.GetCellValue(2, 1, xf).Value, 2.0);
  EXPECT_EQ(xls.GetCellValue(3, 1, xf).Text.Value(), u"a2b");
  EXPECT_EQ(xls.GetCellValue(4, 1, xf).Text.Value(), u"=A1+1");

  // With search in formulas the formula's text changes and stays a formula.
  EXPECT_EQ(xls.Replace(S(u"A1"), S(u"A2"), TXlsCellRange::Null(), false, true, false), 1);
  EXPECT_EQ(xls.GetCellValue(4, 1, xf).Kind, TCellContentKind::Formula);
  EXPECT_EQ(xls.GetCellValue(4, 1, xf).Text.Value(), u"=A2+1");

  // A new text opening with "=" makes a formula; whole-cell only leaves "a2b" alone.
  EXPECT_EQ(xls.Replace(S(u"X"), S(u"=A1*3"), TXlsCellRange::Null(), true, false, true), 1);
  EXPECT_EQ(xls.GetCellValue(5, 1, xf).Kind, TCellContentKind::Formula);
  EXPECT_EQ(xls.Replace(S(u"2"), S(u"9"), TXlsCellRange(3, 1, 3, 1), false, false, true), 0);
  EXPECT_EQ(xls.GetCellValue(3, 1, xf).Text.Value(), u"a2b");
  // A partial text replacement that reads as a number becomes a number.
  xls.SetCellValue(6, 1, S(u"x12"), -1);
  EXPECT_EQ(xls.Replace(S(u"x"), S(u""), TXlsCellRange(6, 1, 6, 1), false, false, false), 1);
  EXPECT_EQ(xls.GetCellValue(6, 1, xf).Kind, TCellContentKind::Number);
  EXPECT_EQ(xls.GetCellValue(6, 1, xf).Value, 12.0);

  // A replacement too long for a cell is refused before any cell changes, the earlier match too.
  xls.SetCellValue(7, 1, S(u"z"), -1);
  xls.SetCellValue(8, 1, S(u"zz"), -1);
  EXPECT_THROW(xls.Replace(S(u"z"), TCellValue(std::u16string(20000, u'y')), TXlsCellRange::Null(), false, false, false),
               ESarvexException);
  EXPECT_EQ(xls.GetCellValue(7, 1, xf).Text.Value(), u"z");
}

TEST(XlsFileSearchTest, ReplaceCallbackSeesEachReplacement) {
  TXlsFile xls;
  xls.NewFile(1);
  for (int r = 1; r <= 3; ++r) xls.SetCellValue(r, 1, S(u"old"), -1);
  std::vector<std::string> seen;
  const int32_t count = xls.Replace(
      S(u"old"), S(u"new"), TXlsCellRange::Null(), false, false, true,
      [&](int32_t row, int32_t col, int32_t n, TCellValue& value, int32_t&) {
        seen.push_back(std::to_string(row) + "," + std::to_string(col) + "#" + std::to_string(n));
        if (row == 2) value = S(u"changed");
        return row == 3; // the third cell is written by the callback (here: not at all)
      });
  EXPECT_EQ(count, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"1,1#1", "2,1#2", "3,1#3"}));
  int32_t xf = 0;
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Text.Value(), u"new");
  EXPECT_EQ(xls.GetCellValue(2, 1, xf).Text.Value(), u"changed");
  EXPECT_EQ(xls.GetCellValue(3, 1, xf).Text.Value(), u"old");
}

} // namespace file_XlsFileSearchTest
