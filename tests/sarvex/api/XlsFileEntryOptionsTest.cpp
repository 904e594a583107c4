// The cell-entry options of the workbook object: an empty string is no cell unless empty strings
// may be entered, and a formula naming an unknown name is refused unless unknown names are allowed.
#include <gtest/gtest.h>

#include "sarvex/api/XlsFile.h"

namespace sarvex::test {
namespace {

TEST(XlsFileEntryOptions, EmptyStringsAreStoredOnlyWhenAllowed) {
  TXlsFile xls;
  xls.NewFile(1);
  EXPECT_FALSE(xls.Get_AllowEnteringEmptyStrings());
  EXPECT_FALSE(xls.Get_AllowEnteringUnknownFunctionsAndNames());

  xls.SetCellValue(1, 1, 1, TCellValue(u"x"), -1);
  xls.SetCellValue(1, 1, 1, TCellValue(u""), -1); // clears the cell
  EXPECT_TRUE(xls.GetCellValue(1, 1).IsEmpty());

  xls.Set_AllowEnteringEmptyStrings(true);
  xls.SetCellValue(1, 2, 1, TCellValue(u""), -1);
  const TCellValue stored = xls.GetCellValue(2, 1);
  ASSERT_TRUE(stored.IsString());
  EXPECT_EQ(static_cast<std::u16string>(stored), u"");
}

} // namespace
} // namespace sarvex::test
