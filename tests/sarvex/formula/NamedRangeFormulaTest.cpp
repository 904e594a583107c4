#include <gtest/gtest.h>

#include "FormulaWorkbook.h"
#include "TokenText.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/formula/XlsNamedRange.h"

using namespace sarvex;
using namespace sarvex::test;

TEST(NamedRangeFormula, RectanglesBecomeOneAbsolute3dReference) {
  TFormulaWorkbook wb;
  // 1-based numbering: sheet 2, cell B3.
  auto cell = TXlsNamedRange::Create(u"One", 2, 3, 2, 3, 2, 0, u"").GetFormulaData(&wb, 1);
  EXPECT_EQ(ListText(*cell), "ref3d3a s0 $2,$1");
  EXPECT_EQ(wb.ExternSheets[0].First, 1);
  auto area = TXlsNamedRange::Create(u"Two", 2, 3, 2, 4, 2, 0, u"").GetFormulaData(&wb, 1);
  EXPECT_EQ(ListText(*area), "area3d3b s0 $2,$1:$3,$1");
  // 0-based numbering: sheet 0, cell A1.
  auto zero = TXlsNamedRange::Create(u"Z", 0, 0, 0, 0, 0, 0, u"").GetFormulaData(&wb, 0);
  EXPECT_EQ(ListText(*zero), "ref3d3a s1 $0,$0");
}

TEST(NamedRangeFormula, FormulasAreRead3dOnTheNamesSheet) {
  TFormulaWorkbook wb;
  // A blank formula gives an empty list.
  auto blank = TXlsNamedRange::Create(u"B", 0, 0, u"   ").GetFormulaData(&wb, 1);
  EXPECT_TRUE(blank->IsEmpty());
  // A name local to sheet 2: its references lie on that sheet, in the reference class.
  auto local = TXlsNamedRange::Create(u"L", 2, 0, u"=$A$1:$B$2").GetFormulaData(&wb, 1);
  EXPECT_EQ(ListText(*local), "area3dN3b s0 $0,$0:$1,$1");
  EXPECT_EQ(wb.ExternSheets[0].First, 1);
  // A global name uses the first sheet; relative parts are offsets from the active cell A1.
  auto global = TXlsNamedRange::Create(u"G", 0, 0, u"=B2+Data!C3").GetFormulaData(&wb, 1);
  EXPECT_EQ(ListText(*global), "ref3dN5a s1 1,1 | ref3dN5a s0 2,2 | +");
  // Conversion failures reach the caller.
  EXPECT_THROW(TXlsNamedRange::Create(u"E", 0, 0, u"=SUM(").GetFormulaData(&wb, 1), ESarvexCoreException);
  EXPECT_THROW(TXlsNamedRange::Create(u"E", 0, 0, u"A1").GetFormulaData(&wb, 1), ESarvexCoreException);
}
