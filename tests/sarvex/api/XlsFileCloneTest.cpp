// Clones of the workbook object: a second object over the same workbook, with its own active
// sheet, that outlives the object it was cloned from.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SavedBytes.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"

namespace sarvex::test {
namespace {

using morvaine::runtime::TReadOnlyMemoryStream;

std::u16string Shown(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  TUIColor color = TUIColor::Empty();
  return xls.GetStringFromCell(sheet, row, col, xf, color).Value();
}

TEST(XlsFileClone, ALightCloneWorksOnTheSameWorkbookFromItsOwnActiveSheet) {
  auto original = std::make_unique<TXlsFile>();
  original->NewFile(2);
  original->SetCellValue(1, 1, 1, TCellValue(std::u16string(u"first")), -1);
  original->SetCellValue(2, 1, 1, TCellValue(0.0), -1);
  original->Set_HideZeroValues(true);

  std::unique_ptr<TExcelFile> made = original->LightClone();
  auto& clone = dynamic_cast<TXlsFile&>(*made);
  EXPECT_TRUE(clone.IsLightClone());
  EXPECT_FALSE(original->IsLightClone());
  EXPECT_EQ(clone.Get_ActiveSheet(), 1);
  EXPECT_EQ(Hash(clone), Hash(*original));

  // The clone turns to sheet 2, whose window shows zeros; the original stays on sheet 1.
  clone.Set_ActiveSheet(2);
  EXPECT_EQ(original->Get_ActiveSheet(), 1);
  EXPECT_TRUE(original->Get_HideZeroValues());
  EXPECT_FALSE(clone.Get_HideZeroValues());
  int32_t xf = -1;
  EXPECT_EQ(clone.GetCellValue(1, 1, xf).Value, 0.0);

  // One workbook: a cell set through either object is seen by both, and so are the protection
  // settings.
  clone.SetCellValue(1, 2, TCellValue(std::u16string(u"from the clone")), -1);
  EXPECT_EQ(Shown(*original, 2, 1, 2), u"from the clone");
  original->SetCellValue(3, 1, TCellValue(7.0), -1);
  EXPECT_EQ(Shown(clone, 1, 3, 1), u"7");
  clone.Set_RecommendReadOnly(true);
  EXPECT_TRUE(original->Protection().Get_RecommendReadOnly());
  EXPECT_EQ(&clone.Protection(), &original->Protection());
  EXPECT_EQ(Hash(clone), Hash(*original));

  // Saved from the clone: the same cells, and the workbook still opens at the sheet the original
  // made active.
  const std::vector<uint8_t> bytes = SaveXls(clone);
  TXlsFile back;
  TReadOnlyMemoryStream in(bytes);
  back.Open(in);
  EXPECT_EQ(back.Get_ActiveSheet(), 1);
  EXPECT_TRUE(back.Get_HideZeroValues());
  EXPECT_EQ(Shown(back, 1, 1, 1), u"first");
  EXPECT_EQ(Shown(back, 1, 3, 1), u"7");
  EXPECT_EQ(back.GetCellValue(2, 1, 1, xf).Value, 0.0);
  EXPECT_EQ(Shown(back, 2, 1, 2), u"from the clone");
  EXPECT_TRUE(back.Get_RecommendReadOnly());

  // Freed before its clone, the original leaves the workbook and the settings to it.
  original.reset();
  EXPECT_EQ(Shown(clone, 1, 1, 1), u"first");
  EXPECT_TRUE(clone.Protection().Get_RecommendReadOnly());
  clone.SetCellValue(1, 3, TCellValue(std::u16string(u"alone")), -1);
  TXlsFile again;
  const std::vector<uint8_t> later = SaveXls(clone);
  TReadOnlyMemoryStream laterIn(later);
  again.Open(laterIn);
  EXPECT_EQ(Shown(again, 2, 1, 3), u"alone");
}

TEST(XlsFileClone, ACloneThatOpensAnotherFileLeavesTheOthersTheirWorkbook) {
  TXlsFile original;
  original.NewFile(1);
  original.SetCellValue(1, 1, TCellValue(std::u16string(u"kept")), -1);
  {
    std::unique_ptr<TExcelFile> made = original.MemberwiseClone();
    auto& clone = dynamic_cast<TXlsFile&>(*made);
    EXPECT_FALSE(clone.IsLightClone());
    EXPECT_EQ(Shown(clone, 1, 1, 1), u"kept");
    clone.NewFile(3);
    clone.SetCellValue(1, 1, TCellValue(std::u16string(u"new")), -1);
    EXPECT_EQ(clone.Get_SheetCount(), 3);
    EXPECT_EQ(original.Get_SheetCount(), 1);
    EXPECT_EQ(Shown(original, 1, 1, 1), u"kept");
  }
  // The clone is gone; the original goes on with its workbook.
  EXPECT_EQ(Shown(original, 1, 1, 1), u"kept");
  TXlsFile back;
  const std::vector<uint8_t> bytes = SaveXls(original);
  TReadOnlyMemoryStream in(bytes);
  back.Open(in);
  EXPECT_EQ(Shown(back, 1, 1, 1), u"kept");
}

} // namespace
} // namespace sarvex::test
