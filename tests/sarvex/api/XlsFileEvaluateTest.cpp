// What the workbook object evaluates without a calculation engine: the formulas of defined names
// (constants and plain references, from cached values), and the numbers, statistics and repeated
// values of ranges of the active sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/WorkbookInfo.h"
#include "sarvex/formula/XlsNamedRange.h"

using namespace sarvex;

// Names are looked up by their 1-based position in the order they were added: Rate is 1, Pair 2,
// Ten 3 and Total 4. Reordering the SetNamedRange calls changes what the checks below read.
TEST(XlsFileEvaluate, NamedRangesEvaluateConstantsAndPlainReferences) {
  TXlsFile xls;
  xls.NewFile(2, TExcelFileFormat::v2010);
  xls.SetCellValue(2, 1, 2, TCellValue(7.5), -1);
  xls.SetCellValue(2, 2, 2, TCellValue(TRichString(u"text")), -1);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Rate", 0, 0, u"=Sheet2!$B$1"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Pair", 0, 0, u"=Sheet2!$B$1:$B$2"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Ten", 0, 0, u"=10"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Total", 0, 0, u"=SUM(Sheet2!$B$1:$B$2)"));
  TWorkbookInfo context = TWorkbookInfo::Create(&xls, 1, 0, 0, 1, 1, 0, 0, false);
  EXPECT_EQ(context.Xls, &xls);
  EXPECT_FALSE(context.Dates1904);

  const TFormulaValue rate = xls.EvaluateNamedRange(1, context);
  ASSERT_TRUE(rate.IsNumber()) << static_cast<int>(rate.GetValueType()) << " " << morvaine::runtime::Utf16ToUtf8(rate.ToStringInvariant());
  EXPECT_EQ(rate.AsNumber(), 7.5);
  const TFormulaValue pair = xls.EvaluateNamedRange(2, context);
  ASSERT_TRUE(pair.IsArray());
  // Array items are addressed by row, then column, counted from 0, so B1:B2 gives (0, 0) and (1,
  // 0). The rich string in B2 comes back as plain text.
  EXPECT_EQ(pair.GetItems(0, 0).AsNumber(), 7.5);
  EXPECT_EQ(pair.GetItems(1, 0).AsString(), u"text");
  EXPECT_EQ(xls.EvaluateNamedRange(3, context).AsNumber(), 10);
  // Anything else is the calculation engine's work, which the library does not have.
  try {
    xls.EvaluateNamedRange(4, context);
    ADD_FAILURE() << "SUM needs calculation";
  } catch (const ESarvexException& e) {
    EXPECT_NE(morvaine::runtime::Utf16ToUtf8(e.Message()).find("formula calculation"), std::string::npos);
  }
  // Positions 5 and 0 lie just outside the four names; they answer a name error instead of
  // throwing.
  EXPECT_EQ(xls.EvaluateNamedRange(5, context).AsError(), TVevFormulaErrorValue::ErrName);
  EXPECT_EQ(xls.EvaluateNamedRange(0, context).AsError(), TVevFormulaErrorValue::ErrName);
}

TEST(XlsFileEvaluate, ListsAndStatisticsOfRangesOfTheActiveSheet) {
  TXlsFile xls;
  xls.NewFile(2, TExcelFileFormat::v2010);
  // Column A holds x, X, 1 and y, column C holds 5 and 1. The two letters differ only in case and
  // still count as a repeated value.
  xls.SetCellFromString(1, 1, u"x");
  xls.SetCellFromString(2, 1, u"X");
  xls.SetCellValue(1, 3, 1, TCellValue(1.0), -1);
  xls.SetCellFromString(4, 1, u"y");
  xls.SetCellValue(1, 1, 3, TCellValue(5.0), -1);
  xls.SetCellValue(1, 2, 3, TCellValue(1.0), -1);
  // The null range in the middle has to be skipped without ending the walk, or C1:C2 would be
  // missed.
  const std::vector<TXlsCellRange> ranges{TXlsCellRange(1, 1, 4, 1), TXlsCellRange::Null(), TXlsCellRange(1, 3, 2, 3)};

  std::vector<double> values;
  std::vector<TCellRowAndCol> duplicates;
  // GetListOfValues adds to the sum it is given: 100 + 1 + 5 + 1 = 107. GetRangeStatistics below
  // starts afresh and gives 7 from the same variable.
  double sum = 100;
  xls.GetListOfValues(ranges, &values, &duplicates, sum);
  EXPECT_EQ(values, (std::vector<double>{1, 5, 1}));
  EXPECT_EQ(sum, 107);
  std::vector<std::pair<int32_t, int32_t>> cells;
  // Both cells of a repeated pair are listed, 0-based, and pairs are found across ranges: A1 with
  // A2, and A3 with C2. Sorting keeps the check free of the order they are reported in.
  for (const TCellRowAndCol& c : duplicates) cells.emplace_back(c.Row, c.Col);
  std::sort(cells.begin(), cells.end());
  EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {1, 2}, {2, 0}}));

  double min = 0, max = 0;
  int64_t count = 0;
  xls.GetRangeStatistics(ranges, min, max, count, sum);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 5);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(sum, 7);
  // The same ranges now fall on a sheet without cells, so count and sum must be overwritten with 0
  // rather than keep the 3 and 7 from sheet 1.
  xls.Set_ActiveSheet(2);
  xls.GetRangeStatistics(ranges, min, max, count, sum);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sum, 0);
}
