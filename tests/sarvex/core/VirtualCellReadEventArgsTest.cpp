/*
 * Checks the event arguments handed out while a workbook is read cell by cell. The start arguments
 * take their sheet list from the workbook and propose the first sheet; the read arguments are
 * refilled by SetData for each cell and work out which sheet comes next.
 */
#include "sarvex/core/VirtualCellReadEventArgs.h"

#include <gtest/gtest.h>

#include "FakeWorkbook.h"

namespace sarvex {
namespace {

TEST(VirtualCellEventArgsTest, StartArgumentsListTheSheetsAndReadTheFirst) {
  test::TFakeWorkbook xls;
  xls.Sheets = {u"Data", u"Notes"};
  const TVirtualCellStartReadingEventArgs start(xls);
  EXPECT_EQ(start.SheetNames, (std::vector<std::u16string>{u"Data", u"Notes"}));
  EXPECT_EQ(start.SheetToRead, u"Data");

  // Without sheets there is no first name to propose, so the sheet to read is empty.
  xls.Sheets.clear();
  const TVirtualCellStartReadingEventArgs none(xls);
  EXPECT_TRUE(none.SheetNames.empty());
  EXPECT_EQ(none.SheetToRead, u"");
}

TEST(VirtualCellEventArgsTest, SetDataStoresTheCellClearsStopAndFollowsTheSheet) {
  auto names = std::make_shared<const std::vector<std::u16string>>(std::vector<std::u16string>{u"A", u"B"});
  TVirtualCellReadEventArgs e(TVirtualCellValue{}, u"", names);

  e.Stop = true;
  // The last argument is a zero-based index into the names: 0 selects "A".
  e.SetData(1, 2, 3, TCellValue(4.5), 7, 0);
  EXPECT_EQ(e.Cell.Sheet, 1);
  EXPECT_EQ(e.Cell.Row, 2);
  EXPECT_EQ(e.Cell.Col, 3);
  EXPECT_EQ(e.Cell.Value.AsNumber(), 4.5);
  EXPECT_EQ(e.Cell.XF, 7);
  EXPECT_FALSE(e.Stop);
  // The previous sheet (0) was not index + 1, so the next sheet follows the index.
  EXPECT_EQ(e.NextSheet, u"A");

  // Same sheet as before: a name the handler left stays.
  e.NextSheet = std::u16string(u"B");
  e.Stop = true;
  e.SetData(1, 3, 1, TCellValue(), 0, 0);
  EXPECT_EQ(e.NextSheet, u"B");
  EXPECT_FALSE(e.Stop);

  // Two names allow indexes 0 and 1; 2 and -1 fall outside and give an empty name.
  e.SetNextSheetFromIndex(2);
  EXPECT_EQ(e.NextSheet, u"");
  e.SetNextSheetFromIndex(-1);
  EXPECT_EQ(e.NextSheet, u"");

  const TVirtualCellReadEventArgs empty;
  EXPECT_EQ(empty.SheetNames(), nullptr);
  EXPECT_EQ(empty.NextSheet, u"");
}

} // namespace
} // namespace sarvex
